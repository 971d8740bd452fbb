// The interface sounds: buttons, menus, screen transitions, HUD warnings, award and medal
// jingles, the letters of the mandala screens and the puzzle results, chosen in one place.
// Gains are levels in dB over a volume group, read when the definition is made.
#include <array>
#include <map>

#include "sound/levels.hpp"
#include "sound/sound_design.hpp"

namespace korvel {

namespace {

struct Sound {
    const char* name;
    double db;
    double st = 0.0;  // pitch in semitones
};

}  // namespace

// The short sample loops, so the fader's timeout, not the sample's length, decides how long the
// music stays lowered. Callers put it beside a jingle and pass a matching time, such as 6.5 for
// the level start.
AudioDefinition KorvelSounds::music_lock_holder(double timeout, MusicLockOptions lock) const {
    // Nearly silent: it only keeps the music lowered for the length of a jingle.
    return make_sound("button-small-1b", {.gain = 0.01,
                                          .looping = true,
                                          .fader = make_fader({.in_delay = 0.1, .timeout = timeout, .out_delay = 0.1}),
                                          .lock = music_lock(std::move(lock))});
}

// The pitch is one of twelve entries, in semitones from the recorded bell: -7 is a factor of about
// 0.667 and 12 doubles it. -7, 5 and no others stand in the list twice, which gives them two
// chances.
AudioDefinition KorvelSounds::cursor_star() {
    static const std::vector<double> steps{0, -2, -4, 5, -7, 11, -5, -7, 3, 5, 7, 12};
    return make_sound("cursor-bell-C-04-repitch",
                      {.pitch = change_pitch(random_from_list(random(), steps)), .gain = gain(-11.0, s_->menu_volume)});
}

// The index counts from 1 to 6, unlike the indexed events in menu_sound that count from 0; other
// values give an empty definition. The answer joins two sounds: the jingle's stream and a holder
// that keeps the music down for the jingle's length. Index 3, for instance, streams medals[2] at
// -0.3 dB and holds the lock for 7.2.
AudioDefinition KorvelSounds::show_awards(int index) {
    double fx = s_->gamefx_volume;
    struct Medal {
        const char* name;
        double db;
        double lock;  // the jingle's length
    };
    static const std::array<Medal, 6> medals{{{"medal-diva-final-1-1", -2.1, 3.8},
                                              {"medal-diva-final-2B", -0.3, 5.3},
                                              {"medal-diva-final-3B", -0.3, 7.2},
                                              {"medal-diva-final-4", -2.1, 9.6},
                                              {"medal-diva-final-5", -2.1, 11.6},
                                              {"medal-diva-final-6", -0.8, 16.4}}};
    if (index < 1 || index > 6) return nullptr;
    Medal m = medals[std::size_t(index - 1)];
    std::string name = m.name;
    // The first medal has three alternative recordings. Only the name changes: level and lock
    // length still come from the table's first row, so a new recording has to suit -2.1 dB and
    // 3.8.
    if (index == 1) {
        static const std::vector<std::string> ones{"medal-diva-final-1-1", "medal-diva-final-1-2", "medal-diva-final-1-3"};
        name = random_from_list(random(), ones);
    }
    return AudioDefinition{make_stream(name, {.gain = gain(m.db, fx)}),
                           music_lock_holder(m.lock, {.music_fade_out_dt = 0.36, .music_fade_level = -25.0, .music_fade_in_dt = 1.5})};
}

// Knows two events, the same two that menu_sound forwards; others give an empty definition. The
// last draw of each list lives in the shared state, so the rule against repeats holds from one
// call to the next and separately for each list.
AudioDefinition KorvelSounds::round_robin(std::string_view event) {
    SoundDesignState& s = *s_;
    double menu = s.menu_volume;
    // Draws below n until the draw differs from the previous one.
    auto draw = [this](int n, int& previous) {
        int d;
        // With n = 3 and previous = 1, a draw of 1 is thrown away and repeated until 0 or 2 comes.
        // The test n > 1 ends the loop for a single choice, where each draw would equal the
        // previous one for ever.
        do d = int(random().integer(n));
        while (d == previous && n > 1);
        previous = d;
        return d;
    };
    if (event == "sfx-finale-enigma-fx") {
        static const char* const cycles[] = {"enigmawin-cycle-1", "enigmawin-cycle-2", "enigmawin-cycle-3"};
        static const std::vector<double> levels{-5.0, -8.0, -8.0};
        int d = draw(3, s.enigend);
        return make_stream(cycles[d], {.gain = gain(random_from_list(random(), levels), menu)});
    }
    if (event == "sfx-finale-show-single") {
        static const char* const g1[] = {"explorevox2-C1", "explorevox2-Bb0", "explorevox2-F0"};
        static const char* const g2[] = {"explorevox2-C2", "explorevox2-Ab1", "explorevox2-G1", "explorevox2-Eb1"};
        static const char* const g3[] = {"explorevox2-F2", "explorevox2-Eb2", "explorevox2-Bb1", "explorevox2-F1"};
        double g = gain(-5.0, menu);
        // The notes enter from last to first: g3 after 3.0, g2 after 3.1, g1 after 3.2. Each list
        // has its own counter; with a shared one, a draw from one list would bar the same number
        // in the next.
        return AudioDefinition{make_stream(g1[draw(3, s.exmcheck1)], {.gain = g, .init_delay = 3.2}),
                               make_stream(g2[draw(4, s.exmcheck2)], {.gain = g, .init_delay = 3.1}),
                               make_stream(g3[draw(4, s.exmcheck3)], {.gain = g, .init_delay = 3.0})};
    }
    return nullptr;
}

// Runs down the events in order and returns at the first match. Event and variant are compared
// exactly, capitals included ("Unlock"). The answer is empty for an unknown event, an unknown
// variant of an event that goes through pick, or an index that is missing or out of range where
// one is needed, so callers test for it, as MarbleSounds::launched does. Building a definition
// starts nothing; that is left to the caller and the engine.
AudioDefinition KorvelSounds::menu_sound(std::string_view event, std::string_view variant, std::optional<int> index) {
    const SoundDesignState& s = *s_;
    const double menu = s.menu_volume, fx = s.gamefx_volume, trans = s.transition_volume, music = s.music_volume;

    // o.gain is set from db and group in every case, so a gain passed in the options is
    // overwritten; the options serve for delays, faders and the like.
    auto sound = [&](const char* name, double db, double group, SoundOptions o = {}) -> AudioDefinition {
        o.gain = gain(db, group);
        return make_sound(name, std::move(o));
    };
    auto pitched = [&](Sound x, double group) -> AudioDefinition {
        return make_sound(x.name, {.pitch = change_pitch(x.st), .gain = gain(x.db, group)});
    };
    auto stream = [&](const char* name, double db, double group, StreamOptions o = {}) -> AudioDefinition {
        o.gain = gain(db, group);
        return make_stream(name, std::move(o));
    };
    // A variant event: the definition of the matching variant, nothing for any other.
    auto pick = [&](std::initializer_list<std::pair<std::string_view, std::function<AudioDefinition()>>> variants) -> AudioDefinition {
        // The makers are functions so that only the matching one runs, which matters where a maker
        // draws a random number, as in the medal event. An empty maker marks a variant that is
        // listed but silent; the test avoids calling an empty std::function, which would throw.
        for (const auto& [name, make] : variants)
            if (name == variant) return make ? make() : nullptr;
        return nullptr;
    };
    using V = std::function<AudioDefinition()>;

    // ---- Simple events --------------------------------------------------------------
    if (event == "sfx-splashscreen") return stream("velmirant_splashscreen-f3b", -3.5, music);
    if (event == "sfx-cheat") return stream("unlock-cheat-gong", -2.0, trans);
    if (event == "sfx-finale-end") return stream("limbo-to-mmenu", -5.0, trans);
    if (event == "sfx-finale-start") return stream("mandala-to-limbo2", -5.0, trans);
    if (event == "sfx-game-puzzle-replay" || event == "sfx-game-puzzle->menu-puzzle") return stream("x-puzzlegame-to-pmenu", -4.0, trans);
    if (event == "sfx-menu-puzzle->game-puzzle" || event == "sfx-menu-initiation->main" || event == "sfx-menu-puzzle->main" ||
        event == "sfx-menu-back->main" || event == "generic-back-to-main" || event == "sfx-menu-main->puzzle")
        return stream("x-sm-to-mm3", -4.7, trans);
    if (event == "sfx-menu-player->menu")
        return variant == "strategy" || variant == "action" ? stream("x-sm-to-mm3", -4.7, trans) : nullptr;
    if (event == "sfx-gameplay-new-shape") return stream("new-shape", -3.0, trans);
    if (event == "sfx-gameplay-introduction") return stream("limbo-to-game2b", -4.5, trans);
    if (event == "sfx-menu-puzzle-show-new-config") return sound("puzzle-pic-grow", -6.0, trans);
    if (event == "sfx-gameplay->main-menu") return stream("limbo-to-mmenu", -3.0, trans, {.fader = anti_fader_});
    if (event == "sfx-gameplay->menu-action") return stream("mandala-enter-souls-2", -1.5, trans);
    // Same stream and level as the event above, but with anti_fader_; joining the two tests would
    // change the fading of one of them.
    if (event == "sfx-menu-main->menu-action" || event == "sfx-gameplay->menu-strategy" || event == "sfx-menu-main->menu-strategy")
        return stream("mandala-enter-souls-2", -1.5, trans, {.fader = anti_fader_});
    if (event == "sfx-menu-action->gameplay") return stream("mandala-to-limbo2", -6.0, trans);
    if (event == "sfx-menu-strategy->gameplay") return stream("mandala-to-limbo2", -6.0, trans, {.fader = anti_fader_});
    if (event == "sfx-menu-mandala-land") return stream("mandala-bada-boom-2", -0.7, trans, {.fader = anti_fader_});
    // The loop has no end of its own and carries the music lock itself, so it needs no
    // music_lock_holder with a fixed timeout. Whoever starts it has to stop it.
    if (event == "game-over")
        return stream("game-over-loop", -1.0, fx,
                     {.looping = true,
                      .fader = make_fader({.in_delay = 0.56, .out_delay = 0.5}),
                      .lock = music_lock({.music_fade_out_dt = 0.6, .music_fade_level = -25.0, .music_fade_in_dt = 2.5})});
    if (event == "cursor-star") return cursor_star();

    // ---- Events with variants -------------------------------------------------------
    if (event == "sfx-low-timer") {
        // name is captured by value because warn has already returned when pick calls the maker; a
        // reference to its parameter would dangle.
        auto warn = [&](const char* name) { return V([=] { return sound(name, 0.0, menu, {.init_delay = 0.5}); }); };
        return pick({{"yellow", warn("warning-time-4-yellow")},
                     {"yellow-orange", warn("warning-time-4-yellow-orange")},
                     {"orange", warn("warning-time-4-orange")}});
    }
    if (event == "sfx-low-energy")
        return pick({{"yellow", [&] { return sound("warning-energy-yellow-4", -6.0, menu); }},
                     {"orange", [&] { return sound("warning-energy-orange-4", -6.5, menu); }},
                     {"red", [&] { return sound("warning-energy-red-4", -4.0, menu); }}});
    if (event == "sfx-unlock")
        return pick({{"Unlock", [&] { return sound("unlock-magickal", -3.0, fx); }},
                     {"LevelUp", [&] { return sound("level-up-2b-fast", -3.0, fx); }}});
    if (event == "puzzle-solved") return pick({{"in", [&] { return stream("win-v2", -2.0, fx); }}, {"out", nullptr}});
    // The loop plays until it is stopped. "out" adds no sound of its own, so the ending is left to
    // the loop's 1.3 fade-out.
    if (event == "puzzle-unsolved")
        return pick({{"in",
                      [&] { return stream("unsolved-loop-lp", -2.0, menu, {.looping = true, .fader = make_fader({.in_delay = 0.7, .out_delay = 1.3})}); }},
                     {"out", nullptr}});
    if (event == "level")
        return pick({{"start",
                      [&] {
                          return AudioDefinition{stream("start-level-v2", 0.5, fx),
                                                 music_lock_holder(6.5, {.music_fade_out_dt = 1.1, .music_fade_level = -25.0, .music_fade_in_dt = 3.6})};
                      }},
                     {"final", [&] { return stream("win-v2", -2.0, fx); }},
                     {"end", [&] { return stream("spiroschling-5", -3.0, fx); }}});
    // MarbleSounds::launched asks for "fade" by name when a marble leaves its sender, so renaming
    // the variant here would silence that call without an error.
    if (event == "strategy-marbles")
        return pick({{"prepare", [&] { return sound("ramp-in", 0.0, fx); }},
                     {"fade", [&] { return sound("marbles-dissolve-launcher", -2.0, fx); }}});
    if (event == "medal") {
        static const std::vector<std::string> winds{"medalwind-1", "medalwind-2", "medalwind-3"};
        return pick({{"arrive", [&] { return make_sound(random_from_list(random(), winds), {.gain = gain(-3.0, menu)}); }}});
    }
    if (event == "pause-bar")
        return pick({{"in", [&] { return sound("mmenu_select2", -3.0, menu); }}, {"out", [&] { return sound("mmenu_select2", -3.0, menu); }}});
    if (event == "diag-rules")
        return pick({{"in", [&] { return pitched({"popup-final", -6.0, 0.0}, menu); }},
                     {"out", [&] { return sound("popup-out2", -6.0, menu); }}});
    // Both variants use one sample: 7 semitones up (about 1.5) for a key and 4 up (about 1.26) for
    // backspace, so deleting sounds lower.
    if (event == "typing")
        return pick({{"key", [&] { return pitched({"mmenu_select2", -3.0, 7.0}, menu); }},
                     {"backspace", [&] { return pitched({"mmenu_select2", -3.0, 4.0}, menu); }}});
    if (event == "emblem-btn")
        return pick({{"hover-in", [&] { return sound("limbo-trophy-in", -8.0, menu); }},
                     {"hover-change", [&] { return sound("limbo-trophy-change", -10.0, menu); }},
                     {"hover-out", [&] { return sound("limbo-trophy-out", -8.0, menu); }}});
    if (event == "player-level-btn" || event == "player-btn") return pick({{"hover-in", [&] { return sound("button-phero-1", -3.6, menu); }}});
    if (event == "list-btn")
        return pick({{"hover-in", [&] { return pitched({"smenu_browse_up", -6.0, 7.0}, menu); }},
                     {"hover-out", [&] { return pitched({"smenu_browse_down", -8.0, 7.0}, menu); }}});
    if (event == "limbo-start-btn")
        return pick({{"hover-in", [&] { return sound("button-big-4", 0.0, menu); }},
                     {"hover-out", [&] { return sound("popup-out2", -9.0, menu); }},
                     {"select", nullptr}});
    if (event == "option-done-btn")
        return pick({{"hover-in", [&] { return sound("button-medium-3", -5.5, menu); }},
                     {"select", [&] { return AudioDefinition{sound("mmenu_select2", -12.0, menu), sound("popup-out2", -6.0, menu)}; }}});
    // The z is the sixth of ten letters, so the level peaks at 5/9 of the sound; it starts and
    // ends at 0 and reaches the -2 dB level at the top. Ten semitones raise the pitch by a factor
    // of about 1.78.
    if (event == "options-btn")
        return pick({{"hover-in", [&] { return make_sound("popup-out2", {.pitch = change_pitch(10.0), .gain = sound_tweak(gain(-2.0, menu), "aacjoztgaa")}); }},
                     {"select", [&] { return pitched({"mmenu_select2", -5.0, 7.0}, menu); }}});
    // The level is full over the first quarter, then falls to 0 at the end. A quarter of a
    // semitone is a factor of only about 1.015.
    if (event == "award-btn")
        return pick({{"hover-in", [&] { return make_sound("mmenu-small-browse-2b", {.pitch = change_pitch(0.25), .gain = sound_tweak(gain(-4.0, menu), "zzfca")}); }}});
    if (event == "select-btn" || event == "pause-btn")
        return pick({{"hover-in", [&] { return sound("button-medium-3", -6.0, menu); }},
                     {"select", [&] { return sound("mmenu_select2", -5.0, menu); }}});
    if (event == "sm-btn")
        return pick({{"hover-in", [&] { return sound("button-medium-3", -4.5, menu); }},
                     {"select", [&] { return sound("mmenu_select2", -3.0, menu); }}});
    if (event == "mm-small-btn")
        return pick({{"hover-in", [&] { return sound("button-small-1b", -6.5, menu); }},
                     {"select", [&] { return sound("mmenu_select2", -3.0, menu); }}});
    if (event == "mm-big-btn")
        return pick({{"hover-in", [&] { return AudioDefinition{sound("button-big-4", -1.5, menu)}; }},
                     {"hover-out", [&] { return make_sound("popup-out2", {.gain = sound_tweak(gain(-5.0, menu), "az")}); }},
                     {"select", nullptr}});
    if (event == "puzzle-arrow-btn")
        return pick({{"select", [&] { return AudioDefinition{pitched({"mmenu_select2", -3.0, 13.0}, menu), sound("puzzle-slide", -5.0, menu)}; }}});
    if (event == "puzzle-btn")
        return pick({{"hover-in", [&] { return sound("puzzle-browse", -6.0, menu, {.fader = make_fader({.out_delay = 0.5})}); }},
                     {"hover-out", [&] { return make_sound("null"); }},
                     {"select", [&] { return sound("mmenu_select2", -3.0, menu); }}});

    // ---- Events with an index -------------------------------------------------------
    if (event == "trophy-sequence") {
        static const Sound trophies[] = {{"trophy-level-1-rev6", 0.0}, {"trophy-level-2-rev5", 0.0}, {"trophy-level-3-rev2", -0.5}};
        if (!index || *index < 0 || *index > 2) return nullptr;
        return stream(trophies[*index].name, trophies[*index].db, fx);
    }
    // Shares its samples with the medal event, but plays the one asked for, from 0 to 2, and
    // scales it with gamefx_volume instead of menu_volume.
    if (event == "word-highlighting") {
        static const char* const winds[] = {"medalwind-1", "medalwind-2", "medalwind-3"};
        if (!index || *index < 0 || *index > 2) return nullptr;
        return sound(winds[*index], -3.0, fx);
    }
    if (event == "show-awards") return index ? show_awards(*index) : nullptr;
    if (event == "sfx-menu-click-symbol") {
        // Each pair is the fraction of the sample that is heard and its pitch in semitones. Index
        // 11 plays at about 0.595 times the recorded pitch and is silent from 0.38 on. The
        // durations match the hover table below except at index 2, 0.83 here and 1.0 there.
        static const std::array<std::pair<double, double>, 12> steps{
            {{0.8, 5}, {0.83, 7}, {0.83, 8}, {0.6, 0}, {0.55, -2}, {0.83, 7}, {0.8, 5}, {0.45, -4}, {0.8, 5}, {0.77, 3}, {0.44, -5}, {0.38, -9}}};
        if ((variant != "action" && variant != "strategy") || !index || *index < 0 || *index > 11) return nullptr;
        auto [duration, st] = steps[std::size_t(*index)];
        return make_sound("mandala-browse-c4-lp_alt",
                          {.pitch = change_pitch(st), .gain = sound_tweak_shorten(gain(-1.5, menu), "za", duration)});
    }
    if (event == "sfx-menu-hoverIn-symbol") {
        struct Letter {
            const char* name;
            double duration;
            double st;
        };
        // The pitches run parallel to the click table: click step minus hover step is 5 in the
        // mandaletter-f4 rows, 0 for mandaletter-c4 and -7 for mandaletter-f3. Changing a step in
        // one table alone breaks that match.
        static const std::array<Letter, 12> letters{{{"mandaletter-f3f4", 0.8, 0},
                                                     {"mandaletter-f4", 0.83, 2},
                                                     {"mandaletter-f4", 1.0, 3},
                                                     {"mandaletter-c4", 0.6, 0},
                                                     {"mandaletter-c4", 0.55, -2},
                                                     {"mandaletter-f4", 0.83, 2},
                                                     {"mandaletter-f4", 0.8, 0},
                                                     {"mandaletter-f3", 0.45, 3},
                                                     {"mandaletter-f4", 0.8, 0},
                                                     {"mandaletter-f4", 0.77, -2},
                                                     {"mandaletter-f3", 0.44, 2},
                                                     {"mandaletter-f3", 0.38, -2}}};
        if ((variant != "action" && variant != "strategy") || !index || *index < 0 || *index > 11) return nullptr;
        const Letter& l = letters[std::size_t(*index)];
        // The z is the third of 13 letters, so the level peaks at a sixth of the duration: for 0.6
        // that is 0.1 of the sample. The curve ends on a, at 0, just where sound_tweak_shorten
        // goes silent, so the cut makes no jump.
        return make_sound(l.name, {.pitch = change_pitch(l.st),
                                   .gain = sound_tweak_shorten(gain(-2.3, menu), "apzupkhfedcba", l.duration),
                                   .fader = make_fader({.in_delay = 0.9, .out_delay = 1.2})});
    }

    // ---- Round robin ------------------------------------------------------------------
    if (event == "sfx-finale-enigma-fx" || event == "sfx-finale-show-single") return round_robin(event);
    // Joins the transition, the intro and the loop in one definition; the loop alone goes on until
    // it is stopped.
    if (event == "sfx-finale-enigma-start")
        return AudioDefinition{stream("mandala-to-limbo2", -3.0, trans), stream("enigmawin-intro-fx", -1.5, trans),
                               stream("enigmawin-loop-lp", -2.8, trans, {.looping = true, .fader = make_fader({.in_delay = 0.5, .out_delay = 0.8})})};
    if (event == "sfx-finale-enigma-quit")
        return AudioDefinition{sound("mmenu_select2", -3.0, menu), stream("enigmawin-outro-fx", -1.5, trans)};
    return nullptr;
}

}  // namespace korvel
