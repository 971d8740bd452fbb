/*
 * Pictures are kept as rows of four floats per pixel, with colours not multiplied by alpha, and
 * are drawn, filtered and finally encoded to PNG or JPEG bytes in memory. Shapes are signed
 * distances, negative inside, which become coverage and reach the pixels through over or add.
 * Pixel centres lie at half coordinates, so pixel 3 is tested at 3.5. Additive drawing may leave
 * colours above 1 until clamp or the encoders cut them. The encoders dither to 8 bits and let
 * stb_image_write append its output to a vector.
 */
#include "image.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace korvel::gen {

// The stops are evenly spaced over 0 to 1. With five stops, t = 0.6 gives x = 2.4, a mix of stops
// 2 and 3 at 0.4. There must be at least one stop.
Rgba Ramp::operator()(float t) const {
    if (stops_.size() == 1) return stops_[0];
    const float x = clamp01(t) * static_cast<float>(stops_.size() - 1);
    // At t = 1, x is the last index itself; stepping back one keeps i + 1 in range and makes the
    // mix weight 1.
    const auto i = std::min(static_cast<std::size_t>(x), stops_.size() - 2);
    return mix(stops_[i], stops_[i + 1], x - static_cast<float>(i));
}

// The cast makes the size product std::size_t arithmetic, so large pictures do not overflow int.
Image::Image(int width, int height, Rgba fill) : w_(width), h_(height), px_(static_cast<std::size_t>(width) * height * 4) {
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = fill.r, px_[i + 1] = fill.g, px_[i + 2] = fill.b, px_[i + 3] = fill.a;
    }
}

Rgba Image::sample(float x, float y) const {
    x = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w_ - 1));
    y = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h_ - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    // On the last column or row the second neighbour is the pixel itself.
    const int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
    const float fx = x - x0, fy = y - y0;
    return mix(mix(get(x0, y0), get(x1, y0), fx), mix(get(x0, y1), get(x1, y1), fx), fy);
}

// Normal blending for colours not multiplied by alpha; pixels outside are ignored. Half-opaque
// paint on a half-opaque pixel gives sa = 0.5, oa = 0.75 and dw = 0.25, so the result is two
// thirds new colour and one third old.
void Image::over(int x, int y, Rgba c, float k) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    const float sa = clamp01(c.a * k);
    const float da = p[3];
    const float oa = sa + da * (1.0f - sa);
    // Nothing is visible in either layer, and the division by oa below would fail.
    if (oa <= 0.0f) return;
    const float dw = da * (1.0f - sa);
    p[0] = (c.r * sa + p[0] * dw) / oa;
    p[1] = (c.g * sa + p[1] * dw) / oa;
    p[2] = (c.b * sa + p[2] * dw) / oa;
    p[3] = oa;
}

// Light adds up: colours grow without a limit here, and k above 1 brightens further. Alpha only
// closes in on 1, so 0.5 with a strength of 0.5 becomes 0.75.
void Image::add(int x, int y, Rgba c, float k) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    const float s = c.a * k;
    p[0] += c.r * s;
    p[1] += c.g * s;
    p[2] += c.b * s;
    p[3] = p[3] + clamp01(s) * (1.0f - p[3]);
}

// x1 and y1 are exclusive. The rectangle is clipped to the picture first, so callers may pass
// boxes that stick out, and one wholly outside makes no calls.
void Image::each(int x0, int y0, int x1, int y1, const std::function<void(int, int)>& f) {
    x0 = std::max(0, x0), y0 = std::max(0, y0);
    x1 = std::min(w_, x1), y1 = std::min(h_, y1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) f(x, y);
    }
}

// The shader gets positions from 0 to 1 at pixel centres: in a picture 4 wide, x is 0.125, 0.375,
// 0.625 and 0.875. The answer replaces the old pixel, alpha included.
void Image::shade(const std::function<Rgba(float, float)>& shader) {
    const float iw = 1.0f / static_cast<float>(w_), ih = 1.0f / static_cast<float>(h_);
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) set(x, y, shader((x + 0.5f) * iw, (y + 0.5f) * ih));
    }
}

