// The catalogue of the 940 files of the asset pack: what each file is (JPEG, PNG or Ogg
// Vorbis), its pixel size, its channels and, for sprite sheets, its atlas grid. The
// generator draws every file to these promises and the tests hold it to them, so the
// graphics and audio code may rely on them: a JPEG has 3 channels, a PNG 4 (RGBA), a sound
// is 44.1 kHz Vorbis with the channel count given here.
//
// Low-resolution copies (data/images-lowres/) have half the width and height of the
// full-resolution image of the same name and the same atlas grid.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::assets {

enum class AssetKind : std::uint8_t { jpeg, png, ogg };

// One image of the shared list, at full resolution. `name` has no folder and no extension.
struct ImageSpec {
    std::string_view name;
    AssetKind kind;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t div_x = 1;  // atlas columns
    std::uint8_t div_y = 1;  // atlas rows
};

using enum AssetKind;

// The 189 images present in both data/images/ and data/images-lowres/.
inline constexpr std::array<ImageSpec, 189> shared_images{{
    {"CreditsBG", jpeg, 1024, 512},
    {"Font-japanese-optimized-1024", png, 1024, 1024, 24, 24},
    {"Font-katakana", png, 512, 512, 11, 11},
    {"FontsAllSmall-1024", png, 1024, 1024, 16, 16},
    {"FontsMandala", png, 512, 512, 8, 8},
    {"FontsMandalaGrey", png, 512, 512, 8, 8},
    {"FontsRewards", jpeg, 1024, 1024, 8, 8},
    {"FontsSymbols", jpeg, 512, 256, 8, 4},
    {"FracBatStar", jpeg, 512, 512},
    {"FracBlueEllipses", jpeg, 512, 512},
    {"FracBlueSpyroB", jpeg, 512, 512},
    {"FracBlueSun", jpeg, 512, 512},
    {"FracBlueWeb", jpeg, 512, 512},
    {"FracBubbleSPhere", jpeg, 512, 512},
    {"FracBubbleSPhere", png, 512, 512},
    {"FracEtheralFlower", jpeg, 512, 512},
    {"FracForest", jpeg, 512, 512},
    {"FracGlassCubes", jpeg, 512, 512},
    {"FracGreenCross", jpeg, 512, 512},
    {"FracGreenMysticGlobe", jpeg, 512, 512},
    {"FracGreenPlasmaFlower", jpeg, 512, 512},
    {"FracGreenRubis", jpeg, 512, 512},
    {"FracHexCircles", jpeg, 512, 512},
    {"FracHexCircles", png, 512, 512},
    {"FracMysticArrowIceGlow", jpeg, 512, 512},
    {"FracMysticMarble", jpeg, 512, 512},
    {"FracNebula", jpeg, 512, 512},
    {"FracOcto", jpeg, 512, 512},
    {"FracPineStar", jpeg, 512, 512},
    {"FracPinkNebula", jpeg, 512, 512},
    {"FracPurpleDust", jpeg, 512, 512},
    {"FracPurpleDust", png, 512, 512},
    {"FracRedBlueNebula", jpeg, 512, 512},
    {"FracRedTunnel", jpeg, 512, 512},
    {"FracRedTunnel", png, 512, 512},
    {"FracRopyStar", jpeg, 512, 512},
    {"FracRopyStar", png, 512, 512},
    {"FracShrimp", jpeg, 512, 512},
    {"FracSpikedSphere", jpeg, 512, 512},
    {"FracSpiky", jpeg, 512, 512},
    {"FracStar5Loop", jpeg, 512, 512},
    {"FracStarStructure", jpeg, 512, 512},
    {"FracStarStructure", png, 512, 512},
    {"FracStarTwist", jpeg, 512, 512},
    {"FracStarscapeGreen", png, 512, 512},
    {"FracStrident", jpeg, 512, 512},
    {"FracToken", jpeg, 512, 512},
    {"KorveleditorIcons", png, 512, 1024, 16, 32},
    {"arrowVector", png, 128, 128},
    {"background", png, 512, 512},
    {"envFracVoile", jpeg, 512, 512},
    {"envFracVoileBlur", jpeg, 512, 512},
    {"envFracVoileWrap", jpeg, 512, 512},
    {"envLightningA", jpeg, 512, 512},
    {"envSmokeA", png, 256, 256},
    {"falloff-xray-black", jpeg, 256, 256},
    {"falloff-xray", jpeg, 256, 256},
    {"mirlak_small_logo", png, 256, 128},
    {"gameMarblesGF-CB", png, 512, 512, 4, 4},
    {"gameMarblesGF", png, 512, 512, 4, 4},
    {"gameMarblesGG-CB", png, 512, 512, 4, 4},
    {"gameMarblesGG", png, 512, 512, 4, 4},
    {"gameMarblesGX", png, 512, 512, 4, 4},
    {"velmirant-logo", png, 512, 256},
    {"velmirant_small_logo", png, 256, 128},
    {"guiBlack", jpeg, 32, 32},
    {"guiBlack", png, 32, 32},
    {"guiBlackTransparent", png, 32, 32},
    {"guiBlueFrame", jpeg, 512, 256},
    {"guiCommandBar", jpeg, 1024, 64},
    {"guiCommandButtonBlack", png, 256, 128},
    {"guiEnigmaUI", jpeg, 512, 512},
    {"guiGreenFrame", jpeg, 512, 256},
    {"guiHintFrame", png, 512, 256},
    {"guiHintFrameEnigma", png, 512, 256},
    {"guiHintFrameJourney", jpeg, 512, 256},
    {"guiHintIcons", jpeg, 512, 512, 4, 4},
    {"guiHintIcons", png, 512, 512, 4, 4},
    {"guiInfoFrameEnigma", jpeg, 1024, 512},
    {"guiInfoFrameGenesis", jpeg, 1024, 512},
    {"guiInfoFrameJourney", jpeg, 1024, 512},
    {"guiInfoFramePlayer", jpeg, 1024, 512},
    {"guiMainMenuFractalBG", png, 1024, 512},
    {"guiNoteBox", png, 256, 128},
    {"guiPlayerInfo", jpeg, 512, 256},
    {"guiKorvelGW", jpeg, 1024, 512},
    {"guiKorvelGW", png, 1024, 512},
    {"guiSelectionArrows", png, 256, 256, 2, 2},
    {"guiSelectionFrameG", png, 512, 64},
    {"guiStatsInfo", jpeg, 512, 512},
    {"guiStatsInfoBG", png, 512, 512},
    {"guiTipBox", png, 512, 256},
    {"guiUnlockFrame", png, 512, 256},
    {"guiWhite", png, 32, 32},
    {"hudCircle", jpeg, 256, 256},
    {"hudCrestAndromeda", jpeg, 256, 256},
    {"hudCrestAquarius", jpeg, 256, 256},
    {"hudCrestAquila", jpeg, 256, 256},
    {"hudCrestArgoNavis", jpeg, 256, 256},
    {"hudCrestAries", jpeg, 256, 256},
    {"hudCrestArtemis", jpeg, 256, 256},
    {"hudCrestCancer", jpeg, 256, 256},
    {"hudCrestCanisMajor", jpeg, 256, 256},
    {"hudCrestCapricornus", jpeg, 256, 256},
    {"hudCrestCerberus", jpeg, 256, 256},
    {"hudCrestCetus", jpeg, 256, 256},
    {"hudCrestChamaeleon", jpeg, 256, 256},
    {"hudCrestChimaera", jpeg, 256, 256},
    {"hudCrestColossus", jpeg, 256, 256},
    {"hudCrestCygnus", jpeg, 256, 256},
    {"hudCrestDelphinus", jpeg, 256, 256},
    {"hudCrestDraco", jpeg, 256, 256},
    {"hudCrestDraco2", jpeg, 256, 256},
    {"hudCrestEquuleus", jpeg, 256, 256},
    {"hudCrestGemini", jpeg, 256, 256},
    {"hudCrestGoldenFleece", jpeg, 256, 256},
    {"hudCrestGriffin", jpeg, 256, 256},
    {"hudCrestGrus", jpeg, 256, 256},
    {"hudCrestHercules", jpeg, 256, 256},
    {"hudCrestHydra", jpeg, 256, 256},
    {"hudCrestHydrus", jpeg, 256, 256},
    {"hudCrestKraken", jpeg, 256, 256},
    {"hudCrestLacerta", jpeg, 256, 256},
    {"hudCrestLeo", jpeg, 256, 256},
    {"hudCrestLibra", jpeg, 256, 256},
    {"hudCrestLuna", jpeg, 256, 256},
    {"hudCrestLupus", jpeg, 256, 256},
    {"hudCrestLynx", jpeg, 256, 256},
    {"hudCrestMars", jpeg, 256, 256},
    {"hudCrestMedusa", jpeg, 256, 256},
    {"hudCrestMercury", jpeg, 256, 256},
    {"hudCrestMermaid", jpeg, 256, 256},
    {"hudCrestMinotaur", jpeg, 256, 256},
    {"hudCrestMonocerus", jpeg, 256, 256},
    {"hudCrestNeptune", jpeg, 256, 256},
    {"hudCrestOctopus", jpeg, 256, 256},
    {"hudCrestPan", jpeg, 256, 256},
    {"hudCrestPanthera", jpeg, 256, 256},
    {"hudCrestPegasus", jpeg, 256, 256},
    {"hudCrestPerseus", jpeg, 256, 256},
    {"hudCrestPhoenix", jpeg, 256, 256},
    {"hudCrestPisces", jpeg, 256, 256},
    {"hudCrestPluto", jpeg, 256, 256},
    {"hudCrestSagittarius", jpeg, 256, 256},
    {"hudCrestScorpius", jpeg, 256, 256},
    {"hudCrestSol", jpeg, 256, 256},
    {"hudCrestSpartan", jpeg, 256, 256},
    {"hudCrestSphynx", jpeg, 256, 256},
    {"hudCrestTaurus", jpeg, 256, 256},
    {"hudCrestTurtle", jpeg, 256, 256},
    {"hudCrestUrsaMajor", jpeg, 256, 256},
    {"hudCrestVenus", jpeg, 256, 256},
    {"hudCrestVirgo", jpeg, 256, 256},
    {"hudCrestZeus", jpeg, 256, 256},
    {"hudEnergyBall", jpeg, 256, 256},
    {"hudEnergyFrame", jpeg, 256, 256},
    {"hudEnergyFrameB", jpeg, 256, 256},
    {"hudEnergyNext", jpeg, 256, 128},
    {"hudEnergySection", jpeg, 256, 256},
    {"hudEnigmaRamp", jpeg, 512, 512},
    {"hudGreatCircleA", jpeg, 1024, 1024},
    {"hudGreatCircleB", jpeg, 1024, 1024},
    {"hudGreatCircleC", jpeg, 1024, 1024},
    {"hudGreatCircleD", jpeg, 1024, 1024},
    {"hudGreatCircleE", jpeg, 1024, 1024},
    {"hudGreatCircleF", jpeg, 1024, 1024},
    {"hudGreatCircleG", jpeg, 1024, 1024},
    {"hudGreatCircleH", jpeg, 1024, 1024},
    {"hudGreatCircleI", jpeg, 1024, 1024},
    {"hudGreatCircleRim", jpeg, 512, 512},
    {"hudMandala", jpeg, 1024, 1024},
    {"hudMandalaG", jpeg, 1024, 1024},
    {"hudMandalaGlass", png, 1024, 1024},
    {"hudMandalaGlassG", png, 1024, 1024},
    {"hudMandalaSectionR", jpeg, 256, 128},
    {"hudScoreFrame", jpeg, 512, 128},
    {"logo-velmirant-planet", jpeg, 512, 512},
    {"logo-velmirant-planetB", jpeg, 512, 512},
    {"logo-velmirant", jpeg, 1024, 512},
    {"logo-velmirantB", jpeg, 1024, 512},
    {"oldScript", jpeg, 512, 512},
    {"particleEnergy", jpeg, 128, 128},
    {"particleFire", jpeg, 256, 256},
    {"particleSpark", jpeg, 128, 128},
    {"particleTrail", jpeg, 256, 64},
    {"particlesBasic", png, 256, 256, 2, 2},
    {"particlesElectricArc", jpeg, 256, 64},
    {"particlesElectricDot", jpeg, 128, 128},
    {"particlesWormhole", jpeg, 512, 512},
}};

