// The whole game flow as a player goes through it, under Xvfb with xdotool: the real
// program started with a fresh saved-data folder reaches the main menu by itself; Strategy,
// the first world after its rules, a marble sent, the pause bar, back to the map and to the
// main menu; the options dialog changes the music; Puzzle shows the rules first, then the
// grid and the first puzzle, which is solved by turning the planet and one click (played
// again by the game's own Retry, twice at most, should a busy machine let the turn in
// before the planet takes it); ESC leaves
// the next puzzle for the grid, the grid for the main menu, and ends the program there with
// status 0. Every step waits for its screen by looking at regions of the window's picture
// (a loaded machine draws a frame in anything from 20 ms to a second), and for that screen
// to stand still before it gives its input; it keeps the picture in the e2e output folder.
// Should the game stop to ask whether to lower the resolution (as it does when frames come
// slowly), the test answers No, as a player would who wants to go on.
// Korvel.cnf read back holds the music chosen, the first puzzle solved and the last puzzle
// looked at, and the three players it started with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/e2e_support.hpp"
#include "modes/game_mode.hpp"
#include "modes/saved_file.hpp"
#include "window/x_screen.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

// A picture of the window and what its regions hold. Regions are given in the virtual
// screen's units (120 x 75, origin at the centre, y downwards).
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    // The share of the region's pixels that pass the test.
    double share(double x0, double y0, double x1, double y1, const std::function<bool(int, int, int)>& test) const {
        if (rgb.empty()) return 0.0;
        const int px0 = std::max(0, int((x0 / 120 + 0.5) * width)), px1 = std::min(width, int((x1 / 120 + 0.5) * width));
        const int py0 = std::max(0, int((y0 / 75 + 0.5) * height)), py1 = std::min(height, int((y1 / 75 + 0.5) * height));
        int n = 0, hit = 0;
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x, ++n) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
                hit += test(p[0], p[1], p[2]);
            }
        return n ? double(hit) / n : 0.0;
    }
};

bool whitish(int r, int g, int b) { return std::min({r, g, b}) > 170; }
bool bluish(int r, int, int b) { return b > 70 && b > r + 30; }
bool cyan(int r, int g, int b) { return g > 110 && b > 110 && r < g - 30; }
bool lit(int r, int g, int b) { return std::max({r, g, b}) > 60; }
bool pale(int r, int g, int b) { return std::min(r, g) > 110 && b > 130; }
bool dim(int r, int g, int b) { return std::max({r, g, b}) < 60; }
bool golden(int r, int g, int b) { return r > 200 && g > 200 && b < 140; }

// What tells each screen apart, by regions (measured on the game's own pictures, with room
// for the animations).
struct Region {
    double x0, y0, x1, y1;
};
struct Screen {
    const char* name;
    std::function<bool(const Picture&)> shown;
    // Where the screen's own widgets stand still once it has come in, away from the
    // animated scenes behind it; the whole window when absent.
    std::optional<Region> still{};
};
// The main menu: the game's name at the top left, the nebula down to the corners, the
// Strategy button's caption; not a transition's white flash.
const Screen main_menu{"main-menu", [](const Picture& p) {
                           const double logo = p.share(-45, -27, 8, -10, whitish);
                           return logo > 0.06 && logo < 0.5 && p.share(-60, 28, -40, 37, bluish) > 0.03 &&
                                  p.share(22, 0, 42, 5, whitish) > 0.01 && p.share(22, 0, 42, 5, whitish) < 0.3;
                       }};
bool hud_ring(int r, int g, int b) { return std::min({r, g, b}) > 120 && b >= r; }
// No transition's glare over the screen.
bool unglared(const Picture& p) { return p.share(-60, -37.5, 60, 37.5, whitish) < 0.05; }
// The head-up display of a game in play: the clock's ring at the top left over the lit
// planet.
bool hud_shown(const Picture& p) {
    return p.share(-58, -36, -41, -18, hud_ring) > 0.045 && p.share(-12, -12, 12, 12, lit) > 0.6 && unglared(p);
}