// Walks the target pixels and looks each one up in the source, so enlarging leaves no holes.
void Image::draw(const Image& src, float x, float y, float scale, bool additive, float alpha) {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const int x1 = static_cast<int>(std::ceil(x + src.width() * scale));
    const int y1 = static_cast<int>(std::ceil(y + src.height() * scale));
    each(x0, y0, x1, y1, [&](int px, int py) {
        // The inverse of the placement: with x = 10 and scale 2, target pixel 13 reads the source
        // at (13.5 - 10) / 2 = 1.75.
        const float sx = (px + 0.5f - x) / scale, sy = (py + 0.5f - y) / scale;
        // The box was rounded outwards, so some of its border pixels have centres beside the
        // source. Without this test sample would smear the edge colour into them.
        if (sx < 0 || sy < 0 || sx >= src.width() || sy >= src.height()) return;
        const Rgba c = src.sample(sx, sy);
        if (additive) {
            add(px, py, c, alpha);
        } else {
            over(px, py, c, alpha);
        }
    });
}

namespace {

// One box pass of radius r along the rows: running sums over each row.
void box_rows(std::vector<float>& px, int w, int h, int r) {
    // The row is overwritten while the window still needs its old values, so they are read from
    // this copy.
    std::vector<float> line(static_cast<std::size_t>(w) * 4);
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        float* row = &px[static_cast<std::size_t>(y) * w * 4];
        std::copy(row, row + w * 4, line.begin());
        float sum[4] = {0, 0, 0, 0};
        // The first window is centred on pixel 0 and repeats the edge: for r = 2 it holds pixel 0
        // three times, then pixels 1 and 2.
        for (int i = -r; i <= r; ++i) {
            const int j = std::clamp(i, 0, w - 1);
            for (int c = 0; c < 4; ++c) sum[c] += line[j * 4 + c];
        }
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) row[x * 4 + c] = sum[c] * inv;
            // Moving the window one pixel on adds the value entering on the right and drops the
            // one leaving on the left, so the cost does not depend on r.
            const int in = std::min(x + r + 1, w - 1), out = std::max(x - r, 0);
            for (int c = 0; c < 4; ++c) sum[c] += line[in * 4 + c] - line[out * 4 + c];
        }
    }
}

// The same down the columns, a whole row of running sums at a time (cache-friendly).
void box_columns(std::vector<float>& px, int w, int h, int r) {
    // Worker threads can blur at the same time, so each has its own buffer. It holds the whole
    // picture as it was, because px is overwritten row by row.
    thread_local std::vector<float> source;  // reused: big fresh buffers cost page faults
    source.assign(px.begin(), px.end());
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    std::vector<float> sum(stride, 0.0f);
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int i = -r; i <= r; ++i) {
        const float* row = &source[static_cast<std::size_t>(std::clamp(i, 0, h - 1)) * stride];
        for (std::size_t k = 0; k < stride; ++k) sum[k] += row[k];
    }
    for (int y = 0; y < h; ++y) {
        float* out_row = &px[static_cast<std::size_t>(y) * stride];
        for (std::size_t k = 0; k < stride; ++k) out_row[k] = sum[k] * inv;
        // Same sliding window as in box_rows, with the top and bottom rows repeated beyond the
        // edges.
        const float* in = &source[static_cast<std::size_t>(std::min(y + r + 1, h - 1)) * stride];
        const float* out = &source[static_cast<std::size_t>(std::max(y - r, 0)) * stride];
        for (std::size_t k = 0; k < stride; ++k) sum[k] += in[k] - out[k];
    }
}

}  // namespace

// A radius below half a pixel changes nothing. A radius of 5 gives r = 3, so each pass averages 7
// pixels each way.
void Image::blur(float radius) {
    if (radius < 0.5f) return;
    // Three box passes of this radius give a Gaussian of about the same spread.
    const int r = std::max(1, static_cast<int>(std::lround(radius / 1.7f)));
    // Colours are weighted by alpha while they are averaged; otherwise the unseen colour of
    // transparent pixels would bleed into the soft edges.
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        px_[i] *= px_[i + 3], px_[i + 1] *= px_[i + 3], px_[i + 2] *= px_[i + 3];
    }
    for (int pass = 0; pass < 3; ++pass) {
        box_rows(px_, w_, h_, r);
        box_columns(px_, w_, h_, r);
    }
    // Undoes the weighting. Pixels with next to no alpha are left alone, as dividing would only
    // blow up rounding noise.
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        const float a = px_[i + 3];
        if (a > 1e-6f) px_[i] /= a, px_[i + 1] /= a, px_[i + 2] /= a;
    }
}