// The eight glyph sheets that exist only at full resolution (data/images/); their cell
// layout is in assets/font_layout.hpp.
inline constexpr std::array<ImageSpec, 8> language_font_sheets{{
    {"Font-english-optimized", png, 1024, 1024},
    {"Font-french-optimized", png, 1024, 1024},
    {"Font-german-optimized", png, 1024, 1024},
    {"Font-italian-optimized", png, 1024, 1024},
    {"Font-japanese-optimized", png, 1536, 1536, 24, 24},
    {"Font-russian-optimized", png, 1024, 1024},
    {"Font-spanish-optimized", png, 1024, 1024},
    {"Font-tag-language-optimized", png, 1024, 512, 1, 8},
}};

// Puzzle thumbnails, data/images/vignettes/ and data/images-lowres/vignettes/:
// Enigma_Airborn_01 ... Enigma_Airborn_100 (one per puzzle) and Enigma_L0 ... Enigma_L9
// (one per puzzle level), all PNG.
inline constexpr std::uint16_t vignette_size = 256;
inline constexpr int vignette_puzzles = 100;
inline constexpr int vignette_levels = 10;

// Sky boxes, data/images-lowres/skybox/ only: six JPEG faces per sky. The faces are 512
// texels square, the size the environment code's one-texel inset assumes.
inline constexpr std::uint16_t skybox_face_size = 512;
inline constexpr std::array<std::string_view, 27> skies{{
    "BlueWeb", "EtheralFlower", "GenesisFinal", "GreenCross", "GreenMysticGlobe",
    "GreenPlasmaFlower", "JourneyFinal", "PineStar", "RopyStar", "Shrimp",
    "SpikedSphere", "Spiky", "Strident", "Token", "abstract-blue",
    "batsky", "borg", "ellipses", "fire-ring", "green-bubble",
    "ice-cubes", "menu-genesis", "menu-journey", "smoky-blue", "spyro",
    "star-loop", "wormhole-purple",
}};
inline constexpr std::array<std::string_view, 6> skybox_faces{{
    "up", "down", "left", "right", "front", "back"}};