// A world map: the mandala's cyan rings, which stay put while the nebula behind and inside
// them turns dark and bright by turns; its inner ring at four points around the middle and
// its outer ring at both sides. A puzzle's cyan planet fills the inner points, not the outer.
bool mandala_rings(const Picture& p) {
    for (Region r : {Region{-11, -1.5, -7, 1.5}, Region{7, -1.5, 11, 1.5}, Region{-1.5, -11, 1.5, -7}, Region{-1.5, 7, 1.5, 11}})
        if (p.share(r.x0, r.y0, r.x1, r.y1, cyan) < 0.04) return false;
    return p.share(-38, -2, -33, 2, cyan) > 0.05 && p.share(33, -2, 38, 2, cyan) > 0.05;
}
const Screen world_map{"world-map", [](const Picture& p) { return mandala_rings(p) && unglared(p); },
                       Region{-58, -36, -30, -17}};  // the player's panel
// A wave in play, its head-up display in.
const Region hud_clock{-59, -37, -40, -18};
const Screen wave{"wave", hud_shown, hud_clock};
// The pause bar with its links in place at the top right: PAUSE in large pale letters at
// the bottom left, Portal's caption in its frame.
const Screen pause_links{"pause-links", [](const Picture& p) {
                             return p.share(-56, 28, -34, 35, pale) > 0.1 && p.share(44, -22, 56, -19, whitish) > 0.01 && unglared(p);
                         }};
// A rules page: its title in pale letters at the top over a dark page.
const Screen rules_page{"rules-page", [](const Picture& p) {
                            return p.share(-20, -34.5, 20, -27, pale) > 0.1 && p.share(-40, -20, 40, 20, dim) > 0.6;
                        }};
// The options dialog: its rows' green frames across the middle.
const Screen options_dialog{"options", [](const Picture& p) {
                                return p.share(-33, -25, 33, -20, [](int r, int g, int) { return g > 80 && g > r + 30; }) > 0.2;
                            }};
// A puzzle: the planet lit in the middle, the grid gone.
const Screen puzzle{"puzzle", [](const Picture& p) { return hud_shown(p) && p.share(22, 7.5, 48, 11.5, golden) < 0.01; },
                    hud_clock};
// The puzzle grid: "Click icon to Start" in gold above the thumbnails.
// and the levels' names in pale letters down the left.
const Screen puzzle_grid{"puzzle-grid", [](const Picture& p) {
                             return p.share(22, 7.5, 48, 11.5, golden) > 0.03 && p.share(-54, -16.5, -36, -11.5, pale) > 0.05;
                         },
                         Region{-58, -36, -30, -17}};  // the player's panel

// "Solved" in large letters over the planet, the head-up display gone; "Unsolved" is written
// in red, and its white highlights alone must not pass for "Solved".
bool solved_letters(int r, int g, int b) { return std::min({r, g, b}) > 150; }
bool red_letters(int r, int g, int b) { return r > 150 && r > g + 50 && b > 70 && r > b + 40; }
const Screen solved{"solved", [](const Picture& p) {
                        return p.share(-20, -25, 20, -15, solved_letters) > 0.05 && p.share(-20, -25, 20, -15, red_letters) < 0.03 &&
                               p.share(-58, -36, -41, -18, hud_ring) < 0.03;
                    }};
const Screen unsolved{"unsolved", [](const Picture& p) {
                          return p.share(-20, -25, 20, -15, red_letters) > 0.1 && p.share(-58, -36, -41, -18, hud_ring) < 0.03;
                      }};
// The figures of the head-up display's clock, and their ink. The display's font is pale
// blue (white at the top of a figure, (100, 169, 255) at its foot), drawn additive at 0.8
// over the scene: its blue stays above 200 over any background, while its red does not
// reach what a whitish test asks for where the scene behind is dark. The nebulas behind
// hardly reach such a blue (their stars only).
const Region clock_figures{-53, -29, -45, -24.5};
bool clock_ink(int, int g, int b) { return b > 170 && g > 120; }

