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

// The whole part, ".", and the hundredths rounded to the nearest: 2.05 gives "2.05",
// 0.5 gives "0.50". A value that is not a finite number shows as "0.00".
std::string to_n_dd(double x);

}  // namespace korvel
