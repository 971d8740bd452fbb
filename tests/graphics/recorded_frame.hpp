// A frame the recording back end captured as triangles, and the comparison of two such
// frames: one drawn call by call, one drawn through the draw batcher.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/render/recording_backend.hpp"

namespace korvel::test {

struct FrameTriangle {
    RecordedDrawState state;
    std::array<RecordedVertex, 3> corners;
};

// The triangles of the captured draws. A texture bound while texturing is off, or blend
// factors while blending is off, change nothing drawn: they are left out of the state.
inline std::vector<FrameTriangle> frame_triangles(const std::vector<RecordedGeometry>& geometry) {
    std::vector<FrameTriangle> out;
    for (const RecordedGeometry& g : geometry) {
        RecordedDrawState s = g.state;
        if (!(s.caps & (1u << 3))) s.texture = 0;
        if (!(s.caps & 1u)) s.blend_src = s.blend_dst = 0;
        for (std::size_t i = 0; i + 2 < g.triangles.size(); i += 3)
            out.push_back({s, {g.triangles[i], g.triangles[i + 1], g.triangles[i + 2]}});
    }
    return out;
}

// Adds light and writes no depth: the order of such triangles among themselves cannot show.
inline bool is_additive(const RecordedDrawState& s) {
    return (s.caps & 1u) && s.blend_dst == GLX_ONE && (s.blend_src == GLX_SRC_ALPHA || s.blend_src == GLX_ONE) &&
           !s.depth_mask;
}

inline std::string describe(const FrameTriangle& t) {
    char text[256];
    const RecordedVertex& v = t.corners[0];
    std::snprintf(text, sizeof text,
                  "texture %u caps %x blend %x/%x depth writes %d projection %d, first corner (%g %g %g) colour %08x uv (%g %g)",
                  t.state.texture, t.state.caps, t.state.blend_src, t.state.blend_dst, int(t.state.depth_mask),
                  t.state.other_matrix_changes, v.x, v.y, v.z, v.colour, v.u, v.v);
    return text;
}

// Positions agree to float rounding (the batcher and the recorder multiply in another order).
inline bool alike(const FrameTriangle& a, const FrameTriangle& b) {
    if (!(a.state == b.state)) return false;
    for (int k = 0; k < 3; ++k) {
        const RecordedVertex &p = a.corners[std::size_t(k)], &q = b.corners[std::size_t(k)];
        auto near = [](float x, float y) { return std::fabs(x - y) <= 1e-4f * (1.0f + std::fabs(x)); };
        if (!near(p.x, q.x) || !near(p.y, q.y) || !near(p.z, q.z) || p.colour != q.colour || p.u != q.u || p.v != q.v)
            return false;
    }
    return true;
}

// The two frames hold the same triangles; each drawing state's triangles come in the same
// order, and so do all the triangles that are not additive, whatever their state. Answers
// an empty text, or the first difference.
inline std::string compare_frames(const std::vector<FrameTriangle>& before, const std::vector<FrameTriangle>& after) {
    if (before.size() != after.size())
        return "triangles: " + std::to_string(before.size()) + " drawn one by one, " + std::to_string(after.size()) + " batched";
    using Key = std::tuple<unsigned, std::uint32_t, unsigned, unsigned, bool, int>;
    auto key = [](const RecordedDrawState& s) {
        return Key{s.texture, s.caps, s.blend_src, s.blend_dst, s.depth_mask, s.other_matrix_changes};
    };
    std::map<Key, std::vector<const FrameTriangle*>> by_state_before, by_state_after;
    std::vector<const FrameTriangle*> blended_before, blended_after;
    for (const FrameTriangle& t : before) {
        by_state_before[key(t.state)].push_back(&t);
        if (!is_additive(t.state)) blended_before.push_back(&t);
    }
    for (const FrameTriangle& t : after) {
        by_state_after[key(t.state)].push_back(&t);
        if (!is_additive(t.state)) blended_after.push_back(&t);
    }
    auto same = [](const std::vector<const FrameTriangle*>& a, const std::vector<const FrameTriangle*>& b,
                   const std::string& what) -> std::string {
        if (a.size() != b.size()) return what + ": " + std::to_string(a.size()) + " triangles before, " + std::to_string(b.size()) + " after";
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!alike(*a[i], *b[i]))
                return what + ", triangle " + std::to_string(i) + ": " + describe(*a[i]) + " became " + describe(*b[i]);
        return "";
    };
    for (const auto& [k, list] : by_state_before) {
        auto it = by_state_after.find(k);
        if (it == by_state_after.end()) return "a drawing state is missing after batching: " + describe(*list.front());
        if (std::string d = same(list, it->second, "one state's triangles"); !d.empty()) return d;
    }
    return same(blended_before, blended_after, "the blended triangles");
}

}  // namespace korvel::test