// Alpha stays as it is, and a factor above 1 can leave colours beyond 1.
void Image::scale_colours(float k) {
    for (std::size_t i = 0; i < px_.size(); i += 4) px_[i] *= k, px_[i + 1] *= k, px_[i + 2] *= k;
}

// Turns art drawn on black into a cut-out. With gain 1, an opaque (0.2, 0.1, 0) becomes colour (1,
// 0.5, 0) at alpha 0.2, which looks the same over black. A higher gain makes it more opaque and
// the stored colour darker to match.
void Image::alpha_from_brightness(float gain) {
    for (std::size_t i = 0; i < px_.size(); i += 4) {
        const float r = px_[i] * px_[i + 3], g = px_[i + 1] * px_[i + 3], b = px_[i + 2] * px_[i + 3];
        const float a = clamp01(std::max({r, g, b}) * gain);
        px_[i + 3] = a;
        if (a > 1e-6f) {
            px_[i] = clamp01(r / a), px_[i + 1] = clamp01(g / a), px_[i + 2] = clamp01(b / a);
        } else {
            px_[i] = px_[i + 1] = px_[i + 2] = 0.0f;
        }
    }
}

void Image::clamp() {
    for (float& v : px_) v = clamp01(v);
}

// Averages blocks of 2 x 2. An odd last row or column is dropped, so 5 wide becomes 2, but no side
// falls below 1.
Image Image::half() const {
    Image out(std::max(1, w_ / 2), std::max(1, h_ / 2));
    for (int y = 0; y < out.h_; ++y) {
        for (int x = 0; x < out.w_; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // The limits only matter for a side of 1, where the single pixel is read
                    // twice.
                    const Rgba c = get(std::min(2 * x + dx, w_ - 1), std::min(2 * y + dy, h_ - 1));
                    const float a = clamp01(c.a);
                    sum[0] += c.r * a, sum[1] += c.g * a, sum[2] += c.b * a, sum[3] += a;
                }
            }
            const float a = sum[3] / 4.0f;
            if (a > 1e-6f) {
                // Colours are divided by the summed alpha, not by 4: one opaque white pixel among
                // three clear ones gives white at alpha 0.25, not a dark grey.
                out.set(x, y, {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3], a});
            } else {
                out.set(x, y, {0, 0, 0, 0});
            }
        }
    }
    return out;
}

namespace {

// A 4 x 4 ordered dither of half a level: smooth gradients stay free of bands in 8 bits.
constexpr float bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// The offset d runs from -0.46875 to 0.46875 over a 4 x 4 tile. A level of 100.25 is raised to 101
// where the table holds 12 or more, on 4 pixels of 16, so the tile averages 100.25. Whole levels,
// 0 and 255 among them, come out unchanged.
std::uint8_t quantise(float v, int x, int y) {
    const float d = (bayer[(y & 3) * 4 + (x & 3)] + 0.5f) / 16.0f - 0.5f;
    return static_cast<std::uint8_t>(std::clamp(std::floor(clamp01(v) * 255.0f + 0.5f + d), 0.0f, 255.0f));
}

// The writer callback for stb_image_write, which may hand over the data in several pieces; context
// is the output vector.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// PNG settings: the Paeth filter on every row at a middle deflate level compresses these
// pictures about as well as trying every filter, in a fraction of the time.
void configure_png_writer() {
    // The settings are globals of stb_image_write, while pictures are encoded on several threads.
    // The initialiser of a local static runs once, and other threads wait for it.
    static const bool configured = [] {
        stbi_write_force_png_filter = 4;
        stbi_write_png_compression_level = 5;
        return true;
    }();
    (void)configured;
}

std::vector<std::uint8_t> Image::encode_png() const {
    configure_png_writer();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w_) * h_ * 4);
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            const Rgba c = get(x, y);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w_ + x) * 4];
            // The test below uses the dithered byte, not the float: an alpha of 0.001 is 0.255 of
            // a level and becomes 1 on some pixels and 0, hence black, on the rest.
            const std::uint8_t a = quantise(c.a, x, y);
            // Fully transparent pixels are stored black, so that they compress and filter cleanly.
            p[0] = a ? quantise(c.r, x, y) : 0;
            p[1] = a ? quantise(c.g, x, y) : 0;
            p[2] = a ? quantise(c.b, x, y) : 0;
            p[3] = a;
        }
    }
    std::vector<std::uint8_t> out;
    // The last argument is the length of a row in bytes.
    stbi_write_png_to_func(append, &out, w_, h_, 4, pixels.data(), w_ * 4);
    return out;
}

