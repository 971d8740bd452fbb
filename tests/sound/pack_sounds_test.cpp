// The pack's sounds as the code relies on them: channels, lengths, loops that join without a
// click, levels without clipping; and a few rendered through the loopback device.
#include <cmath>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "audio/ogg.hpp"
#include "sound/levels.hpp"
#include "sound_fixture.hpp"

using namespace korvel;
using namespace korvel::sound_test;

namespace {

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;  // interleaved
    std::size_t file_size = 0;
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
    double seconds() const { return rate ? double(frames()) / double(rate) : 0.0; }
};

std::vector<std::uint8_t> pack_bytes(const std::string& name) {
    register_embedded_pack();
    auto bytes = extract("data/sounds/" + name + ".ogg");
    if (!bytes) return {};
    auto span = bytes->bytes();
    return {span.begin(), span.end()};
}

Decoded decode(const std::string& name) {
    Decoded d;
    auto file = pack_bytes(name);
    d.file_size = file.size();
    OggStreamDecoder decoder;
    decoder.decode_whole();
    decoder.stream(file);
    auto pcm = decoder.decoded();
    d.channels = pcm.channels;
    d.rate = pcm.rate;
    const auto* s = reinterpret_cast<const std::int16_t*>(pcm.bytes.data());
    for (std::size_t i = 0; i < pcm.bytes.size() / 2; ++i) d.samples.push_back(float(s[i]) / 32768.0f);
    return d;
}

// How far the end of a loop jumps to its start, against the largest step inside it: a loop
// that clicks jumps further at the seam than anywhere else.
std::pair<double, double> seam_and_largest_step(const Decoded& d) {
    double seam = 0, largest = 0;
    const std::size_t n = d.frames(), c = std::size_t(d.channels);
    for (std::size_t ch = 0; ch < c; ++ch) {
        seam = std::max(seam, double(std::fabs(d.samples[ch] - d.samples[(n - 1) * c + ch])));
        for (std::size_t i = 1; i < n; ++i) largest = std::max(largest, double(std::fabs(d.samples[i * c + ch] - d.samples[(i - 1) * c + ch])));
    }
    return {seam, largest};
}

TEST(PackSounds, EverySoundHasItsChannelsAndRateAndNeitherClipsNorIsSilent) {
    for (const auto& spec : assets::sounds) {
        Decoded d = decode(std::string(spec.name));
        ASSERT_GT(d.file_size, 0u) << spec.name;
        EXPECT_EQ(d.channels, spec.channels) << spec.name;
        EXPECT_EQ(d.rate, assets::sound_sample_rate) << spec.name;
        float top = testkit::peak(d.samples);
        EXPECT_LT(top, 0.99f) << spec.name;
        if (spec.name == "null") {
            EXPECT_NEAR(d.seconds(), 0.1, 1e-3);
            EXPECT_EQ(top, 0.0f);
        } else {
            EXPECT_GT(top, 0.1f) << spec.name;
        }
    }
}

TEST(PackSounds, SoundsPlayedAtAPositionAreMono) {
    // OpenAL places only mono sources in space.
    std::vector<std::string> placed{"marble-cube-land8b", "mout2-l1-r2", "mout2-l2", "mout2-l3", "marble-lock-angels", "marble-dissolve-2",
                                    "marble-comet-lp", "launcher-x", "launch-marble", "e-travel-ice2", "e-trvl-new-10"};
    for (int k = 1; k <= 9; ++k) placed.push_back("m-contact4-" + std::to_string(k)), placed.push_back("e-trvl-new-" + std::to_string(k));
    for (int k = 1; k <= 3; ++k) placed.push_back("marble-ice-pick-" + std::to_string(k)), placed.push_back("e_ignite_lvl_" + std::to_string(k) + "b");
    for (const char* n : {"e_burn_fire_1", "e_burn_fire_2B", "e_burn_fire_1_steam", "e_burn_fire_2_steam"}) placed.push_back(n);
    for (const char* n : {"F2", "Bb2", "C3", "Eb3", "F3", "Bb3", "C4", "Eb4", "F4", "Bb4", "C5", "F5"}) placed.push_back(std::string("marblefall-") + n);
    for (const auto& name : placed) EXPECT_EQ(pack_channels(name), 1) << name;
    for (const char* name : {"music-menu-8-lp", "ambi-lp", "Amb_SpiritWindLoop3", "nuclear_revolutions", "x-sm-to-mm3", "counter-lp-stereo"})
        EXPECT_EQ(pack_channels(name), 2) << name;
}

