// The table of interface, transition and event sounds.
#include <set>

#include "sound/levels.hpp"
#include "sound_fixture.hpp"

using namespace korvel;
using namespace korvel::sound_test;

namespace {

// Asks menu_sound for definitions by event, variant and index, and checks their leaves: names
// against the pack, then gains, pitches, delays and faders. One list of sounding calls feeds both
// the test that each call has a sound and the test that the groups can silence it, so a call added
// to the list gets both checks. The calls that must answer nothing have a list of their own. Most
// tests only build definitions; the award test at the end also plays one and follows the music
// lock frame by frame.
struct Call {
    std::string event;
    std::string variant;
    // Empty means the call passes no index, which is different from 0, the first trophy or symbol.
    std::optional<int> index;
};

// Every event, variant and index the table defines.
std::vector<Call> every_call() {
    std::vector<Call> calls;
    for (const char* e : {"sfx-splashscreen", "sfx-cheat", "sfx-finale-end", "sfx-finale-start", "sfx-game-puzzle-replay",
                          "sfx-game-puzzle->menu-puzzle", "sfx-menu-puzzle->game-puzzle", "sfx-menu-initiation->main",
                          "sfx-menu-puzzle->main", "sfx-menu-back->main", "generic-back-to-main", "sfx-menu-main->puzzle",
                          "sfx-gameplay-new-shape", "sfx-gameplay-introduction", "sfx-menu-puzzle-show-new-config",
                          "sfx-gameplay->main-menu", "sfx-gameplay->menu-action", "sfx-menu-main->menu-action",
                          "sfx-gameplay->menu-strategy", "sfx-menu-main->menu-strategy", "sfx-menu-action->gameplay",
                          "sfx-menu-strategy->gameplay", "sfx-menu-mandala-land", "game-over", "cursor-star",
                          "sfx-finale-enigma-fx", "sfx-finale-show-single", "sfx-finale-enigma-start", "sfx-finale-enigma-quit"})
        calls.push_back({e, "", std::nullopt});
    // Only variants with a sound belong here. The "out" of puzzle-solved and the "select" of
    // mm-big-btn are left out because they answer nothing, which the test of silent calls checks.
    const std::vector<std::pair<const char*, std::vector<const char*>>> variants{
        {"sfx-menu-player->menu", {"strategy", "action"}},
        {"sfx-low-timer", {"yellow", "yellow-orange", "orange"}},
        {"sfx-low-energy", {"yellow", "orange", "red"}},
        {"sfx-unlock", {"Unlock", "LevelUp"}},
        {"puzzle-solved", {"in"}},
        {"puzzle-unsolved", {"in"}},
        {"level", {"start", "final", "end"}},
        {"strategy-marbles", {"prepare", "fade"}},
        {"medal", {"arrive"}},
        {"pause-bar", {"in", "out"}},
        {"diag-rules", {"in", "out"}},
        {"typing", {"key", "backspace"}},
        {"emblem-btn", {"hover-in", "hover-change", "hover-out"}},
        {"player-level-btn", {"hover-in"}},
        {"player-btn", {"hover-in"}},
        {"list-btn", {"hover-in", "hover-out"}},
        {"limbo-start-btn", {"hover-in", "hover-out"}},
        {"option-done-btn", {"hover-in", "select"}},
        {"options-btn", {"hover-in", "select"}},
        {"award-btn", {"hover-in"}},
        {"select-btn", {"hover-in", "select"}},
        {"pause-btn", {"hover-in", "select"}},
        {"sm-btn", {"hover-in", "select"}},
        {"mm-small-btn", {"hover-in", "select"}},
        {"mm-big-btn", {"hover-in", "hover-out"}},
        {"puzzle-arrow-btn", {"select"}},
        {"puzzle-btn", {"hover-in", "hover-out", "select"}},
    };
    for (const auto& [e, vs] : variants)
        for (const char* v : vs) calls.push_back({e, v, std::nullopt});
    // Indices 0 to 2 are the whole range of trophy-sequence: 3 answers nothing.
    for (int i = 0; i < 3; ++i) {
        calls.push_back({"trophy-sequence", "", i});
        calls.push_back({"word-highlighting", "", i});
    }
    // Awards count from 1, unlike the other indexed events, so 0 and 7 are the first values
    // outside.
    for (int i = 1; i <= 6; ++i) calls.push_back({"show-awards", "", i});
    // Two variants, twelve symbols and two events make 48 calls.
    for (const char* v : {"action", "strategy"})
        for (int i = 0; i < 12; ++i) {
            calls.push_back({"sfx-menu-click-symbol", v, i});
            calls.push_back({"sfx-menu-hoverIn-symbol", v, i});
        }
    return calls;
}

TEST_F(SoundDesign, EveryDefinedEventPlaysSoundsOfThePack) {
    for (int round = 0; round < 8; ++round)  // the random choices too
        for (const Call& c : every_call()) {
            auto l = leaves(sounds.menu_sound(c.event, c.variant, c.index));
            // Without this check an event with no leaves would pass, as the loop below would have
            // nothing to test.
            EXPECT_FALSE(l.empty()) << c.event << " " << c.variant;
            for (const Leaf& leaf : l) EXPECT_GT(pack_channels(leaf.name), 0) << c.event << " " << c.variant << ": " << leaf.name;
        }
}

TEST_F(SoundDesign, UnknownEventsAndTheVariantsWithoutASoundAnswerNothing) {
    // The numbers sit just outside each range: 3 after trophies 0 to 2, 12 after symbols 0 to 11.
    // A {} in the third place is an empty index, not 0.
    const Call none[] = {{"no-such-event", "", {}},      {"puzzle-solved", "out", {}}, {"puzzle-unsolved", "out", {}},
                         {"limbo-start-btn", "select", {}}, {"mm-big-btn", "select", {}}, {"show-awards", "", 0},
                         {"show-awards", "", 7},          {"sfx-low-timer", "purple", {}}, {"trophy-sequence", "", 3},
                         {"sfx-menu-click-symbol", "puzzle", 1}, {"sfx-menu-hoverIn-symbol", "action", 12},
                         {"sfx-menu-player->menu", "puzzle", {}},
                         // Events the callers ask for where the table is silent.
                         {"letter", "appear", {}}, {"letter", "land", {}}, {"letter", "dissolve", {}},
                         {"info-bar", "in", {}}, {"info-bar", "out", {}}, {"info-bar", "message", {}},
                         {"medal", "to-mandala", {}}, {"gardian-entrance", "Spartan", {}}, {"sfx-menu-mandala-drop", "", {}},
                         {"universe", "action", 0}};
    for (const Call& c : none) EXPECT_TRUE(sounds.menu_sound(c.event, c.variant, c.index).is_none()) << c.event << " " << c.variant;
}

TEST_F(SoundDesign, WithTheGroupsAtZeroEveryGroupGainIsZero) {
    // Both options go to zero before the first call, so the definitions are built from group
    // volumes that are already zero.
    music->set(Value(0.0));
    soundfx->set(Value(0.0));
    for (const Call& c : every_call())
        for (const Leaf& leaf : leaves(sounds.menu_sound(c.event, c.variant, c.index))) {
            // Name and lock are both needed: the same sound played without a lock must still fall
            // silent with its group.
            if (leaf.name == "button-small-1b" && leaf.lock) continue;  // the music-lock holder: a plain 0.01
            if (leaf.name == "null") continue;                          // silence without a gain
            // A gain is a curve over the played fraction, so one point is not enough: an envelope
            // that ends at 0.8 is zero at 0.9 whatever its group's volume.
            for (double p : {0.0, 0.3, 0.9}) EXPECT_EQ(leaf.gain.at(p), 0.0) << c.event << " " << c.variant << " " << leaf.name;
        }
}

TEST_F(SoundDesign, TableEntriesCarryTheirLevelsPitchesAndFaders) {
    auto timer = leaves(sounds.menu_sound("sfx-low-timer", "orange"));
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].name, "warning-time-4-orange");
    EXPECT_EQ(timer[0].init_delay, 0.5);
    EXPECT_NEAR(timer[0].gain.at(0), sounds.state().menu_volume, 1e-12);

    auto key = leaves(sounds.menu_sound("typing", "key"));
    // Seven semitones up is 2^(7/12), a pitch of about 1.498.
    EXPECT_NEAR(key[0].pitch.at(0), change_pitch(7.0), 1e-12);
    // change_volume(-3.0) is about 0.501, so the key sounds at half the menu group's volume.
    EXPECT_NEAR(key[0].gain.at(0), change_volume(-3.0) * sounds.state().menu_volume, 1e-12);

    auto land = leaves(sounds.menu_sound("sfx-menu-mandala-land"));
    EXPECT_EQ(land[0].fader, sounds.anti_fader());

    // The hover envelope over 0.8 of the sound, then silence.
    auto click = leaves(sounds.menu_sound("sfx-menu-click-symbol", "action", 0));
    // The envelope begins at its full height, so the gain at 0 shows the entry's own level: -1.5
    // gives about 0.708 of the menu volume.
    EXPECT_NEAR(click[0].gain.at(0.0), change_volume(-1.5) * sounds.state().menu_volume, 1e-6);
    EXPECT_EQ(click[0].gain.at(0.85), 0.0);
    EXPECT_NEAR(click[0].pitch.at(0), change_pitch(5.0), 1e-12);

    // The two menus share the hover sound of each symbol; only the names are compared, not levels
    // or pitches.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(leaves(sounds.menu_sound("sfx-menu-hoverIn-symbol", "action", i))[0].name,
                  leaves(sounds.menu_sound("sfx-menu-hoverIn-symbol", "strategy", i))[0].name);

    auto start = leaves(sounds.menu_sound("level", "start"));
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0].name, "start-level-v2");
    EXPECT_TRUE(start[0].stream);
    // The second leaf holds the music lock, and its timeout equals the 6.5 seconds of the
    // start-level-v2 jingle beside it.
    EXPECT_EQ(start[1].fader->timeout, 6.5);
    EXPECT_TRUE(start[1].lock);
}

