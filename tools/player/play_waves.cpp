// Plays the first waves of every Action and Strategy world headless with the scripted
// player and prints one line a wave: world, wave, won or lost, end cause, score, time.
//   korvel-play-waves [--waves N] [--minutes M] [MODE...]
// With MODE names it plays just those waves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "scripted_player.hpp"

using namespace korvel;

namespace {

void line(const std::string& world, const std::string& wave, const HeadlessWaveResult& r) {
    std::printf("%-12s %-34s %-4s %-18s %8lld %8.1f %5lld %5lld/%lld\n", world.c_str(), wave.c_str(), r.is_won ? "won" : "lost",
                r.cause.c_str(), static_cast<long long>(r.score), r.time, static_cast<long long>(r.sent),
                static_cast<long long>(r.cleared), static_cast<long long>(r.counted_cleared));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int waves = 1;
    double minutes = 15.0;
    std::vector<std::string> named;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--waves") && i + 1 < argc)
            waves = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--waves N] [--minutes M] [MODE...]\n", argv[0]);
            return 2;
        } else
            named.emplace_back(argv[i]);
    }
    HeadlessWaveOptions o;
    o.max_ticks = int(minutes * 60.0 * 60.0);
    std::printf("%-12s %-34s %-4s %-18s %8s %8s %5s %s\n", "world", "wave", "won", "end cause", "score", "time", "sent",
                "cleared/counted");
    try {
        GameModeRegistry& r = headless_catalogue();
        if (!named.empty()) {
            for (const std::string& n : named) {
                const GameMode* m = r.get(n);
                line(m && m->parent ? m->parent->name : "?", n, play_headless_wave(n, o));
            }
            return 0;
        }
        for (const char* universe : {"GameMode_Genesis", "GameMode_Journey"}) {
            const GameMode* u = r.get(universe);
            if (!u) continue;
            for (const GameMode* world : children(*u, r)) {
                int n = 0;
                for (const GameMode* wave : children(*world, r)) {
                    if (n++ >= waves) break;
                    line(world->name, wave->name, play_headless_wave(wave->name, o));
                }
            }
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