std::vector<std::uint8_t> Image::encode_jpeg(int quality) const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w_) * h_ * 3);
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            const Rgba c = get(x, y);
            // JPEG has no alpha: what is transparent is black, as additive art expects.
            const float a = clamp01(c.a);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w_ + x) * 3];
            // Multiplying by alpha lays the picture over black, since only three channels are
            // stored.
            p[0] = quantise(c.r * a, x, y);
            p[1] = quantise(c.g * a, x, y);
            p[2] = quantise(c.b * a, x, y);
        }
    }
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(append, &out, w_, h_, 3, pixels.data(), quality);
    return out;
}

// ---- shapes --------------------------------------------------------------------------------

float sd_circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// hw and hh are half sizes that include the rounded corner. With hw = 10, hh = 5 and corner 2, a
// point 13 right of the centre has qx = 5 and qy = -3, so the distance is 5 - 2 = 3; the centre
// gives -3 - 2 = -5.
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float corner) {
    const float qx = std::abs(x - cx) - hw + corner, qy = std::abs(y - cy) - hh + corner;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - corner;
}

float sd_segment(float x, float y, float ax, float ay, float bx, float by) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // The nearest point is held between the two ends, which gives lines round caps. A segment of
    // no length counts as a point and avoids a division by zero.
    const float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0.0f;
    return std::hypot(px - dx * t, py - dy * t);
}

// The size comes from the nearest edge, the sign from counting the edges crossed to the right of
// the point: an odd count is inside. The last corner joins the first, so the list need not repeat
// it. An empty list answers 1e30, far from everything.
float sd_polygon(float x, float y, const std::vector<std::pair<float, float>>& v) {
    float d = 1e30f;
    bool inside = false;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        d = std::min(d, sd_segment(x, y, v[j].first, v[j].second, v[i].first, v[i].second));
        // An edge counts only when its ends lie on different sides of the row. That skips level
        // edges, which would divide by zero, and counts a corner shared by two edges correctly.
        if (((v[i].second > y) != (v[j].second > y)) &&
            (x < (v[j].first - v[i].first) * (y - v[i].second) / (v[j].second - v[i].second) + v[i].first)) {
            inside = !inside;
        }
    }
    return inside ? -d : d;
}

// Corners alternate between the outer and inner radius: 5 points make 10 corners, 36 degrees
// apart. At angle 0 the first point faces up, as y grows downwards. The corner list is built anew
// on every call.
float sd_star(float x, float y, float cx, float cy, float r_out, float r_in, int points, float angle) {
    std::vector<std::pair<float, float>> corners;
    for (int i = 0; i < points * 2; ++i) {
        const float a = angle + pi * static_cast<float>(i) / static_cast<float>(points);
        const float r = (i % 2 == 0) ? r_out : r_in;
        corners.emplace_back(cx + r * std::sin(a), cy - r * std::cos(a));
    }
    return sd_polygon(x, y, corners);
}

// The box must hold the whole shape with its soft edge, as nothing beyond it is drawn. paint is
// only asked where there is some coverage.
void fill(Image& image, int x0, int y0, int x1, int y1, const std::function<float(float, float)>& distance,
          const std::function<Rgba(float, float)>& paint, bool additive, float softness) {
    image.each(x0, y0, x1, y1, [&](int x, int y) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float k = coverage(distance(px, py), softness);
        if (k <= 0.0f) return;
        if (additive) {
            image.add(x, y, paint(px, py), k);
        } else {
            image.over(x, y, paint(px, py), k);
        }
    });
}