// One sound of data/sounds/. Sounds that the game places in space (marble contacts,
// take-offs, burning loops) are mono, since only mono sources are positioned; music,
// ambiences and screen transitions are stereo. The list holds every name the sound design
// preloads or plays, so that none of them stays silent.
struct SoundSpec {
    std::string_view name;
    std::uint8_t channels;
};

inline constexpr int sound_sample_rate = 44100;

inline constexpr std::array<SoundSpec, 172> sounds{{
    {"Amb_SpiritWindLoop3", 2}, {"ambi-lp", 2}, {"button-big-4", 1}, {"button-medium-3", 1},
    {"button-phero-1", 1}, {"button-small-1b", 1}, {"cometmerge-1", 1}, {"cometmerge-2", 1},
    {"cometmerge-3", 1}, {"cometmerge-4", 1}, {"counter-lp-stereo", 2},
    {"cursor-bell-C-04-repitch", 1}, {"e-burn-acid-2", 1}, {"e-travel-ice2", 1},
    {"e-trvl-new-1", 1}, {"e-trvl-new-10", 1}, {"e-trvl-new-2", 1}, {"e-trvl-new-3", 1},
    {"e-trvl-new-4", 1}, {"e-trvl-new-5", 1}, {"e-trvl-new-6", 1}, {"e-trvl-new-7", 1},
    {"e-trvl-new-8", 1}, {"e-trvl-new-9", 1}, {"e_burn_fire_1", 1},
    {"e_burn_fire_1_steam", 1}, {"e_burn_fire_2B", 1}, {"e_burn_fire_2_steam", 1},
    {"e_burn_steam", 1}, {"e_ignite_lvl_1b", 1}, {"e_ignite_lvl_2b", 1},
    {"e_ignite_lvl_3b", 1}, {"enigmawin-cycle-1", 2}, {"enigmawin-cycle-2", 2},
    {"enigmawin-cycle-3", 2}, {"enigmawin-intro-fx", 2}, {"enigmawin-loop-lp", 2},
    {"enigmawin-outro-fx", 2}, {"explorevox2-Ab1", 1}, {"explorevox2-Bb0", 1},
    {"explorevox2-Bb1", 1}, {"explorevox2-C1", 1}, {"explorevox2-C2", 1},
    {"explorevox2-Eb1", 1}, {"explorevox2-Eb2", 1}, {"explorevox2-F0", 1},
    {"explorevox2-F1", 1}, {"explorevox2-F2", 1}, {"explorevox2-G1", 1},
    {"game-over-loop", 2}, {"velmirant_splashscreen-f3b", 2}, {"ice-wind-st2-lp", 1},
    {"icemerge-lp-1", 1}, {"icemerge-lp-2", 1}, {"icemerge-lp-3", 1}, {"icemerge-lp-4", 1},
    {"jcube-hi-lp", 1}, {"jcube-lo-lp", 1}, {"jcube-med-lp", 1}, {"launch-marble", 1},
    {"launcher-x", 1}, {"letter-music-2", 2}, {"letter-witch-1", 1}, {"letter-witch-2", 1},
    {"letter-witch-3", 1}, {"letter-witch-4", 1}, {"letter-witch-5", 1},
    {"letter-witch-6", 1}, {"level-up-2b-fast", 2}, {"limbo-to-game2b", 2},
    {"limbo-to-mmenu", 2}, {"limbo-trophy-change", 1}, {"limbo-trophy-in", 1},
    {"limbo-trophy-out", 1}, {"m-contact4-1", 1}, {"m-contact4-2", 1}, {"m-contact4-3", 1},
    {"m-contact4-4", 1}, {"m-contact4-5", 1}, {"m-contact4-6", 1}, {"m-contact4-7", 1},
    {"m-contact4-8", 1}, {"m-contact4-9", 1}, {"mandala-bada-boom-2", 2},
    {"mandala-browse-c4-lp_alt", 1}, {"mandala-enter-souls-2", 2}, {"mandala-to-limbo2", 2},
    {"mandaletter-c4", 1}, {"mandaletter-f3", 1}, {"mandaletter-f3f4", 1},
    {"mandaletter-f4", 1}, {"marble-comet-launchb", 1}, {"marble-comet-lp", 1},
    {"marble-cube-land8b", 1}, {"marble-dissolve-2", 1}, {"marble-freeze-lpb", 1},
    {"marble-freezeb", 1}, {"marble-ice-pick-1", 1}, {"marble-ice-pick-2", 1},
    {"marble-ice-pick-3", 1}, {"marble-jet-2", 1}, {"marble-lock-angels", 1},
    {"marblefall-Bb2", 1}, {"marblefall-Bb3", 1}, {"marblefall-Bb4", 1}, {"marblefall-C3", 1},
    {"marblefall-C4", 1}, {"marblefall-C5", 1}, {"marblefall-Eb3", 1}, {"marblefall-Eb4", 1},
    {"marblefall-F2", 1}, {"marblefall-F3", 1}, {"marblefall-F4", 1}, {"marblefall-F5", 1},
    {"marbles-dissolve-launcher", 1}, {"marbles-prelaunch-spark", 1},
    {"medal-diva-final-1-1", 2}, {"medal-diva-final-1-2", 2}, {"medal-diva-final-1-3", 2},
    {"medal-diva-final-2B", 2}, {"medal-diva-final-3B", 2}, {"medal-diva-final-4", 2},
    {"medal-diva-final-5", 2}, {"medal-diva-final-6", 2}, {"medalwind-1", 1},
    {"medalwind-2", 1}, {"medalwind-3", 1}, {"mmenu-browseup-voc2", 1},
    {"mmenu-small-browse-2b", 1}, {"mmenu_browse_up", 1}, {"mmenu_select2", 1},
    {"mout2-l1", 1}, {"mout2-l1-r2", 1}, {"mout2-l2", 1}, {"mout2-l3", 1}, {"mout2-l4", 1},
    {"mout2-l5", 1}, {"music-action-remix-2", 2}, {"music-journey-fnl-001-lp", 2},
    {"music-menu-8-lp", 2}, {"music_puzzle", 2}, {"new-shape", 2}, {"nuclear_revolutions", 2},
    {"null", 1}, {"popup-final", 1}, {"popup-out2", 1}, {"puzzle-browse", 1},
    {"puzzle-pic-grow", 1}, {"puzzle-slide", 1}, {"ramp-in", 1}, {"smenu_browse_down", 1},
    {"smenu_browse_up", 1}, {"spark-loop-3-lp", 1}, {"spark-pretrig-2", 1},
    {"spiroschling-5", 2}, {"start-level-v2", 2}, {"trophy-level-1-rev6", 2},
    {"trophy-level-2-rev5", 2}, {"trophy-level-3-rev2", 2}, {"unlock-cheat-gong", 2},
    {"unlock-magickal", 2}, {"unsolved-loop-lp", 2}, {"warning-energy-orange-4", 1},
    {"warning-energy-red-4", 1}, {"warning-energy-yellow-4", 1}, {"warning-time-4-orange", 1},
    {"warning-time-4-yellow-orange", 1}, {"warning-time-4-yellow", 1}, {"win-v2", 2},
    {"wind-ring2", 1}, {"x-puzzlegame-to-pmenu", 2}, {"x-sm-to-mm3", 2},
}};

