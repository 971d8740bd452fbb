#include "foundation/format.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/maths.hpp"

namespace korvel {

namespace {
std::string two_digits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Rounds x to an integer that stays well inside the 64-bit range.
std::int64_t safe_integer(double x) {
    if (!std::isfinite(x)) return 0;
    constexpr double limit = 9e18;
    return std::int64_t(x < -limit ? -limit : (x > limit ? limit : x));
}
}  // namespace

std::string to_ddd_ddd_ddd(std::int64_t n) {
    if (n < 1000) return std::to_string(n);
    std::int64_t low = n % 1000;
    return to_ddd_ddd_ddd(n / 1000) + "," + (low < 100 ? "0" : "") + two_digits(low);
}

std::string to_mm_ss(double seconds) {
    std::int64_t s = safe_integer(std::floor(seconds));
    std::int64_t minutes = s >= 0 ? s / 60 : -((59 - s) / 60);  // floored division
    return to_ddd_ddd_ddd(minutes) + ":" + two_digits(fmodulo(s, std::int64_t(60)));
}

std::string to_n_dd(double x) {
    // Hundredths floored, but a product that lands a rounding error below a whole number of
    // hundredths is that number: 0.29 * 100 is 28.999999999999996 and means 29.
    const double h = x * 100.0;
    const double nearest = std::round(h);
    const double within = 1e-9 * std::max(1.0, std::abs(h));
    const std::int64_t hundredths = safe_integer(std::abs(h - nearest) <= within ? nearest : std::floor(h));
    // A negative value is written as its sign and its size, so that the text reads as the
    // floored value: -0.5 is "-0.50", not -1 and fifty hundredths.
    const std::int64_t size = hundredths < 0 ? -hundredths : hundredths;
    return (hundredths < 0 ? "-" : "") + std::to_string(size / 100) + "." + two_digits(size % 100);
}

}  // namespace korvel