// The game's own question "Switch to low resolution ?", which a wave asks when frames come
// slowly (a busy machine): its box across the middle, slate blue from side to side above the
// message, over whatever is behind it (the box lets a tenth of the scene through).
bool slate(int r, int g, int b) {
    return r >= 10 && r <= 80 && b >= 40 && b <= 120 && b - r >= 12 && b - r <= 60 && g - r >= 2 && g - r <= 30 && b > g;
}
const Screen question{"low-resolution-question", [](const Picture& p) {
                          for (double x0 : {-38.0, -30.0, 24.0, 32.0})
                              if (p.share(x0, -9, x0 + 6, -2, slate) < 0.9) return false;
                          return true;
                      }};

// The window gone: nothing to grab.
const Screen gone{"gone", [](const Picture& p) { return p.rgb.empty(); }};

class FlowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("KORVEL_PROGRAM");
        ASSERT_TRUE(program && *program) << "KORVEL_PROGRAM names the game";
        home = e2e::output_folder() / "flow-e2e-data";
        fs::remove_all(home);
        fs::create_directories(home);
        for (const fs::directory_entry& e : fs::directory_iterator(e2e::output_folder()))
            if (e.path().filename().string().starts_with("flow-e2e-") && e.path().extension() == ".png") fs::remove(e.path());
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string a0 = program, a1 = "-window";
        char* argv[] = {a0.data(), a1.data(), nullptr};
        started = clock_type::now();
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        for (auto end = clock_type::now() + 60s; clock_type::now() < end && xid == 0;) {
            const std::string id = output_of("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
            if (!id.empty()) xid = std::stoul(id.substr(0, id.find('\n')));
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_NE(xid, 0u) << "no window";
        ASSERT_TRUE(x.ok());
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    double since_start() const { return std::chrono::duration<double>(clock_type::now() - started).count(); }

    // The window's picture. The game may stop a wave at any time to ask whether to lower
    // the resolution; the question is answered No (never ask again) as soon as it is seen,
    // and the picture taken once it has gone, so that no step waits behind it.
    Picture grab() {
        Picture p = grab_raw();
        if (!answering && question.shown(p)) {
            answering = true;
            answer_question();
            answering = false;
            p = grab_raw();
        }
        return p;
    }
    Picture grab_raw() {
        Picture p;
        if (x.size(xid, p.width, p.height)) p.rgb = x.grab(xid, p.width, p.height);
        return p;
    }
    void answer_question() {
        std::printf("the game asked to lower the resolution at %.1f s: No\n", since_start());
        keep(grab_raw(), "low-resolution-question");
        for (int attempt = 0; attempt < 5; ++attempt) {
            steady(question, 10s);
            click(13.5, 9);  // No
            if (until([&] { return !question.shown(grab_raw()); }, 10s)) return;
        }
        ADD_FAILURE() << "the low-resolution question stayed after five answers";
    }
    static std::uint64_t fingerprint(const Picture& p) {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint8_t b : p.rgb) h = (h ^ b) * 1099511628211ull;
        return h;
    }
    // Waits until the game has shown n new pictures: it reads the mouse and the keys once a
    // frame, so an input has to last over whole frames to be seen, and a frame on a loaded
    // machine can take far longer than a player's click. A screen that stands still shows
    // no new picture: the wait ends once none has come for a few times as long as a frame
    // has lately taken.
    void frames(int n) {
        std::uint64_t last = fingerprint(grab());
        auto changed_at = clock_type::now();
        for (auto end = clock_type::now() + 60s; n > 0 && clock_type::now() < end;) {
            std::this_thread::sleep_for(20ms);
            const Picture p = grab();
            if (p.rgb.empty()) return;  // the window has gone: no frame will come
            const std::uint64_t now = fingerprint(p);
            const auto at = clock_type::now();
            if (now != last) {
                // A running mean of the gaps: a screen's pause between two changes moves it
                // only a little, and the bound keeps a long one from stretching every wait.
                const std::chrono::duration<double> gap = at - changed_at;
                frame_gap = std::min(0.7 * frame_gap + 0.3 * gap, std::chrono::duration<double>(5.0));
                --n, last = now, changed_at = at;
            } else if (at - changed_at > std::max(std::chrono::duration<double>(2.0), 3 * frame_gap)) {
                return;
            }
        }
    }
    std::string window() const { return std::to_string(xid); }
    void move_to(double ux, double uy) {
        Picture p = grab();
        const int px = int((ux / 120 + 0.5) * p.width), py = int((uy / 75 + 0.5) * p.height);
        e2e::run({"xdotool", "mousemove", "--window", window(), std::to_string(px), std::to_string(py)});
        frames(2);  // the pointer is over the button in the game's eyes, and its hover seen
    }
    // The button is held over two frames and at least as long as a player holds it.
    void press_and_release(const char* down, const char* up, const std::string& what) {
        const auto least = clock_type::now() + 200ms;
        e2e::run({"xdotool", down, "--window", window(), what});
        frames(2);
        std::this_thread::sleep_until(least);
        e2e::run({"xdotool", up, "--window", window(), what});
        frames(1);
    }
    void click(double ux, double uy) {
        move_to(ux, uy);
        press_and_release("mousedown", "mouseup", "1");
    }
    void key(const std::string& k) { press_and_release("keydown", "keyup", k); }

    // Waits for the screen, then keeps its picture under the step's name. The last pictures
    // seen before a screen that never came are kept too, to tell what was shown instead.
    bool wait_for(const Screen& s, const std::string& step, std::chrono::seconds within = 60s) {
        if (seen(s, step, within)) return true;
        ADD_FAILURE() << "no " << s.name << " at step " << step << " (" << since_start() << " s after start)";
        return false;
    }
    bool seen(const Screen& s, const std::string& step, std::chrono::seconds within) {
        std::deque<Picture> last;
        for (auto end = clock_type::now() + within; clock_type::now() < end;) {
            Picture p = grab();
            if (s.shown(p)) {
                keep(p, step);
                std::printf("%-22s %5.1f s\n", step.c_str(), since_start());
                std::fflush(stdout);
                return true;
            }
            last.push_back(std::move(p));
            if (last.size() > 40) last.pop_front();
            std::this_thread::sleep_for(150ms);
        }
        for (std::size_t i = 0; i < last.size(); i += 8) keep(last[i], step + "-not-found-" + std::to_string(i));
        if (!last.empty()) keep(last.back(), step + "-not-found-last");
        return false;
    }
    void keep(const Picture& p, const std::string& step) {
        e2e::write_png(e2e::output_folder() / ("flow-e2e-" + step + ".png"), p.width, p.height, p.rgb);
    }
    // The mean brightness of a picture's pixels, by channel, over a region.
    static double brightness(const Picture& a, const Region& r) {
        if (a.rgb.empty()) return -1.0;
        const int px0 = std::max(0, int((r.x0 / 120 + 0.5) * a.width)), px1 = std::min(a.width, int((r.x1 / 120 + 0.5) * a.width));
        const int py0 = std::max(0, int((r.y0 / 75 + 0.5) * a.height)), py1 = std::min(a.height, int((r.y1 / 75 + 0.5) * a.height));
        std::uint64_t sum = 0, n = 0;
        for (int y = py0; y < py1; ++y)
            for (std::size_t i = (std::size_t(y) * a.width + px0) * 3; i < (std::size_t(y) * a.width + px1) * 3; ++i, ++n) sum += a.rgb[i];
        return n ? double(sum) / double(n) : 0.0;
    }
    // Waits until the screen stands still: successive frames alike in brightness where
    // its own widgets are. A screen or a button that fades in brightens from frame to frame;
    // the slow scenes behind (a drifting nebula, a turning planet) move their pixels about
    // but hardly change how bright a region is. So an input is not given to a screen that is
    // not taking it yet. A picture that does not change at all is as still as can be.
    void steady(const Screen& s, std::chrono::seconds within = 20s) {
        const auto began = clock_type::now();
        struct Told {
            const Screen& s;
            clock_type::time_point began;
            ~Told() {
                const double took = std::chrono::duration<double>(clock_type::now() - began).count();
                if (took > 1.5) std::printf("%s stood still after %.1f s\n", s.name, took);
            }
        } told{s, began};
        const Region region = s.still.value_or(Region{-60, -37.5, 60, 37.5});
        Picture last = grab();
        std::uint64_t print = fingerprint(last);
        auto same_since = clock_type::now();
        int alike = 0;
        for (auto end = clock_type::now() + within; clock_type::now() < end;) {
            std::this_thread::sleep_for(30ms);
            Picture now = grab();
            const std::uint64_t f = fingerprint(now);
            if (f == print) {
                if (clock_type::now() - same_since > 400ms) return;
                continue;
            }
            // Twice in a row, so that a fade slowed by a busy machine is not taken for rest.
            alike = std::abs(brightness(now, region) - brightness(last, region)) < 0.25 ? alike + 1 : 0;
            if (alike >= 2) return;
            last = std::move(now);
            print = f;
            same_since = clock_type::now();
        }
        std::printf("%s never stood still (%.1f s after start)\n", s.name, since_start());
    }
    // Gives the input, then waits for the screen it leads to. While the screen it was given
    // on stays on without a break for a while, the input was lost (a click on a button whose
    // entrance had not ended, a frame that missed it) and is given again; once that screen
    // has gone, even for a moment, the input was taken and is never repeated, so a repeat
    // cannot land on the next screen.
    // A screen that comes instead of the one awaited ends the wait at once.
    enum class Came { awaited, instead, nothing };
    Came act_until(const std::function<void()>& input, const Screen& from, const Screen& to, const std::string& step,
                   std::chrono::seconds within, std::chrono::seconds patience, const Screen* instead) {
        steady(from);
        const double before = since_start();
        input();
        auto given = clock_type::now();
        std::printf("  %s: given at %.1f s, took %.1f s\n", step.c_str(), before, since_start() - before);
        bool left = false;
        // Since when the screen the input was given on has been shown without a break: one
        // seen again for the patience after a frame that did not pass for it (a fade slowed
        // by a busy machine) did not take the input, which is given again.
        auto here_since = given;
        for (auto end = clock_type::now() + within; clock_type::now() < end;) {
            Picture p = grab();
            if (to.shown(p)) {
                keep(p, step);
                std::printf("%-22s %5.1f s\n", step.c_str(), since_start());
                std::fflush(stdout);
                return Came::awaited;
            }
            if (instead && instead->shown(p)) {
                keep(p, step + "-" + instead->name);
                std::printf("%-22s %5.1f s: %s\n", step.c_str(), since_start(), instead->name);
                return Came::instead;
            }
            const bool here = from.shown(p);
            if (!left && !here) std::printf("  %s: left at %.1f s\n", step.c_str(), since_start());
            if (left && here) here_since = clock_type::now();
            left = !here;
            const auto now = clock_type::now();
            if (here && now - given > patience && now - here_since > patience) {
                std::printf("%-22s %5.1f s: given again\n", step.c_str(), since_start());
                steady(from);
                input();
                given = here_since = clock_type::now();
            }
            std::this_thread::sleep_for(150ms);
        }
        return wait_for(to, step, 1s) ? Came::awaited : Came::nothing;
    }
    bool act(const std::function<void()>& input, const Screen& from, const Screen& to, const std::string& step,
             std::chrono::seconds within = 60s, std::chrono::seconds patience = 6s, const Screen* instead = nullptr) {
        const Came came = act_until(input, from, to, step, within, patience, instead);
        if (came == Came::instead) ADD_FAILURE() << instead->name << " in place of " << to.name << " at step " << step;
        return came == Came::awaited;
    }
    // The share of a region's pixels where two pictures differ in passing the test.
    static double differing(const Picture& a, const Picture& b, const Region& r, const std::function<bool(int, int, int)>& test) {
        if (a.rgb.empty() || a.width != b.width || a.height != b.height) return 0.0;
        const int px0 = std::max(0, int((r.x0 / 120 + 0.5) * a.width)), px1 = std::min(a.width, int((r.x1 / 120 + 0.5) * a.width));
        const int py0 = std::max(0, int((r.y0 / 75 + 0.5) * a.height)), py1 = std::min(a.height, int((r.y1 / 75 + 0.5) * a.height));
        int n = 0, hit = 0;
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x, ++n) {
                const std::size_t i = (std::size_t(y) * a.width + x) * 3;
                hit += test(a.rgb[i], a.rgb[i + 1], a.rgb[i + 2]) != test(b.rgb[i], b.rgb[i + 1], b.rgb[i + 2]);
            }
        return n ? double(hit) / n : 0.0;
    }
    bool until(const std::function<bool()>& condition, std::chrono::seconds within) {
        for (auto end = clock_type::now() + within; clock_type::now() < end; std::this_thread::sleep_for(50ms))
            if (condition()) return true;
        return false;
    }
    // The exit status, or -1 while it still runs after the time.
    int status(std::chrono::seconds within) {
        for (auto end = clock_type::now() + within; clock_type::now() < end;) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }

    bool answering = false;
    // About how long lately between two new pictures: how long a frame takes.
    std::chrono::duration<double> frame_gap{0.1};
    fs::path home;
    pid_t pid = -1;
    unsigned long xid = 0;
    XScreen x;
    clock_type::time_point started;
};

