// The sound lists of the design. Names are pack sounds ("data/sounds/" name ".ogg").
#include "sound/sound_design.hpp"

namespace korvel {

// The vector is built on the first call and lives until the program ends, so a caller may keep the
// reference instead of copying the names. C++ makes sure that the building happens once, even when
// two threads ask at the same moment. The other three lists work the same way.
const std::vector<std::string>& standby_preload_names() {
    // Capitals are part of a name: "medal-diva-final-2B" must keep its B, since a file system that
    // tells capitals apart would not find the file under a small letter.
    static const std::vector<std::string> names{
        "x-sm-to-mm3", "x-puzzlegame-to-pmenu", "spiroschling-5", "start-level-v2", "nuclear_revolutions",
        "ambi-lp", "Amb_SpiritWindLoop3", "mandala-to-limbo2", "limbo-to-game2b", "limbo-to-mmenu",
        "mandala-enter-souls-2", "trophy-level-1-rev6", "trophy-level-2-rev5", "trophy-level-3-rev2",
        "velmirant_splashscreen-f3b", "unsolved-loop-lp", "medal-diva-final-2B", "medal-diva-final-3B",
        "medal-diva-final-4", "medal-diva-final-5", "medal-diva-final-6", "medal-diva-final-1-1",
        "medal-diva-final-1-2", "medal-diva-final-1-3",
        // Played as streams as well: jingles and loops of two to sixteen seconds of stereo.
        "win-v2", "game-over-loop", "letter-music-2", "mandala-bada-boom-2", "unlock-cheat-gong", "new-shape"};
    return names;
}

// No name here occurs in standby_preload_names or preload_b_names, so a sound belongs to one of
// these three lists at most. When moving a name, take it out of its old list, or code that walks
// both lists will meet it twice.
const std::vector<std::string>& preload_a_names() {
    // Hyphens and underscores are mixed within one family, as in "e-burn-acid-2" and
    // "e_burn_steam". Copy a name exactly; do not even out the spelling.
    static const std::vector<std::string> names{
        "e-trvl-new-1", "e-trvl-new-2", "e-trvl-new-3", "e-trvl-new-4", "e-trvl-new-5", "e-trvl-new-6",
        "e-trvl-new-7", "e-trvl-new-8", "e-trvl-new-9", "e-trvl-new-10", "e-travel-ice2", "e_ignite_lvl_1b",
        "e_ignite_lvl_2b", "e_ignite_lvl_3b", "e_burn_fire_1", "e_burn_fire_2B", "e_burn_fire_1_steam",
        "e_burn_fire_2_steam", "marble-dissolve-2", "marbles-dissolve-launcher", "marble-lock-angels",
        "wind-ring2", "e-burn-acid-2", "e_burn_steam", "popup-out2", "mmenu_browse_up",
        "mmenu-small-browse-2b", "puzzle-browse", "counter-lp-stereo", "mandaletter-c4", "mandaletter-f3",
        "mandaletter-f4", "mandaletter-f3f4", "mandala-browse-c4-lp_alt", "smenu_browse_up",
        "smenu_browse_down", "mmenu_select2", "marblefall-F2", "marblefall-Bb2", "marblefall-C3",
        "marblefall-Eb3", "marblefall-F3", "marblefall-Bb3", "marblefall-C4", "marblefall-Eb4",
        "marblefall-F4", "marblefall-Bb4", "marblefall-C5", "marblefall-F5", "mout2-l1", "mout2-l2",
        "mout2-l3", "mout2-l4", "mout2-l5", "mout2-l1-r2", "m-contact4-1", "m-contact4-2", "m-contact4-3",
        "m-contact4-4", "m-contact4-5", "m-contact4-6", "m-contact4-7", "m-contact4-8", "m-contact4-9",
        "marble-cube-land8b", "launcher-x", "puzzle-slide", "puzzle-pic-grow", "mmenu-browseup-voc2",
        "marble-freeze-lpb", "marble-freezeb", "marble-comet-launchb", "marble-comet-lp", "ice-wind-st2-lp",
        "marble-ice-pick-1", "marble-ice-pick-2", "marble-ice-pick-3", "marble-jet-2"};
    return names;
}

// Numbered families are written out member by member, such as "icemerge-lp-1" to "icemerge-lp-4".
// A further variation of a sound is not picked up by its number and needs its own entry.
const std::vector<std::string>& preload_b_names() {
    static const std::vector<std::string> names{
        "cursor-bell-C-04-repitch", "popup-final", "limbo-trophy-in", "limbo-trophy-change",
        "limbo-trophy-out", "spark-loop-3-lp", "spark-pretrig-2",
        "marbles-prelaunch-spark", "jcube-lo-lp", "jcube-med-lp", "jcube-hi-lp", "ramp-in",
        "medalwind-1", "medalwind-2", "medalwind-3", "letter-witch-1", "letter-witch-2",
        "letter-witch-3", "letter-witch-4", "letter-witch-5", "letter-witch-6", "unlock-magickal",
        "button-big-4", "button-small-1b", "button-medium-3", "button-phero-1",
        "warning-energy-yellow-4", "warning-energy-orange-4", "warning-energy-red-4",
        "warning-time-4-yellow", "warning-time-4-yellow-orange", "warning-time-4-orange", "level-up-2b-fast",
        "cometmerge-1", "cometmerge-2", "cometmerge-3", "cometmerge-4", "icemerge-lp-1",
        "icemerge-lp-2", "icemerge-lp-3", "icemerge-lp-4"};
    return names;
}

// Each name here also stands in preload_a_names or preload_b_names: "puzzle-slide" in the first,
// "button-big-4" in the second. A renamed sound therefore has to be changed in both places.
const std::vector<std::string>& first_play_sound_names() {
    // This is a selection and not the sum of the two preload lists: "button-small-1b", for one, is
    // in preload_b_names but not here.
    static const std::vector<std::string> names{
        "mmenu_browse_up", "mmenu-small-browse-2b", "puzzle-browse", "mandaletter-c4", "mandaletter-f3",
        "mandaletter-f4", "mandaletter-f3f4", "mandala-browse-c4-lp_alt", "smenu_browse_up", "smenu_browse_down",
        "mmenu_select2", "puzzle-slide", "puzzle-pic-grow", "mmenu-browseup-voc2", "limbo-trophy-in",
        "limbo-trophy-change", "limbo-trophy-out", "medalwind-1", "medalwind-2", "medalwind-3", "button-big-4",
        "button-medium-3", "button-phero-1", "unlock-magickal",
        // Listed, but played by no screen and no wave.
        "wind-ring2", "e-burn-acid-2", "e_burn_steam", "mout2-l1", "mout2-l4", "mout2-l5", "marble-freeze-lpb",
        "marble-freezeb", "marble-comet-launchb", "ice-wind-st2-lp", "marble-jet-2"};
    return names;
}

}  // namespace korvel
