#include "foundation/format.hpp"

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
    std::int64_t hundredths = safe_integer(std::round(x * 100));
    std::int64_t whole = hundredths >= 0 ? hundredths / 100 : -((99 - hundredths) / 100);
    return std::to_string(whole) + "." + two_digits(fmodulo(hundredths, std::int64_t(100)));
}

}  // namespace korvel
