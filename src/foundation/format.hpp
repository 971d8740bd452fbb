// The fixed number formats of the HUD and the menus.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// Groups of three digits separated by ",": 1234567 gives "1,234,567". Numbers below 1000
// (negative ones included) are written as they are.
std::string to_ddd_ddd_ddd(std::int64_t n);

// Whole seconds as minutes (grouped as above) and two-digit seconds: 65 gives "1:05",
// 60000 gives "1,000:00". A time that is not a finite number shows as "0:00".
std::string to_mm_ss(double seconds);

// The value floored to hundredths: the whole part, ".", and two digits of hundredths.
// 1.999 gives "1.99", 2.05 and 0.29 give "2.05" and "0.29" (what they mean, not the
// binary value a hair below), -0.5 gives "-0.50" and -0.001 gives "-0.01". A value that is
// not a finite number shows as "0.00".
std::string to_n_dd(double x);

}  // namespace korvel