TEST_F(SoundDesign, TheFinaleNeverRepeatsACycleTwiceInARow) {
    int previous = -1;
    // Sixty draws give 59 neighbouring pairs, enough for a choice without memory to repeat itself
    // almost surely.
    for (int i = 0; i < 60; ++i) {
        auto l = leaves(sounds.menu_sound("sfx-finale-enigma-fx"));
        ASSERT_EQ(l.size(), 1u);
        // The last character of the name numbers the cycle: a name ending in 1 gives 0, so the
        // initial -1 matches no cycle numbered from 1.
        int cycle = l[0].name.back() - '1';
        EXPECT_NE(cycle, previous);
        previous = cycle;
    }
    auto voices = leaves(sounds.menu_sound("sfx-finale-show-single"));
    ASSERT_EQ(voices.size(), 3u);
    // Leaves are not in order of time: the first starts 0.2 seconds after the third.
    EXPECT_EQ(voices[0].init_delay, 3.2);
    EXPECT_EQ(voices[2].init_delay, 3.0);
}

TEST_F(SoundDesign, AnAwardJingleLowersTheMusicForItsLength) {
    // These are the lengths of the medal jingles in the pack, so a jingle of another length needs
    // its hold changed too.
    const double lengths[] = {3.8, 5.3, 7.2, 9.6, 11.6, 16.4};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(leaves(sounds.menu_sound("show-awards", "", i))[1].fader->timeout, lengths[i - 1]);

    rig.add_sound("button-small-1b", stand_in(1.0));
    engine().source(sounds.menu_sound("show-awards", "", 2));
    EXPECT_EQ(sounds.state().music_lock_counter, 1);  // taken when the source is made
    // Award 2 holds for 5.3 seconds: at 5.0 the lock is still taken and the music is down.
    run(5.0);
    EXPECT_EQ(sounds.state().music_lock_counter, 1);
    EXPECT_LT(sounds.state().music_fade_ratio, 0.01);
    // This reaches 5.6 seconds, past the timeout. Only the counter is checked, since the music
    // climbs back over later frames.
    run(0.6);
    EXPECT_EQ(sounds.state().music_lock_counter, 0);
}

}  // namespace