// Award sockets of the nine great-circle images hudGreatCircleA ... hudGreatCircleI, in
// pixels of the 1024 x 1024 full-resolution picture: the generator draws a socket ring at
// each and the HUD places award medals on them.
struct PixelPoint {
    int x;
    int y;
};
inline constexpr std::array<std::array<PixelPoint, 6>, 9> great_circle_sockets{{
    {{{329, 275}, {697, 277}, {696, 748}, {329, 749}, {193, 512}, {828, 512}}},
    {{{311, 266}, {711, 266}, {711, 764}, {311, 764}, {159, 512}, {861, 512}}},
    {{{292, 274}, {433, 200}, {592, 200}, {731, 274}, {341, 804}, {684, 804}}},
    {{{333, 217}, {692, 217}, {512, 839}, {512, 157}, {155, 512}, {869, 512}}},
    {{{194, 413}, {193, 609}, {830, 413}, {829, 609}, {513, 169}, {513, 855}}},
    {{{282, 793}, {512, 876}, {739, 793}, {304, 248}, {510, 176}, {716, 246}}},
    {{{318, 251}, {706, 251}, {510, 851}, {512, 183}, {179, 512}, {844, 512}}},
    {{{512, 176}, {848, 512}, {512, 845}, {178, 512}, {760, 260}, {762, 762}}},
    {{{512, 184}, {696, 788}, {511, 844}, {327, 788}, {163, 512}, {860, 512}}},
}};
// Radius, as a fraction of the half-width, of the ring on which the HUD lays the letters of
// a chain (34.8 units on a circle image drawn 152 units wide).
inline constexpr double great_circle_letter_radius = 34.8 / 76.0;

