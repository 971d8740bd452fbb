// The screen area a captured frame covers, in pixels: what a software rasterizer shades.
// Each triangle of the recording back end's captured geometry (eye coordinates) is put
// through the frame's perspective, clipped to the near plane and to the viewport, and its
// area added to the total and to the figure of its texture and blending.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphic_context.hpp"
#include "graphics/texture.hpp"
#include "platform/render/recording_backend.hpp"

namespace korvel {

struct FrameArea {
    double total = 0;
    // By (texture, blend destination factor), largest first when printed.
    std::map<std::pair<unsigned, unsigned>, double> by_state;

    // Frames drawn under a projection other than the camera's (a blur drawn in device
    // coordinates) are measured as if in the camera's: the area is an estimate for those.
    static FrameArea of(const std::vector<RecordedGeometry>& geometry, const GraphicContext& c) {
        FrameArea a;
        const double W = c.effective_size.x, H = c.effective_size.y;
        const double f = 1.0 / std::tan(c.fov_y * DEGREE / 2), aspect = W / H * c.xy_ratio;
        struct P {
            double x, y, w;
        };
        for (const RecordedGeometry& g : geometry) {
            double sum = 0;
            if (g.whole_viewport) {
                a.total += W * H;
                a.by_state[{g.state.texture, g.state.blend_dst}] += W * H;
                continue;
            }
            for (std::size_t i = 0; i + 2 < g.triangles.size(); i += 3) {
                std::vector<P> poly;
                for (int k = 0; k < 3; ++k) {
                    const RecordedVertex& v = g.triangles[i + std::size_t(k)];
                    poly.push_back({f / aspect * v.x, f * v.y, -v.z});
                }
                // Clip against w >= near, then against the four sides -w <= x, y <= w.
                auto clip = [&](auto dist) {
                    std::vector<P> out;
                    for (std::size_t k = 0; k < poly.size(); ++k) {
                        const P &p = poly[k], &q = poly[(k + 1) % poly.size()];
                        const double dp = dist(p), dq = dist(q);
                        if (dp >= 0) out.push_back(p);
                        if ((dp >= 0) != (dq >= 0)) {
                            const double t = dp / (dp - dq);
                            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.w + t * (q.w - p.w)});
                        }
                    }
                    poly = std::move(out);
                };
                clip([&](const P& p) { return p.w - c.near; });
                clip([](const P& p) { return p.w - p.x; });
                clip([](const P& p) { return p.w + p.x; });
                clip([](const P& p) { return p.w - p.y; });
                clip([](const P& p) { return p.w + p.y; });
                double area = 0;
                for (std::size_t k = 0; k < poly.size(); ++k) {
                    const P &p = poly[k], &q = poly[(k + 1) % poly.size()];
                    const double px = (p.x / p.w) * W / 2, py = (p.y / p.w) * H / 2;
                    const double qx = (q.x / q.w) * W / 2, qy = (q.y / q.w) * H / 2;
                    area += px * qy - qx * py;
                }
                sum += std::abs(area) / 2;
            }
            // A reduced-resolution target has a divisor-th of the pixels each way.
            if (g.state.reduced > 1) sum /= double(g.state.reduced) * g.state.reduced;
            a.total += sum;
            a.by_state[{g.state.texture, g.state.blend_dst}] += sum;
        }
        return a;
    }

    // Adds another frame's figures, weighed.
    void add(const FrameArea& other, double weight) {
        total += weight * other.total;
        for (const auto& [key, area] : other.by_state) by_state[key] += weight * area;
    }

    void print(const char* title) const {
        std::vector<std::pair<double, std::pair<unsigned, unsigned>>> rows;
        for (const auto& [key, area] : by_state) rows.push_back({area, key});
        std::sort(rows.rbegin(), rows.rend());
        std::map<unsigned, std::string> names;
        for (const GraphicTexturePtr& t : list_textures())
            if (t && t->handle()) names[*t->handle()] = t->name();
        std::fprintf(stderr, "%s: %.0f pixels\n", title, total);
        for (const auto& [area, key] : rows)
            std::fprintf(stderr, "  %-28s %-8s %8.0f\n", names.count(key.first) ? names[key.first].c_str() : std::to_string(key.first).c_str(),
                         key.second == GLX_ONE ? "additive" : "blended", area);
    }
};

}  // namespace korvel
