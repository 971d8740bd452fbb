// Real play: the program started as a player starts it (its saved data in a fresh folder,
// the built-in pack, every texture preloaded, sound on), straight into the first Strategy
// world as its world map opens it, HUD, environment and music included, at 800 x 500.
//   BM_RealPlayPeakMemory     after 20 s of the wave from its start: the process's peak
//                             and current resident memory (MB), as the system counts them
//   BM_RealPlayFramesOnGl     frames of the same wave as it goes on: frames per second and
//                             frames per processor-second (every thread of the process,
//                             the GL driver's included: what a software renderer shades)
// Run under Xvfb (DISPLAY) or with SDL_VIDEODRIVER=offscreen; ALSOFT_DRIVERS=null gives
// sound without a card: both give the same figures, the window layer finishing each frame
// of the offscreen driver as a window's swap does. The memory figure is the one to hold
// against a peer program's on the same machine. The frame figures move with the machine's
// load, so compare them only within one run (tools/side-by-side/side-by-side.sh does it
// against a peer).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/korvel_app.hpp"
#include "menus/session/scenarios.hpp"
#include "menus/session/wave_session.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "modes/saved_file.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A line of /proc/self/status in MB ("VmHWM", "VmRSS"); 0 when it cannot be read.
double status_mb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
    return 0.0;
}

// The program, once a process: the window opens once.
struct RealPlay {
    KorvelApp app;
    bool ok = false;
    double wave_started = 0.0;  // steady seconds
    // Only a program that stopped answering takes this long from start-up to its wave.
    static constexpr double start_limit_seconds = 240.0;

    RealPlay() {
        const auto home = std::filesystem::temp_directory_path() / ("korvel-bench-app-" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        reload_the_korvel_local_data(saved_data_path());
        register_embedded_pack();
        install_catalogue();
        init_text_language_at_start();
        // A slow machine would stop the wave to offer a lower resolution.
        the_korvel_local_data().options().get_signal("AutoResolution", Value(Symbol{"ask"}))->set(Value(Symbol{"ignore"}));
        ok = app.start({.startup = {.force_window = true}, .universe = std::string("Journey_L0")});
        if (!ok) return;
        // A new player's first wave opens with the mode's rules and waits for them to be
        // closed: this player has read them.
        scenario_hooks().rules_window = [](Widget&, const GameMode&, Thunk done) {
            if (done) done();
        };
        app.loop().start();
        // The wave counts from its first running frame; a program that never gets there
        // measures nothing worth a figure. The menus and the wave's titles are staged on the
        // clock, so the wait is in seconds: a count of turns is over in a few seconds where
        // frames are cheap (a fast idle machine) and lasts minutes on a busy one.
        const double began = now();
        long turns = 0;
        while (!(app.session() && app.session()->is_running()) && now() - began < start_limit_seconds && app.loop().turn())
            ++turns;
        ok = app.session() != nullptr && app.session()->is_running();
        wave_started = now();
        std::fprintf(stderr, "bench_app: %s after %.1f s and %ld turns\n", ok ? "the wave runs" : "no running wave",
                     wave_started - began, turns);
    }
    static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
    // Frames until the wave has run that many seconds (wall clock) since it started.
    void play_until(double seconds) {
        while (now() - wave_started < seconds && app.loop().turn()) {
        }
    }
};

RealPlay& real_play() {
    static RealPlay p;
    return p;
}

void BM_RealPlayPeakMemory(benchmark::State& state) {
    RealPlay& p = real_play();
    if (!p.ok) {
        state.SkipWithError("the program did not reach its first wave");
        return;
    }
    for (auto _ : state) p.play_until(20.0);
    state.counters["peak_MB"] = status_mb("VmHWM");
    state.counters["resident_MB"] = status_mb("VmRSS");
}
BENCHMARK(BM_RealPlayPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_RealPlayFramesOnGl(benchmark::State& state) {
    RealPlay& p = real_play();
    if (!p.ok) {
        state.SkipWithError("the program did not reach its first wave");
        return;
    }
    long frames = 0;
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        const double c0 = process_cpu_seconds(), w0 = RealPlay::now();
        for (int i = 0; i < 60; ++i) p.app.loop().turn();
        cpu += process_cpu_seconds() - c0;
        wall += RealPlay::now() - w0;
        frames += 60;
    }
    state.counters["frames_per_s"] = wall > 0 ? frames / wall : 0.0;
    state.counters["frames_per_cpu_s"] = cpu > 0 ? frames / cpu : 0.0;
}
BENCHMARK(BM_RealPlayFramesOnGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvel
