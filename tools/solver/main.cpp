// korvel-puzzles: the developer tool of the puzzle set-ups.
//   korvel-puzzles design [FILE]          writes the set-ups' text (configurations.txt)
//   korvel-puzzles solve FILE [--plays N] [--beam N] [--fresh] [NAME ...]
//                                         searches the named puzzles (all by default) and
//                                         stores the solutions found in FILE; --plays caps
//                                         the search, --beam sets the plays kept for each
//                                         marble, --fresh takes the set-ups from the
//                                         designs rather than the built-in table
//   korvel-puzzles seek FILE [--from N] NAME ...
//                                         finds a solvable seed for each generated puzzle
//   korvel-puzzles table FILE             replays FILE and prints the table of the puzzles
//   korvel-puzzles trial NAME WAVE        solves the set-up of NAME with another wave ("C* C M")
//   korvel-puzzles watch NAME             prints ten seconds of the set-up left alone
//   korvel-puzzles totals                 prints the marble totals of all the set-ups
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "data/catalogue/catalogue.hpp"
#include "design.hpp"
#include "foundation/error.hpp"
#include "puzzle_run.hpp"
#include "solver.hpp"

using namespace korvel;

namespace {

std::vector<std::string> puzzles_in_play_order() {
    std::vector<std::string> order;
    for (int l = 0; l < 10; ++l)
        for (const GameMode* p : children(*puzzle_registry().get("Enigma_L" + std::to_string(l)), puzzle_registry()))
            order.push_back(p->name);
    return order;
}

std::map<std::string, InputScript> read_solutions(const std::string& file) {
    std::map<std::string, InputScript> out;
    std::ifstream in(file);
    if (!in) return out;
    std::stringstream text;
    text << in.rdbuf();
    for (auto& s : parse_scripts(text.str(), file)) out[s.name] = s;
    return out;
}

bool write_solutions(const std::string& file, const std::map<std::string, InputScript>& scripts) {
    std::string text =
        "; The stored solution of every puzzle, found by korvel-puzzles solve: what the player does,\n"
        "; replayed at 1/60 s from the start of the puzzle. turn DX DY moves the mouse sideways,\n"
        "; then up or down; wait N idles N ticks; send presses the send button for a tick; settle\n"
        "; waits until the next marble may go. effort counts the plays the search ran.\n";
    for (const std::string& name : puzzles_in_play_order()) {
        auto it = scripts.find(name);
        if (it != scripts.end()) text += format_script(it->second) + "\n";
    }
    std::ofstream out(file);
    out << text;
    return bool(out);
}

int usage() {
    std::fprintf(stderr, "usage: korvel-puzzles design [FILE] | solve FILE [--plays N] [--beam N] [--fresh] [NAME ...] | seek FILE [--from N] NAME ... | table FILE | totals\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    try {
        if (command == "design") {
            const std::string text = configurations_text(built_in_designs());
            if (argc > 2) {
                std::ofstream out(argv[2]);
                out << text;
                out.close();
                if (!out) throw Error(std::string("cannot write ") + argv[2]);
            } else {
                std::cout << text;
            }
            return 0;
        }
        if (command == "solve" && argc >= 3) {
            const std::string file = argv[2];
            SolveOptions options{.log = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); }};
            // --fresh solves the set-ups as the designs lay them out now, before the table
            // is written and built in.
            bool fresh = false;
            std::vector<std::string> names;
            for (int a = 3; a < argc; ++a) {
                const std::string arg = argv[a];
                if (arg == "--plays" && a + 1 < argc) {
                    options.max_plays = std::atoi(argv[++a]);
                } else if (arg == "--beam" && a + 1 < argc) {
                    options.beam = std::atoi(argv[++a]);
                } else if (arg == "--fresh") {
                    fresh = true;
                } else {
                    names.push_back(arg);
                }
            }
            if (names.empty()) names = puzzles_in_play_order();
            std::map<std::string, KorvelConfiguration> designed;
            if (fresh)
                for (const Design& d : built_in_designs()) designed[d.configuration.name] = d.configuration;
            int failed = 0;
            for (const std::string& name : names) {
                std::optional<KorvelConfiguration> c;
                if (fresh) {
                    auto it = designed.find(name);
                    if (it == designed.end()) throw Error("no design for " + name);
                    c = it->second;
                }
                SolveResult r = solve(name, options, c);
                if (!r.is_solved) {
                    // What the best play leaves, to see which piece does not go.
                    auto run = c ? std::make_unique<PuzzleRun>(name, *c) : std::make_unique<PuzzleRun>(name);
                    play_opening(*run);
                    for (const ScriptStep& st : r.script.steps) play_step(*run, st);
                    for (int i = 0; i < settle_limit && !run->is_solved(); ++i) run->tick();
                    for (const auto& m : run->marbles())
                        std::fprintf(stderr, "  left: kind %d at (%.2f %.2f %.2f)%s\n", m.kind, m.local.x, m.local.y, m.local.z,
                                     m.is_stationary ? " stationary" : "");
                    ++failed;
                    continue;
                }
                // Read again before writing: other searches may share the file.
                auto scripts = read_solutions(file);
                scripts[name] = r.script;
                if (!write_solutions(file, scripts)) throw Error("cannot write " + file);
            }
            return failed ? 1 : 0;
        }
        if (command == "seek" && argc >= 3) {
            // For each generated puzzle, the first seed whose layout the solver can solve;
            // prints the seed table's lines and stores the solutions.
            const std::string file = argv[2];
            int first = 0, a = 3;
            if (argc > 4 && std::string(argv[3]) == "--from") first = std::atoi(argv[4]), a = 5;
            for (; a < argc; ++a) {
                const std::string name = argv[a];
                bool found = false;
                for (int seed = first; seed < first + 12 && !found; ++seed) {
                    const Design d = generated_design(name, seed);
                    SolveResult r = solve(name, {.max_plays = 600}, d.configuration);
                    std::fprintf(stderr, "%s seed %d: %s after %d plays\n", name.c_str(), seed, r.is_solved ? "solved" : "not solved",
                                 r.script.effort);
                    if (!r.is_solved) continue;
                    found = true;
                    std::printf("        {\"%s\", {\"%s\", %d}},\n", name.c_str(), name.c_str(), seed);
                    std::fflush(stdout);
                    auto scripts = read_solutions(file);
                    scripts[name] = r.script;
                    if (!write_solutions(file, scripts)) throw Error("cannot write " + file);
                }
                if (!found) std::printf("        // %s: no seed solved\n", name.c_str());
            }
            return 0;
        }
        if (command == "trial" && argc == 4) {
            // Solves a puzzle's set-up with another wave, to try out an idea.
            const std::string name = argv[2];
            KorvelConfiguration c;
            puzzle_configurations().load_config(c, name);
            const int tempo = c.wave && !c.wave->empty() ? c.wave->front().tempo : 1;
            c.wave = wave_items(argv[3], tempo);
            SolveResult r = solve(name, {.log = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); }}, c);
            return r.is_solved ? 0 : 1;
        }
        if (command == "watch" && argc == 3) {
            // The set-up of a puzzle left alone for ten seconds: what lies on it and whether
            // the player could send, to see why a search gets nowhere.
            PuzzleRun run(argv[2]);
            for (int t = 0; t <= 600; ++t) {
                if (t % 30 == 0) {
                    const auto& lg = run.world().global->test.logic;
                    std::map<int, int> kinds;
                    for (const auto& m : run.marbles()) ++kinds[m.kind];
                    std::printf("%5.2f s: %d marbles (", run.ticks() * PuzzleRun::step, run.nb_marbles());
                    for (auto [k, n] : kinds) std::printf(" %d:%d", k, n);
                    std::printf(" ) waiting %d, can send %d, airborne %d, cannot send %d, cannot end %d\n", run.nb_waiting(),
                                int(run.can_send()), int(lg.is_any_airborn), int(lg.is_cannot_send.now), int(lg.is_cannot_end.now));
                    for (const auto& m : run.world().Marble_)
                        if (m->test.logic.life.is_airborn) {
                            const Vec3 p = m->test.motion.local_position.now.value_or(Vec3{});
                            std::printf("        airborne: kind %d at (%.2f %.2f %.2f)\n", m->test.logic.type.id.now, p.x, p.y, p.z);
                        }
                }
                run.tick();
            }
            return 0;
        }
        if (command == "totals" && argc == 2) {
            int snapshot = 0, stationary = 0, wave = 0, comets = 0, puzzle_comets = 0;
            for (const std::string& name : configuration_names()) {
                auto c = puzzle_configurations().find(name);
                if (!c) throw Error("no entry " + name);
                if (c->snapshot)
                    for (const SnapshotItem& s : *c->snapshot) ++snapshot, stationary += s.is_stationary;
                if (c->wave)
                    for (const WaveItem& w : *c->wave) {
                        ++wave;
                        comets += w.is_comet;
                        puzzle_comets += w.is_comet && name.rfind("Enigma_Airborn_", 0) == 0;
                    }
            }
            std::printf("%zu set-ups: %d snapshot marbles (%d stationary), %d wave marbles (%d comets, %d in puzzles)\n",
                        configuration_names().size(), snapshot, stationary, wave, comets, puzzle_comets);
            return 0;
        }
        if (command == "table" && argc == 3) {
            const auto scripts = read_solutions(argv[2]);
            const auto order = puzzles_in_play_order();
            std::printf("%-5s %-4s %-18s %7s %7s %5s %7s %7s %s\n", "level", "pos", "puzzle", "marbles", "frozen", "wave",
                        "effort", "time s", "solved");
            int solved = 0;
            for (std::size_t i = 0; i < order.size(); ++i) {
                const std::string& name = order[i];
                KorvelConfiguration c;
                puzzle_configurations().load_config(c, name);
                const int marbles = c.snapshot ? int(c.snapshot->size()) : 0;
                const int frozen = c.snapshot ? int(std::count_if(c.snapshot->begin(), c.snapshot->end(),
                                                                  [](const SnapshotItem& s) { return s.is_stationary; }))
                                              : 0;
                const int wave = c.wave ? int(c.wave->size()) : 0;
                auto it = scripts.find(name);
                if (it == scripts.end()) {
                    std::printf("%-5zu %-4zu %-18s %7d %7d %5d %7s %7s %s\n", i / 10, i % 10 + 1, name.c_str(), marbles, frozen,
                                wave, "-", "-", "no solution stored");
                    continue;
                }
                const ReplayResult r = replay(it->second);
                solved += r.is_solved;
                std::printf("%-5zu %-4zu %-18s %7d %7d %5d %7d %7.1f %s\n", i / 10, i % 10 + 1, name.c_str(), marbles, frozen,
                            wave, it->second.effort, r.game_time, r.is_solved ? "yes" : "NO");
            }
            std::printf("%d of %zu puzzles solved by their stored solution\n", solved, order.size());
            return solved == int(order.size()) ? 0 : 1;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "korvel-puzzles: %s\n", e.what());
        return 1;
    }
    return usage();
}