void fill_circle(Image& image, float cx, float cy, float r, Rgba colour, bool additive) {
    // The margins leave room for the soft edge; the far side gets one more because it is
    // exclusive.
    fill(image, int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3),
         [&](float x, float y) { return sd_circle(x, y, cx, cy, r); }, [&](float, float) { return colour; }, additive);
}

// Rings and lines only touch the pixels near them: each row visits just the spans where the
// shape can have coverage, instead of the whole bounding box.
void stroke_circle(Image& image, float cx, float cy, float r, float width, Rgba colour, bool additive) {
    // The stroke lies half inside and half outside r, with 1.5 pixels to spare on each side for
    // the soft edge. For r = 10 and width 2, only distances from 7.5 to 12.5 are looked at.
    const float ro = r + width * 0.5f + 1.5f, ri = std::max(0.0f, r - width * 0.5f - 1.5f);
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - ro))), y1 = std::min(image.height(), static_cast<int>(std::ceil(cy + ro)) + 1);
    auto span = [&](int y, float xa, float xb) {
        const int x0 = std::max(0, static_cast<int>(std::floor(xa))), x1 = std::min(image.width(), static_cast<int>(std::ceil(xb)) + 1);
        for (int x = x0; x < x1; ++x) {
            const float k = coverage(std::abs(sd_circle(x + 0.5f, y + 0.5f, cx, cy, r)) - width * 0.5f);
            if (k <= 0) continue;
            if (additive) {
                image.add(x, y, colour, k);
            } else {
                image.over(x, y, colour, k);
            }
        }
    };
    for (int y = y0; y < y1; ++y) {
        const float dy = std::abs(y + 0.5f - cy);
        // Skips rows that rounding added to the range; the square root below would be of a
        // negative number.
        if (dy > ro) continue;
        const float outer = std::sqrt(ro * ro - dy * dy);
        // The row passes above or below the hole, so one span covers it; nearer the centre the
        // hole splits it in two.
        if (dy >= ri) {
            span(y, cx - outer, cx + outer);
        } else {
            const float inner = std::sqrt(ri * ri - dy * dy);
            span(y, cx - outer, cx - inner);
            span(y, cx + inner, cx + outer);
        }
    }
}

void stroke_line(Image& image, float ax, float ay, float bx, float by, float width, Rgba colour, bool additive) {
    // Half the width plus 1.5 pixels for the soft edge.
    const float e = width * 0.5f + 1.5f;
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(ay, by) - e)));
    const int y1 = std::min(image.height(), static_cast<int>(std::ceil(std::max(ay, by) + e)) + 1);
    const float dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
    for (int y = y0; y < y1; ++y) {
        const float py = y + 0.5f;
        float xa = std::min(ax, bx) - e, xb = std::max(ax, bx) + e;
        // A nearly level line would divide by almost nothing, so it keeps the plain bounding
        // range. So does a line of no length, where both sides are 0.
        if (std::abs(dy) > 1e-3f * len) {
            // Where the band of half-width e around the line crosses this row.
            const float xc = ax + (py - ay) * dx / dy, reach = e * len / std::abs(dy);
            // At 45 degrees and width 2, e is 2.5 and reach about 3.54, so each row visits a few
            // pixels around xc. The bounding range still cuts the band off at the line's ends.
            xa = std::max(xa, xc - reach), xb = std::min(xb, xc + reach);
        }
        const int x0 = std::max(0, static_cast<int>(std::floor(xa))), x1 = std::min(image.width(), static_cast<int>(std::ceil(xb)) + 1);
        for (int x = x0; x < x1; ++x) {
            const float k = coverage(sd_segment(x + 0.5f, py, ax, ay, bx, by) - width * 0.5f);
            if (k <= 0) continue;
            if (additive) {
                image.add(x, y, colour, k);
            } else {
                image.over(x, y, colour, k);
            }
        }
    }
}

// Strength falls from the centre to zero at r: with power 2, half way out gives 0.25. A higher
// power draws the light closer to the centre. It is always added, so overlapping glows brighten
// each other.
void glow(Image& image, float cx, float cy, float r, Rgba colour, float power) {
    image.each(int(cx - r - 1), int(cy - r - 1), int(cx + r + 2), int(cy + r + 2), [&](int x, int y) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
        if (d >= 1.0f) return;
        image.add(x, y, colour, std::pow(1.0f - d, power));
    });
}

}  // namespace korvel::gen
