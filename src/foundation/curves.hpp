// Curves: procedures of one number (a time or a ratio) answering one number, as the data
// tables describe animations, envelopes and particle effects.
//
// A curve string is a run of letters, one sample each: a is 0.0, b 0.04, ... y 0.96,
// z 1.0 (25 steps of 0.04; upper case reads as lower case). make_curveT spreads the
// samples evenly over [x0, x1], scales them onto [y0, y1] and interpolates linearly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/maths.hpp"

namespace korvel {

using Curve = std::function<double(double)>;

class CurveT {
public:
    // An empty string is an error: there would be no sample to answer.
    CurveT(double x0, double x1, double y0, double y1, std::string_view letters);

    // The first sample below x0, the last above x1; in between the samples are
    // interpolated, the first letter sitting at x0 and the last at x1.
    double operator()(double x) const;

    std::size_t sample_count() const { return samples_.size(); }

private:
    double n_, range_, x1_, x0_;
    std::vector<float> samples_;
};

using CurveTRef = std::shared_ptr<const CurveT>;

// Memoized on all five arguments: equal arguments answer the same curve object for as long
// as anybody still holds it.
CurveTRef make_curveT(double x0, double x1, double y0, double y1, std::string_view letters);
inline CurveTRef make_curveT01(std::string_view letters) { return make_curveT(0.0, 1.0, 0.0, 1.0, letters); }
// A CurveTRef as a plain Curve.
inline Curve to_curve(CurveTRef c) {
    return [c = std::move(c)](double x) { return (*c)(x); };
}

// A curve through (x, y) pairs with increasing x: the first y below the first x, the last
// y above the last x, linear in between. points holds x0 y0 x1 y1 ...; an empty or odd
// list is an error.
class PointCurve {
public:
    explicit PointCurve(std::vector<float> points);
    double operator()(double x) const;

private:
    std::vector<float> points_;
};

inline Curve make_curve(std::vector<float> points) { return PointCurve(std::move(points)); }

inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

inline auto ratio_to_float_linear(double a, double b) {
    return [a, b](double t) { return a + (b - a) * t; };
}
inline auto ratio_to_vec3_linear(Vec3 a, Vec3 b) {
    return [a, b](double t) { return a + t * (b - a); };
}
// Like the two above; the difference is computed once, when the procedure is made.
inline auto from_to(double a, double b) {
    return [a, d = b - a](double t) { return a + d * t; };
}
inline auto from_to(Vec3 a, Vec3 b) {
    return [a, d = b - a](double t) { return a + t * d; };
}

// lo when lo > x, hi when x > hi, else x (no check that lo <= hi).
inline double clamp(double x, double lo, double hi) { return lo > x ? lo : (x > hi ? hi : x); }
inline double clamp01(double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); }

// Samples f at a fixed rate from start to end (or start + duration), into nb_divisions
// equal steps when given, else one step per 1/sampling_rate; both ends are included.
struct ResampleOptions {
    double start = 0.0;
    std::optional<double> end{};
    std::optional<double> duration{};
    double sampling_rate = 60.0;
    std::optional<int> nb_divisions{};
};

template <class F>
auto resample(F f, const ResampleOptions& o) {
    using R = std::decay_t<decltype(f(0.0))>;
    double end = o.end ? *o.end : o.start + o.duration.value_or(0.0);
    int n = o.nb_divisions ? *o.nb_divisions : int(std::ceil((end - o.start) * o.sampling_rate - 1e-9));
    std::vector<R> out;
    if (n <= 0) {
        out.push_back(f(o.start));
        return out;
    }
    out.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) out.push_back(f(o.start + (end - o.start) * i / n));
    return out;
}

}  // namespace korvel
