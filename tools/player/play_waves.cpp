// Plays the first waves of every Action and Strategy world headless with the scripted
// player and prints one line a wave: world, wave, won or lost, end cause, score, time.
//   korvel-play-waves [--waves N] [--minutes M] [--balls] [--trace] [MODE...]
// With MODE names it plays just those waves. --balls adds the hash of the ball world at the
// end of each wave, which tells two builds that play apart within seconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error.hpp"
#include "scripted_player.hpp"

using namespace korvel;

namespace {

bool with_balls = false;

void line(const std::string& world, const std::string& wave, const HeadlessWaveResult& r) {
    std::printf("%-12s %-34s %-4s %-18s %8lld %8.1f %5lld %5lld/%lld", world.c_str(), wave.c_str(),
                r.ticks == 0 ? "-" : r.is_won ? "won" : "lost",
                r.cause.c_str(), static_cast<long long>(r.score), r.time, static_cast<long long>(r.sent),
                static_cast<long long>(r.cleared), static_cast<long long>(r.counted_cleared));
    if (with_balls) std::printf(" %016llx", static_cast<unsigned long long>(r.balls));
    std::printf("\n");
    std::fflush(stdout);
}

// One line a second (energy, marbles by kind), one a landing (kind, same-kind marbles
// touching and within two diameters of where it came down) and the groups every ten
// seconds, for finding out why a wave is lost.
void trace_tick(const Korvel& w, KorvelWaveInfo& info, int tick) {
    auto energy = info.get_signal<double>("gameEnergy")->get();
    for (const auto& m : w.Marble_) {
        const auto& t = m->test;
        if (!(t.logic.type.is_virgin.past.value_or(true) && !t.logic.type.is_virgin.now.value_or(true))) continue;
        if (!t.motion.local_position.now) continue;
        int near = 0;
        for (const auto& o : w.Marble_)
            if (o.get() != m.get() && o->test.logic.type.id.now == t.logic.type.id.now && o->test.motion.local_position.now &&
                !o->test.logic.type.is_virgin.now.value_or(true) &&
                length(*o->test.motion.local_position.now - *t.motion.local_position.now) < 1.35)
                ++near;
        int group = 0;  // same-kind landed marbles within two diameters: what it could join
        for (const auto& o : w.Marble_)
            if (o.get() != m.get() && o->test.logic.type.id.now == t.logic.type.id.now && o->test.motion.local_position.now &&
                !o->test.logic.type.is_virgin.now.value_or(true) &&
                length(*o->test.motion.local_position.now - *t.motion.local_position.now) < 2.2)
                ++group;
        std::printf("  %7.2f land kind %d comet %d near %d within2 %d energy %.0f cleared %lld\n", tick / 60.0,
                    t.logic.type.id.now, int(t.logic.type.is_comet.now), near, group, energy,
                    static_cast<long long>(info.get_signal<std::int64_t>("gameNbCleared")->get()));
    }
    if (tick % 60) return;
    if (tick % 600 == 0) {
        // Group sizes by kind: how far the planet is from popping.
        std::vector<std::pair<Vec3, int>> at;
        for (const auto& m : w.Marble_)
            if (!m->test.logic.type.is_virgin.now.value_or(true) && m->test.motion.local_position.now)
                at.push_back({*m->test.motion.local_position.now, m->test.logic.type.id.now});
        std::vector<int> g(at.size(), -1);
        std::printf("groups:");
        for (std::size_t i = 0; i < at.size(); ++i) {
            if (g[i] >= 0) continue;
            int n = 0;
            std::vector<std::size_t> open{i};
            g[i] = int(i);
            while (!open.empty()) {
                auto a = open.back();
                open.pop_back();
                ++n;
                for (std::size_t b = 0; b < at.size(); ++b)
                    if (g[b] < 0 && at[b].second == at[a].second && length(at[a].first - at[b].first) < 1.35) g[b] = int(i), open.push_back(b);
            }
            std::printf(" %d:%d", at[i].second, n);
        }
        std::printf("\n");
    }
    int kinds[10] = {};
    for (const auto& m : w.Marble_)
        if (m->test.logic.type.id.now >= 0 && m->test.logic.type.id.now < 10) ++kinds[m->test.logic.type.id.now];
    std::printf("%7.2f energy %5.1f marbles %3zu [", tick / 60.0, energy, w.Marble_.size());
    for (int k : kinds) std::printf(" %d", k);
    std::printf(" ] sent %lld score %lld\n", static_cast<long long>(info.get_signal<std::int64_t>("gameNbSent")->get()),
                static_cast<long long>(info.get_signal<std::int64_t>("gameWaveScore")->get()));
}

}  // namespace

int main(int argc, char** argv) {
    int waves = 1;
    double minutes = 15.0;
    std::vector<std::string> named;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--waves") && i + 1 < argc)
            waves = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--trace"))
            trace = true;
        else if (!std::strcmp(argv[i], "--balls"))
            with_balls = true;
        else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--waves N] [--minutes M] [--balls] [--trace] [MODE...]\n", argv[0]);
            return 2;
        } else
            named.emplace_back(argv[i]);
    }
    HeadlessWaveOptions o;
    o.max_ticks = int(minutes * 60.0 * 60.0);
    if (trace) o.on_tick = trace_tick;
    std::printf("%-12s %-34s %-4s %-18s %8s %8s %5s %s%s\n", "world", "wave", "won", "end cause", "score", "time", "sent",
                "cleared/counted", with_balls ? " balls" : "");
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