TEST_F(FlowE2E, FromTheSplashThroughEveryModeAndBackToQuitting) {
    // The main menu comes by itself. Its time is printed; the bound only catches a start
    // that hangs (start-up speed is measured apart from the tests).
    ASSERT_TRUE(wait_for(main_menu, "1-main-menu", 90s));
    EXPECT_LT(since_start(), 60.0) << "the main menu came late";

    // Strategy, its first world after its rules, a marble sent, the pause bar; Portal leads
    // back to the map and ESC to the main menu.
    ASSERT_TRUE(act([&] { click(32, 2.5); }, main_menu, world_map, "2-strategy-map"));
    ASSERT_TRUE(act([&] { click(0, 32); }, world_map, rules_page, "3-strategy-rules"));
    ASSERT_TRUE(act([&] { click(30, 31); }, rules_page, wave, "4-first-wave"));
    click(0, 0);
    ASSERT_TRUE(act([&] { key("space"); }, wave, pause_links, "5-pause-bar"));
    ASSERT_TRUE(act([&] { click(50, -20.5); }, pause_links, world_map, "6-back-to-map"));
    ASSERT_TRUE(act([&] { key("Escape"); }, world_map, main_menu, "7-main-menu-again"));

    // Options: Music two steps louder, Done by ENTER.
    ASSERT_TRUE(act([&] { click(32, 21.5); }, main_menu, options_dialog, "8-options"));
    steady(options_dialog);
    click(25, -22.5);
    click(25, -22.5);
    ASSERT_TRUE(act([&] { key("Return"); }, options_dialog, main_menu, "9-options-done"));

    // Puzzle: the rules first, then the grid and the first puzzle.
    ASSERT_TRUE(act([&] { click(32, 9); }, main_menu, rules_page, "10-puzzle-rules"));
    ASSERT_TRUE(act([&] { click(30, 31); }, rules_page, puzzle_grid, "11-puzzle-grid"));
    ASSERT_TRUE(act([&] { click(8, 16); }, puzzle_grid, puzzle, "12-puzzle"));
    // The first puzzle: the planet turned 340 pixels up (240 to 400 solve it) brings the
    // three frozen marbles round to face the marble waiting to go; one click sends it beside
    // them. The game reads the pointer's motion once a frame, so the turn goes in steps of a
    // frame each. Through the puzzle's opening (2.1 s) the planet stands still and takes no
    // turn, and the clock starts only after it: the turn waits for the clock to leave the
    // time it showed once the head-up display stood still. A frame held up for long by a
    // busy machine makes a display still fading in look still, and its fading on then looks
    // like the clock running; so the turn also waits until the puzzle has been shown for
    // longer than its opening. Should a turn still go in before the planet takes it, the
    // puzzle comes out Unsolved, and the game's own Retry plays it again: a few times at
    // most, each one told.
    auto shown = clock_type::now();
    bool solved_it = false;
    for (int attempt = 1; attempt <= 3 && !solved_it; ++attempt) {
        const std::string n = std::to_string(attempt);
        if (attempt > 1) {
            std::printf("the first puzzle came out Unsolved: Retry, attempt %d of 3\n", attempt);
            ASSERT_TRUE(act([&] { click(-6, 32.5); }, unsolved, puzzle, "14-retry-" + n));
            shown = clock_type::now();
        }
        steady(puzzle);
        const Picture opening = grab();
        const bool ran =
            until([&] { return clock_type::now() - shown > 3s && differing(grab(), opening, clock_figures, clock_ink) > 0.02; }, 30s);
        if (!ran) {
            keep(opening, "13-clock-not-running-first-" + n);
            keep(grab(), "13-clock-not-running-last-" + n);
        }
        ASSERT_TRUE(ran) << "the puzzle's clock never ran (its first and last pictures are kept)";
        std::printf("  turn from %.1f s\n", since_start());
        for (int i = 0; i < 10; ++i) {
            e2e::run({"xdotool", "mousemove_relative", "--", "0", "-34"});
            frames(1);
        }
        keep(grab(), "13-puzzle-turned-" + n);
        // A click before the waiting marble has come in is not taken, and is given again;
        // once the marble has gone, a click sends nothing.
        const Came came = act_until([&] { press_and_release("mousedown", "mouseup", "1"); }, puzzle, solved,
                                    "14-puzzle-solved-" + n, 60s, 6s, &unsolved);
        ASSERT_NE(came, Came::nothing) << "the first puzzle neither solved nor unsolved";
        solved_it = came == Came::awaited;
    }
    ASSERT_TRUE(solved_it) << "the first puzzle came out Unsolved three times";
    // The next puzzle follows; ESC leaves it for the grid.
    ASSERT_TRUE(wait_for(puzzle, "15-next-puzzle"));
    ASSERT_TRUE(act([&] { key("Escape"); }, puzzle, puzzle_grid, "16-grid-again"));
    ASSERT_TRUE(act([&] { key("Escape"); }, puzzle_grid, main_menu, "17-main-menu-last"));
    act([&] { key("Escape"); }, main_menu, gone, "18-quit", 30s);
    EXPECT_EQ(status(30s), 0);
    std::printf("the whole flow took %.1f s\n", since_start());

    SavedDataLoad back = load_saved_data(home / "Velmirant/Korvel/user-data/Korvel.cnf");
    ASSERT_EQ(back.source, SavedDataLoad::Source::file);
    Value music;
    for (const auto& [k, v] : back.data.options)
        if (k == "Music") music = v;
    EXPECT_EQ(music.to_number(-1), 1.0);
    EXPECT_EQ(back.data.players.size(), 3u);
    EXPECT_TRUE(back.data.current_player_name.has_value());
    bool seen = false;
    double best_time = -1.0;
    for (const SavedProfile& p : back.data.players)
        for (const auto& [k, v] : p.fields) {
            // The puzzle clicked, or the one the session went on to when a later save (the
            // frame-rate watch's, after lowering the detail) wrote the profile too.
            if (k == progress_key("GameMode_Enigma", "last-puzzle-seen", version_last))
                seen = v == Value("Enigma_Airborn_01") || v == Value("Enigma_Airborn_02");
            if (k == progress_key("Enigma_Airborn_01", "gameTime", version_best)) best_time = v.to_number(-1.0);
        }
    EXPECT_TRUE(seen) << "the puzzle looked at was not kept";
    EXPECT_GT(best_time, 0.0) << "the first puzzle solved has no best time";
}

}  // namespace
}  // namespace korvel