// The icon cells of guiHintIcons (4 x 4), in cell order.
inline constexpr std::array<std::string_view, 16> hint_icons{{
    "Mouse", "MouseLeftClick", "MouseRightClick", "Bonus",
    "MouseMove", "MouseLeftDrag", "MouseRightDrag", "Hint",
    "RulePopUp", "RulePopUpExplosion", "RuleFire", "RuleFireExplosion",
    "RuleFrozenMarble", "RuleWhiteMarble", "RuleBlackMarble", "Target"}};

// Cells of the marble sheets gameMarblesGG, gameMarblesGF (frozen) and their -CB
// (colour-blind) versions, 4 x 4: cell k < 10 is marble kind k in its own colour; the
// others are drawn white so that the game can tint them.
inline constexpr int marble_cell_tintable = 10;  // a neutral marble
inline constexpr int marble_cell_glow = 11;      // a soft halo behind a marble
inline constexpr int marble_cell_ring = 12;      // the frame of a burning marble
inline constexpr int marble_cell_spark = 13;     // the spark between touching marbles
inline constexpr int marble_cell_shadow = 14;    // a dark contact shadow (alpha only)
inline constexpr int marble_cell_mire = 15;      // the aiming mark on the surface
// gameMarblesGX holds the glare drawn over a marble: cell k matches cell k of the marble
// sheets (the same highlight for every kind, a stronger one for white and black).

