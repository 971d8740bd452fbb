// A wave of one colour only: fifty cyan marbles dropped, sixty more sent. Every chain can
// reach every marble, so the scripted player clears the planet.
#pragma once

#include "modes/game_mode.hpp"

namespace korvel::test_waves {

inline void make_one_colour(GameMode& wave) {
    auto sym = [](const char* s) { return Value(Symbol{s}); };
    wave.dynamic_snapshot = ValueList{Value(ValueList{sym("generate"), Value(std::int64_t(50)),
                                                      Value(ValueList{sym("random"), Value("c")}), Value("a"), sym("random-drop")})};
    wave.dynamic_wave = ValueList{Value(ValueList{sym("generate"), Value(std::int64_t(60)), sym("popular"), Value("a"), sym("random-wave")})};
}

}  // namespace korvel::test_waves