TEST(PackSounds, EnvelopeSoundsLastOneSecondAndJinglesAsLongAsTheirHold) {
    // Their gain curves are read over the played fraction, written for one second.
    std::vector<std::string> envelopes{"popup-out2", "mmenu-small-browse-2b", "mandala-browse-c4-lp_alt", "mandaletter-c4",
                                       "mandaletter-f3", "mandaletter-f4", "mandaletter-f3f4"};
    for (int k = 1; k <= 6; ++k) envelopes.push_back("letter-witch-" + std::to_string(k));
    for (const char* n : {"F2", "Bb2", "C3", "Eb3", "F3", "Bb3", "C4", "Eb4", "F4", "Bb4", "C5", "F5"}) envelopes.push_back(std::string("marblefall-") + n);
    for (const auto& name : envelopes) EXPECT_NEAR(decode(name).seconds(), 1.0, 1e-3) << name;

    const std::pair<const char*, double> jingles[] = {
        {"medal-diva-final-1-1", 3.8}, {"medal-diva-final-1-2", 3.8}, {"medal-diva-final-1-3", 3.8}, {"medal-diva-final-2B", 5.3},
        {"medal-diva-final-3B", 7.2},  {"medal-diva-final-4", 9.6},   {"medal-diva-final-5", 11.6},  {"medal-diva-final-6", 16.4},
        {"start-level-v2", 6.5}};
    for (const auto& [name, seconds] : jingles) EXPECT_NEAR(decode(name).seconds(), seconds, 1e-3) << name;
}

TEST(PackSounds, LoopsAreWholeSecondsOrMoreAndJoinWithoutAClick) {
    std::vector<std::string> loops{"counter-lp-stereo", "spark-loop-3-lp", "game-over-loop", "unsolved-loop-lp", "enigmawin-loop-lp",
                                   "button-small-1b", "jcube-lo-lp", "jcube-med-lp", "jcube-hi-lp", "marble-comet-lp",
                                   "ambi-lp", "Amb_SpiritWindLoop3", "nuclear_revolutions", "mandala-browse-c4-lp_alt",
                                   "e_burn_fire_1", "e_burn_fire_2B", "e_burn_fire_1_steam", "e_burn_fire_2_steam",
                                   "e-burn-acid-2", "e_burn_steam", "marble-freeze-lpb", "ice-wind-st2-lp",
                                   "music-menu-8-lp", "music-action-remix-2", "music-journey-fnl-001-lp", "music_puzzle"};
    for (int k = 1; k <= 4; ++k) loops.push_back("icemerge-lp-" + std::to_string(k));
    for (int k = 1; k <= 6; ++k) loops.push_back("letter-witch-" + std::to_string(k));
    for (const auto& name : loops) {
        Decoded d = decode(name);
        EXPECT_GE(d.seconds(), 1.0 - 1e-9) << name;
        auto [seam, largest] = seam_and_largest_step(d);
        // The floor is the encoder's own error around a quiet, low tone.
        EXPECT_LE(seam, std::max(1.25 * largest, 0.05)) << name;
    }
}

TEST(PackSounds, MusicIsLongEnoughToStreamInManyPieces) {
    for (const char* name : {"music-menu-8-lp", "music-action-remix-2", "music-journey-fnl-001-lp", "music_puzzle"}) {
        Decoded d = decode(name);
        EXPECT_GE(d.seconds(), 20.0) << name;
        EXPECT_GT(d.file_size, 4u * 40960u) << name;
    }
}

