/*
 * Evaluates two kinds of piecewise linear curve and shares the lettered kind between callers. A
 * lettered curve turns its string into scaled samples once, at construction, so that a call needs
 * only an index and a blend. make_curveT looks in a mutex-guarded memo before it builds one.
 */
#include "foundation/curves.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

#include "foundation/error.hpp"

namespace korvel {

namespace {
double letter_value(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u - 'A' + 'a');
    return (int(u) - 97) * 0.04;
}
}  // namespace

CurveT::CurveT(double x0, double x1, double y0, double y1, std::string_view letters)
    : n_(double(letters.size())), range_(x1 - x0), x1_(x1), x0_(x0) {
    if (letters.empty()) throw Error("make-curveT: empty curve string");
    samples_.reserve(letters.size());
    for (char c : letters) samples_.push_back(float(y0 + (y1 - y0) * letter_value(c)));
}

double CurveT::operator()(double x) const {
    if (x < x0_) return samples_.front();
    if (x > x1_) return samples_.back();
    // Position counted in samples. With 5 letters over [0, 1], x = 0.375 gives 0.375 * 4 = 1.5,
    // halfway between samples 1 and 2.
    double pos = (x - x0_) / range_ * (n_ - 1);
    if (std::isnan(pos)) pos = 0;  // x0 == x1, or x not a number
    double f = std::floor(pos);
    auto last = samples_.size() - 1;
    auto i = std::min(std::size_t(f), last), j = std::min(std::size_t(std::ceil(pos)), last);
    return samples_[i] + (double(samples_[j]) - samples_[i]) * (pos - f);
}

CurveTRef make_curveT(double x0, double x1, double y0, double y1, std::string_view letters) {
    // Keyed by the numbers' bit patterns: NaN keys stay well ordered, and -0.0 and 0.0
    // count as different arguments.
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::string>;
    static std::mutex mutex;
    // Weak pointers let a curve die with its last holder; an expired entry is simply rebuilt and
    // overwritten.
    static std::map<Key, std::weak_ptr<const CurveT>> memo;
    static std::size_t sweep_at = 64;

    Key key{std::bit_cast<std::uint64_t>(x0), std::bit_cast<std::uint64_t>(x1), std::bit_cast<std::uint64_t>(y0),
            std::bit_cast<std::uint64_t>(y1), std::string(letters)};
    std::lock_guard lock(mutex);
    auto it = memo.find(key);
    if (it != memo.end())
        if (auto c = it->second.lock()) return c;
    // Built before the memo is touched, so a constructor that throws leaves no entry behind.
    auto c = std::make_shared<const CurveT>(x0, x1, y0, y1, letters);
    memo[std::move(key)] = c;
    if (memo.size() >= sweep_at) {
        // Drop the entries whose curve nobody holds any more; amortised over the growth.
        std::erase_if(memo, [](const auto& e) { return e.second.expired(); });
        // If 10 entries survive, the next sweep waits for 84.
        sweep_at = 2 * memo.size() + 64;
    }
    return c;
}

PointCurve::PointCurve(std::vector<float> points) : points_(std::move(points)) {
    if (points_.empty() || points_.size() % 2 != 0) throw Error("make-curve: expecting x y pairs");
}

double PointCurve::operator()(double x) const {
    std::size_t n = points_.size() / 2;
    if (x <= points_[0]) return points_[1];
    // Here x lies beyond the first point, and each failed test moves it beyond the next. Two
    // points with equal x are therefore stepped over, never divided by. A NaN fails every
    // comparison and gets the last y.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        double x0 = points_[2 * i], y0 = points_[2 * i + 1];
        double x1 = points_[2 * i + 2], y1 = points_[2 * i + 3];
        if (x <= x1) return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    }
    return points_[2 * n - 1];
}

}  // namespace korvel
