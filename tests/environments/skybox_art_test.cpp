// The sky box faces in the pack join without seams where the environment engine's cube
// puts them side by side: along every edge of the cube the texels of the two faces that
// meet there show the same sky.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <map>

#include "assets/asset_catalogue.hpp"
#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "environments/environment.hpp"
#include "foundation/config.hpp"

namespace korvel {
namespace {

struct Face {
    const SkyboxFace* geometry;
    Vec3 origin, du, dv;  // the cube point at (u, v) = (0, 0) and its steps to u = 1 and v = 1
    int size = 0;
    std::vector<std::uint8_t> rgb;

    Vec3 point(double s, double t) const { return origin + s * du + t * dv; }
    // Texture coordinates of a cube point on this face.
    std::pair<double, double> coords(const Vec3& p) const {
        return {dot(p - origin, du) / dot(du, du), dot(p - origin, dv) / dot(dv, dv)};
    }
    bool holds(const Vec3& p) const {
        auto [s, t] = coords(p);
        const Vec3 back = point(s, t);
        return length(back - p) < 1e-4 && s > -1e-4 && s < 1 + 1e-4 && t > -1e-4 && t < 1 + 1e-4;
    }
    const std::uint8_t* texel(double s, double t) const {
        const int x = std::clamp(int(s * size), 0, size - 1), y = std::clamp(int(t * size), 0, size - 1);
        return &rgb[(std::size_t(y) * size + x) * 3];
    }
};

// The face's corners as drawn, with the one-texel inset taken out.
Face geometry_of(const SkyboxFace& f) {
    Face out{&f};
    auto norm = [](float c) { return c < 0.5f ? 0.0 : 1.0; };
    Vec3 o, u, v;
    for (const SkyboxCorner& c : f.corners) {
        const Vec3 p{c.x, c.y, c.z};
        if (norm(c.u) == 0 && norm(c.v) == 0) o = p;
        if (norm(c.u) == 1 && norm(c.v) == 0) u = p;
        if (norm(c.u) == 0 && norm(c.v) == 1) v = p;
    }
    out.origin = o;
    out.du = u - o;
    out.dv = v - o;
    return out;
}

TEST(SkyboxArt, TheSixFacesOfEverySetJoinWithoutSeams) {
    register_embedded_pack();
    for (std::string_view sky : assets::skies) {
        std::vector<Face> faces;
        for (const SkyboxFace& g : skybox_cube_faces()) {
            Face f = geometry_of(g);
            const std::string file = make_texture_filename(std::string(sky) + "-" + std::string(g.name),
                                                           {.path = "skybox", .lowres = true});
            auto bytes = extract(file);
            ASSERT_TRUE(bytes) << file;
            int w = 0, h = 0, n = 0;
            std::uint8_t* px = stbi_load_from_memory(bytes->pointer(), int(bytes->size()), &w, &h, &n, 3);
            ASSERT_TRUE(px) << file;
            ASSERT_EQ(w, h) << file;
            f.size = w;
            f.rgb.assign(px, px + std::size_t(w) * h * 3);
            stbi_image_free(px);
            faces.push_back(std::move(f));
        }
        // Walk every border of every face; the texel just across the cube's edge, on the
        // neighbouring face, must match within the picture's compression noise.
        double total = 0.0, worst_edge = 0.0;
        int samples = 0;
        for (const Face& f : faces) {
            const int n = f.size;
            const double half = 0.5 / n;
            struct Border {
                double s0, t0, ds, dt;
            } borders[] = {{half, 0, 1, 0}, {half, 1, 1, 0}, {0, half, 0, 1}, {1, half, 0, 1}};
            for (const Border& b : borders) {
                double edge = 0.0;
                int count = 0;
                for (int i = 2; i < n - 2; ++i) {
                    const double s = b.s0 + b.ds * double(i) / n, t = b.t0 + b.dt * double(i) / n;
                    const Vec3 p = f.point(s, t);
                    const Face* other = nullptr;
                    for (const Face& g : faces)
                        if (&g != &f && g.holds(p)) other = &g;
                    ASSERT_TRUE(other) << sky << " " << f.geometry->name << ": no face meets the edge";
                    auto [s2, t2] = other->coords(p);
                    const std::uint8_t* a = f.texel(s, t);
                    const std::uint8_t* c = other->texel(s2, t2);
                    double d = 0.0;
                    for (int k = 0; k < 3; ++k) d += std::abs(int(a[k]) - int(c[k]));
                    edge += d / 3.0;
                    ++count;
                }
                total += edge;
                samples += count;
                worst_edge = std::max(worst_edge, edge / count);
            }
        }
        EXPECT_LT(total / samples, 6.0) << sky;
        EXPECT_LT(worst_edge, 10.0) << sky;
    }
}

}  // namespace
}  // namespace korvel