// Played through the engine from the pack, on the loopback device.
TEST_F(SoundDesign, PackSoundsRenderWithoutClippingAtTheirTableLevels) {
    for (const char* name : {"counter-lp-stereo", "medal-diva-final-2B", "win-v2", "m-contact4-3"}) rig.add_sound(name, pack_bytes(name));
    soundfx->set(Value(1.0));  // the loudest the player can ask for
    sounds.scoring(100000);
    auto medal = engine().source(make_stream("medal-diva-final-2B", {.gain = change_volume(-0.3) * sounds.state().gamefx_volume}));
    engine().source(sounds.menu_sound("puzzle-solved", "in"));
    engine().source(make_sound("m-contact4-3", {.gain = sounds.state().gamefx_volume}), {.position = Vec3{0, 0, 2}});
    float loud = 0;
    double ended = -1;
    for (double t = 0; t < 7.0; t += 1.0 / 60) {
        sounds.update(1.0 / 60);
        loud = std::max(loud, testkit::peak(rig.frame()));
        if (ended < 0 && medal[0]->has_ended()) ended = t;
    }
    EXPECT_GT(loud, 0.1f);
    EXPECT_LT(loud, 1.0f);
    EXPECT_NEAR(ended, 5.3, 0.3);  // the jingle plays whole, streamed, then ends
}

// The map's symbol notes rise over 0.9 s under an envelope that has mostly fallen by then:
// only what a note holds through its first half second is heard. Played from the pack as
// the map plays them, each comes within a few dB of the same note held at the pack's level
// (a struck note that died away at once was up to 9 dB under it); the other menu sounds
// are printed beside them for the record.
TEST_F(SoundDesign, TheMapsSymbolNotesHoldTheirLevelWhereTheMapLetsThemBeHeard) {
    // Played alone from its start on a rig: its loudest sample, in dB of full scale.
    auto peak_db = [](testkit::LoopbackRig& on, KorvelSounds& design, const AudioDefinition& d) {
        on.engine().source(d);
        float top = 0;
        for (double t = 0; t < 1.5; t += 1.0 / 60) {
            design.update(1.0 / 60);
            top = std::max(top, testkit::peak(on.frame()));
        }
        for (double t = 0; t < 2.0; t += 1.0 / 60) design.update(1.0 / 60), on.frame();  // the next starts in silence
        return 20.0 * std::log10(std::max(top, 1e-6f));
    };
    const char* const letters[] = {"mandaletter-c4", "mandaletter-f3", "mandaletter-f4", "mandaletter-f3f4"};
    for (const char* name : letters) rig.add_sound(name, pack_bytes(name));
    for (const char* name : {"button-medium-3", "button-small-1b", "mmenu_select2", "smenu_browse_up", "puzzle-browse"})
        rig.add_sound(name, pack_bytes(name));
    const std::pair<const char*, const char*> others[] = {{"sm-btn", "hover-in"}, {"mm-small-btn", "hover-in"}, {"sm-btn", "select"},
                                                          {"list-btn", "hover-in"}, {"puzzle-btn", "hover-in"}};
    for (const auto& [event, variant] : others)
        std::printf("%s %s: %.1f dBFS\n", event, variant, peak_db(rig, sounds, sounds.menu_sound(event, variant)));
    std::vector<double> played;
    for (int i = 0; i < 12; ++i) played.push_back(peak_db(rig, sounds, sounds.menu_sound("sfx-menu-hoverIn-symbol", "strategy", i)));

    // The same notes held for their whole second at the pack's peak level, on a rig of their
    // own (made last: a rig makes its device's context the current one).
    testkit::LoopbackRig held_rig;
    for (const char* name : letters)
        held_rig.add_sound(name, testkit::make_wave(1, 16, 44100, testkit::to_pcm16(testkit::tone(349.2, 1.0, 44100, 1, 0.8))));
    KorvelSounds held{held_rig.engine(), {.music = music, .soundfx = soundfx, .frame_rate = [] { return 60.0; },
                                          .marble_sounds_debug = [] { return false; }}};
    for (int i = 0; i < 12; ++i) {
        const double held_db = peak_db(held_rig, held, held.menu_sound("sfx-menu-hoverIn-symbol", "strategy", i));
        std::printf("symbol note %d: %.1f dBFS (held at the pack's level: %.1f)\n", i, played[std::size_t(i)], held_db);
        EXPECT_GE(played[std::size_t(i)], held_db - 2.5) << "note " << i;
    }
}

}  // namespace
