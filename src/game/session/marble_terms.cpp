/*
 * Gives marble modes and origins fixed names; the switches have no default, so a compiler can warn
 * of an unnamed enumerator, and the last return catches values outside the enumeration.
 */
#include "game/session/marble_terms.hpp"

namespace korvel {

std::string_view to_string(MarbleMode m) {
    switch (m) {
        case MarbleMode::none: return "none";
        case MarbleMode::normal: return "normal";
        case MarbleMode::fire: return "fire";
        case MarbleMode::ice: return "ice";
        case MarbleMode::info: return "info";
    }
    return "none";
}

std::string_view to_string(MarbleOrigin o) {
    switch (o) {
        case MarbleOrigin::none: return "none";
        case MarbleOrigin::wave: return "wave";
        case MarbleOrigin::snapshot: return "snapshot";
        case MarbleOrigin::explosion: return "explosion";
    }
    return "none";
}

}  // namespace korvel
