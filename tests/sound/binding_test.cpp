// The sound design wired to the real file service and session statistics.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/asset_pack.hpp"
#include "game/session/wave_info.hpp"
#include "sound/file_service.hpp"
#include "sound/game_audio.hpp"
#include "sound/session_binding.hpp"
#include "sound_fixture.hpp"

using namespace korvel;
using namespace korvel::sound_test;

namespace {

// Loose sound files in a folder of their own, read through the file service.
class LooseSounds : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("korvel-sound-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "data/sounds");
        // The file system is switched on and the resource lookup finds nothing, so what the tests
        // read can only come from the loose files in this folder.
        pack = std::make_unique<AssetPack>(table, AssetPackOptions{.folder = folder, .use_filesystem = [] { return true; },
                                                                   .resource = [] { return std::optional<AssetBytes>(); }});
        // The service holds a plain pointer to the pack, so the pack has to be made first and
        // outlive it.
        files = std::make_unique<Files>(pack.get(), 1);
        files->init();
    }
    void TearDown() override {
        // The service must go before its folder is deleted, since its workers may still be reading
        // there.
        files.reset();
        std::filesystem::remove_all(folder);
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // Binary mode keeps the encoded bytes as they are on platforms that translate line ends.
        std::ofstream out(folder / ("data/sounds/" + name + ".ogg"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::path folder;
    PakTable table;
    std::unique_ptr<AssetPack> pack;
    std::unique_ptr<Files> files;
};

TEST_F(LooseSounds, TheGameAudioPlaysThroughTheFileServiceAndItsFrameSteps) {
    write("blip", stand_in(0.3));
    write("music-menu-8-lp", testkit::encode_ogg(testkit::noise(3.0, 22050, 2), 2, 22050));
    // The audio runs on this made-up clock, which moves only in the loop below: 240 steps of 1/60
    // s, at most 4 seconds of game time.
    double now = 0;
    GameAudio audio({.files = files.get(),
                     .clock = [&] { return now; },
                     .frame_rate = [] { return 60.0; },
                     .open_device = []() -> std::unique_ptr<AlDevice> { return LoopbackDevice::open(); }});
    ASSERT_TRUE(audio.engine().is_initialized());
    EXPECT_EQ(KorvelSounds::installed(), &audio.sounds());
    // The test needs the loopback device itself, because such a device mixes only when it is told
    // to render.
    auto* device = dynamic_cast<LoopbackDevice*>(audio.engine().device());
    audio.sounds().music("menu");
    auto blip = audio.engine().source(make_sound("blip"));
    bool blip_played = false, music_played = false;
    for (int i = 0; i < 240; ++i) {
        now += 1.0 / 60;
        // One frame in order: finished reads are handed over, the sounds and then the engine are
        // updated, and 44100 / 60 = 735 sample frames are mixed, which moves the playing sources
        // on.
        files->tick();
        audio.sound_update(1.0 / 60);
        audio.audio_update();
        device->render(44100 / 60);
        // The handle is tested before OpenAL is asked about it. The flag stays set, as the short
        // blip may be over before the music has loaded.
        if (blip[0]->handle() && alGetSourcei(blip[0]->handle(), AL_SOURCE_STATE) == AL_PLAYING) blip_played = true;
        auto m = audio.engine().current_main_music();
        if (!m.empty() && m[0]->handle() && alGetSourcei(m[0]->handle(), AL_SOURCE_STATE) == AL_PLAYING) music_played = true;
        if (blip_played && music_played) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the workers read meanwhile
    }
    EXPECT_TRUE(blip_played);
    EXPECT_TRUE(music_played);

    // A paused turn: silence, and the sources pause.
    audio.audio_silence();
    audio.audio_update();
    EXPECT_EQ(alGetSourcei(audio.engine().current_main_music()[0]->handle(), AL_SOURCE_STATE), AL_PAUSED);
    audio.audio_terminate();
    EXPECT_FALSE(audio.engine().is_initialized());
}

TEST_F(LooseSounds, BlockingLoadsThroughTheFileServiceAreReadyAtOnce) {
    write("tone", stand_in(0.2));
    AudioEngine engine;
    FileServiceSoundFiles reader(*files);
    ASSERT_TRUE(engine.init({.open_device = []() -> std::unique_ptr<AlDevice> { return LoopbackDevice::open(); },
                             .compute_filename = [](const std::string& n) { return "data/sounds/" + n + ".ogg"; },
                             .files = &reader,
                             .clock = [] { return 0.0; }}));
    // With blocking loads the state is final when load_sound() returns, so no tick() is needed. A
    // missing file gives a failed buffer, not an exception.
    engine.blocking_loads = true;
    EXPECT_EQ(engine.load_sound("data/sounds/tone.ogg")->state(), SoundBuffer::State::ready);
    EXPECT_EQ(engine.load_sound("data/sounds/absent.ogg")->state(), SoundBuffer::State::failed);
}

// The engine's whole sounds go through read_whole: read and decoded by a worker, handed
// over on the main thread (where OpenAL gets them); a blocking read does both in the caller.
TEST_F(LooseSounds, AWholeSoundIsWorkedOnByAWorkerAndHandedOverOnTheMainThread) {
    const auto bytes = stand_in(0.2);
    write("tone", bytes);
    FileServiceSoundFiles reader(*files);
    const auto main_thread = std::this_thread::get_id();
    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking);
        // A default thread id belongs to no thread, so done_on doubles as the sign that the
        // hand-over has not happened yet.
        std::thread::id worked_on, done_on;
        std::size_t size = 0;
        reader.read_whole("data/sounds/tone.ogg",
                          {.work = [&](std::span<const std::uint8_t> b) { worked_on = std::this_thread::get_id(), size = b.size(); },
                           .done = [&] { done_on = std::this_thread::get_id(); }},
                          blocking);
        // The deadline turns a lost callback into a failed test rather than an endless loop. After
        // a blocking read done_on is already set and the loop is not entered.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done_on == std::thread::id() && std::chrono::steady_clock::now() < give_up) {
            files->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(done_on, main_thread);
        // One comparison covers both rounds: the work is off the main thread exactly when the read
        // does not block.
        EXPECT_EQ(worked_on != main_thread, !blocking);
        EXPECT_EQ(size, bytes.size());
    }
    bool failed = false;
    // For a missing file the work must not run at all, and since the read blocks, the failure is
    // known on return without a tick.
    reader.read_whole("data/sounds/absent.ogg", {.work = [](std::span<const std::uint8_t>) { ADD_FAILURE(); }, .failed = [&] { failed = true; }},
                      true);
    EXPECT_TRUE(failed);
}

class SessionBinding : public SoundDesign {
protected:
    KorvelWaveInfo info;
};

TEST_F(SessionBinding, TheStatisticsDriveTheGameplaySounds) {
    // The loops need sound data before registration starts them, as a source without its file soon
    // ends.
    for (const char* loop : {"jcube-lo-lp", "jcube-med-lp", "jcube-hi-lp"}) rig.add_sound(loop, stand_in(1.0));
    auto ss = register_sounds(sounds, info);
    EXPECT_EQ(ss->spin_loops().size(), 3u);
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 1.0);

    TickReport tick;
    tick.dt = tick.actual_dt = 0.25;
    // The camera sits at z = 10 and the contacts below at z = 5, on the side facing it; on the far
    // side they would be silent.
    tick.camera_pivot = make_pivot(Vec3{0, 0, 10});
    info.update(tick);
    EXPECT_NEAR(ss->sound_clock(), 0.25, 1e-12);

    // Registration has already made sources for the spin loops, so the two reports are counted
    // from here, one source each.
    std::size_t before = engine().sources_made();
    info.marble_collision({.position = {0, 0, 5}, .strength = 40.0});
    info.marble_popping({.kind = 1, .position = {0, 0, 5}});
    EXPECT_EQ(engine().sources_made(), before + 2);

    // The end of the session releases the lock that registration set to 1.
    info.get_event<>("done")->send();
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 0.0);
}

}  // namespace