// Cells of particlesBasic (2 x 2): 0 the flare, 1 a soft round dot, 2 a four-point star,
// 3 a smoke puff.

// The colours (0-255) in which the marble art is drawn, in kind order: the game's own
// marble colours, except that the black kind (which the game tints white) is drawn dark.
inline constexpr std::array<std::array<std::uint8_t, 3>, 10> marble_colours{{
    {0, 158, 243}, {206, 0, 254}, {255, 182, 37}, {3, 236, 100}, {255, 0, 0},
    {0, 0, 255}, {255, 128, 0}, {255, 255, 255}, {40, 40, 46}, {128, 128, 128}}};

// One file of the pack as the catalogue promises it.
struct AssetInfo {
    std::string path;  // pack path, as "data/images/hudCircle.jpg"
    AssetKind kind;
    std::uint16_t width = 0;   // images only
    std::uint16_t height = 0;  // images only
    std::uint8_t channels = 0; // 3 or 4 for images, 1 or 2 for sounds
    std::uint8_t div_x = 1;
    std::uint8_t div_y = 1;
    bool lowres = false;
};

inline constexpr std::size_t asset_count = 940;

// Every file of the pack, in a fixed order: full-resolution images, low-resolution images,
// vignettes (full, then low), sky box faces, sounds. Built once; never changes.
const std::vector<AssetInfo>& asset_catalogue();

// The entry of the given pack path, or nullptr when the pack has no such file.
const AssetInfo* find_asset(std::string_view path);

// The file extension of a kind, with its dot.
constexpr std::string_view extension_of(AssetKind kind) {
    switch (kind) {
        case jpeg: return ".jpg";
        case png: return ".png";
        case ogg: return ".ogg";
    }
    return "";
}

constexpr std::uint8_t image_channels(AssetKind kind) { return kind == jpeg ? 3 : 4; }

}  // namespace korvel::assets
