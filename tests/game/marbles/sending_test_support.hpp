// Descriptions written as the catalogue writes them, and a planet to bind against.
#pragma once

#include <string_view>

#include "foundation/datum.hpp"
#include "game/marbles/sending_interpreter.hpp"

namespace korvel::testing_support {

inline SendingDescription description(std::string_view text, std::string_view name = "test") {
    return parse_sending_description(read_data(text).at(0), name);
}

// Readers over fixed values, as a tick would leave them.
struct FixedGame {
    double tempo = 4.0;
    double comet_delay = 1.0;
    Pivot camera = pivot_identity;
    Pivot planet = pivot_identity;
    KindList kinds;

    SendingReaders readers() {
        return SendingReaders{
            .tempo = [this] { return tempo; },
            .comet_delay = [this] { return comet_delay; },
            .camera_pivot = [this] { return camera; },
            .planet_pivot = [this] { return planet; },
            .type_lst_on_planet = [this] { return kinds; },
            .bitfield_types_on_planet_or_white = {},
        };
    }
};

inline std::vector<int> kinds_of(const std::vector<SentMarble>& marbles) {
    std::vector<int> out;
    for (const SentMarble& m : marbles) out.push_back(m.kind);
    return out;
}

}  // namespace korvel::testing_support
