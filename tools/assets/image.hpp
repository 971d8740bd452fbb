// A small software painter for the generated art: float RGBA pictures, anti-aliased shapes
// from signed distances, gradients, blurs and the JPEG/PNG encoders. Everything here is
// deterministic: the same calls give the same bytes on every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvel::gen {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
// A colour from 0-255 components.
constexpr Rgba rgb8(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

inline Rgba operator*(float k, Rgba c) { return {k * c.r, k * c.g, k * c.b, k * c.a}; }
inline Rgba operator+(Rgba a, Rgba b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Rgba mix(Rgba a, Rgba b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t}; }
inline Rgba with_alpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }
inline Rgba scale_rgb(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

inline float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
inline float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
constexpr float pi = 3.14159265358979f;

// A colour ramp through evenly spaced stops.
class Ramp {
public:
    Ramp(std::initializer_list<Rgba> stops) : stops_(stops) {}
    Rgba operator()(float t) const;

private:
    std::vector<Rgba> stops_;
};

class Image {
public:
    Image() = default;
    Image(int width, int height, Rgba fill = {});

    int width() const { return w_; }
    int height() const { return h_; }
    Rgba get(int x, int y) const {
        const float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void set(int x, int y, Rgba c) {
        float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
    // Bilinear sample at pixel coordinates (clamped at the edges).
    Rgba sample(float x, float y) const;

    // Straight-alpha "over" of c with extra coverage k.
    void over(int x, int y, Rgba c, float k = 1.0f);
    // Adds c (times its alpha and k) to the colour; alpha rises as for "over".
    void add(int x, int y, Rgba c, float k = 1.0f);

    // Calls f(x, y) for every pixel centre in the box (clipped), x and y in pixels.
    void each(int x0, int y0, int x1, int y1, const std::function<void(int, int)>& f);
    void each(const std::function<void(int, int)>& f) { each(0, 0, w_, h_, f); }

    // Paints every pixel with shader(u, v), u and v from 0 to 1 across the picture.
    void shade(const std::function<Rgba(float u, float v)>& shader);

    // Draws `src` over this picture at (x, y), scaled by `scale`, additive or "over".
    void draw(const Image& src, float x, float y, float scale = 1.0f, bool additive = false, float alpha = 1.0f);

    // Separable blur of radius r pixels (three box passes, close to a Gaussian).
    void blur(float radius);
    // Multiplies every colour (not alpha) by k.
    void scale_colours(float k);
    // Makes colour and alpha from brightness: black becomes transparent (for PNG sprites
    // drawn from additive art).
    void alpha_from_brightness(float gain = 1.0f);
    // Clamps every component into [0, 1].
    void clamp();

    // Half-size copy (2 x 2 box filter on premultiplied colours).
    Image half() const;

    std::vector<std::uint8_t> encode_png() const;
    std::vector<std::uint8_t> encode_jpeg(int quality = 90) const;

private:
    int w_ = 0, h_ = 0;
    std::vector<float> px_;
};

// ---- anti-aliased shapes -------------------------------------------------------------------
// A shape is a signed distance in pixels (negative inside); coverage is the pixel's share.
inline float coverage(float distance, float softness = 1.0f) { return clamp01(0.5f - distance / softness); }

float sd_circle(float x, float y, float cx, float cy, float r);
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float corner = 0.0f);
float sd_segment(float x, float y, float ax, float ay, float bx, float by);
// A regular star or polygon: `points` tips between radius r_in and r_out, turned by angle.
float sd_star(float x, float y, float cx, float cy, float r_out, float r_in, int points, float angle);
// A convex or concave polygon given by its corners.
float sd_polygon(float x, float y, const std::vector<std::pair<float, float>>& corners);

// Fills a shape: `paint` gives the colour at a pixel; `distance` gives the signed distance.
void fill(Image& image, int x0, int y0, int x1, int y1, const std::function<float(float, float)>& distance,
          const std::function<Rgba(float, float)>& paint, bool additive = false, float softness = 1.0f);
void fill_circle(Image& image, float cx, float cy, float r, Rgba colour, bool additive = false);
void stroke_circle(Image& image, float cx, float cy, float r, float width, Rgba colour, bool additive = false);
void stroke_line(Image& image, float ax, float ay, float bx, float by, float width, Rgba colour, bool additive = false);
// A soft radial glow: colour * falloff^power out to radius r.
void glow(Image& image, float cx, float cy, float r, Rgba colour, float power = 2.0f);

}  // namespace korvel::gen
