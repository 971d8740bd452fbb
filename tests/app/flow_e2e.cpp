// The whole game flow as a player goes through it, under Xvfb with xdotool: the real
// program started with a fresh saved-data folder reaches the main menu by itself; Strategy,
// the first world after its rules, a marble sent, the pause bar, back to the map and to the main menu; the
// options dialog changes the music; Puzzle shows the rules first, then the grid, starts the
// first puzzle and leaves it with ESC; ESC on the main menu ends the program with status 0.
// Every step waits for its screen by looking at regions of the window's picture, and keeps
// the picture in the e2e output folder. Korvel.cnf read back holds the music chosen and the
// last puzzle looked at, and the three players it started with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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
bool dark(int r, int g, int b) { return std::max({r, g, b}) < 35; }
bool bluish(int r, int g, int b) { return b > 70 && b > r + 30; }
bool cyan(int r, int g, int b) { return g > 110 && b > 110 && r < g - 30; }
bool lit(int r, int g, int b) { return std::max({r, g, b}) > 60; }
bool colourful(int r, int g, int b) { return std::max({r, g, b}) > 90 && std::max({r, g, b}) - std::min({r, g, b}) > 60; }

bool pale(int r, int g, int b) { return std::min(r, g) > 110 && b > 130; }
bool dim(int r, int g, int b) { return std::max({r, g, b}) < 60; }
bool golden(int r, int g, int b) { return r > 200 && g > 200 && b < 140; }

// What tells each screen apart, by regions (measured on the game's own pictures, with room
// for the animations).
struct Screen {
    const char* name;
    std::function<bool(const Picture&)> shown;
};
// The main menu: the game's name at the top left, the nebula down to the corners, the
// Strategy button's caption; not a transition's white flash.
const Screen main_menu{"main-menu", [](const Picture& p) {
                           const double logo = p.share(-45, -27, 8, -10, whitish);
                           return logo > 0.06 && logo < 0.5 && p.share(-60, 28, -40, 37, bluish) > 0.03 &&
                                  p.share(22, 0, 42, 5, whitish) > 0.01 && p.share(22, 0, 42, 5, whitish) < 0.3;
                       }};
// A world map: the mandala's cyan rings around its dark middle.
const Screen world_map{"world-map", [](const Picture& p) {
                           return p.share(-40, -30, 40, 30, cyan) > 0.03 && p.share(-4, -4, 4, 4, dark) > 0.8;
                       }};
// A wave: the planet lit in the middle with marbles of several colours; no puzzle grid.
const Screen wave{"wave", [](const Picture& p) {
                      return p.share(-12, -12, 12, 12, lit) > 0.6 && p.share(-15, -15, 15, 15, colourful) > 0.2 &&
                             p.share(22, 7.5, 48, 11.5, golden) < 0.02;
                  }};
// The pause bar: PAUSE in large pale letters at the bottom left, under the veil.
const Screen pause_bar{"pause-bar", [](const Picture& p) { return p.share(-56, 28, -34, 35, pale) > 0.1; }};
// The pause bar's links in place at the top right: Portal's caption in its frame.
const Screen pause_links{"pause-links", [](const Picture& p) {
                             return p.share(-56, 28, -34, 35, pale) > 0.1 && p.share(44, -22, 56, -19, whitish) > 0.01;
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
const Screen puzzle{"puzzle", [](const Picture& p) {
                        return p.share(-10, -10, 10, 10, lit) > 0.6 && p.share(22, 7.5, 48, 11.5, golden) < 0.01 &&
                               p.share(-60, -37.5, 60, 37.5, whitish) < 0.3;
                    }};
// The puzzle grid: "Click icon to Start" in gold above the thumbnails.
// and the levels' names in pale letters down the left.
const Screen puzzle_grid{"puzzle-grid", [](const Picture& p) {
                             return p.share(22, 7.5, 48, 11.5, golden) > 0.03 && p.share(-54, -16.5, -36, -11.5, pale) > 0.05;
                         }};

class FlowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("KORVEL_PROGRAM");
        ASSERT_TRUE(program && *program) << "KORVEL_PROGRAM names the game";
        home = e2e::output_folder() / "flow-e2e-data";
        fs::remove_all(home);
        fs::create_directories(home);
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

    Picture grab() {
        Picture p;
        if (x.size(xid, p.width, p.height)) p.rgb = x.grab(xid, p.width, p.height);
        return p;
    }
    // Waits for the screen, then keeps its picture under the step's name.
    bool wait_for(const Screen& s, const std::string& step, std::chrono::seconds within = 30s) {
        if (seen(s, step, within)) return true;
        ADD_FAILURE() << "no " << s.name << " at step " << step;
        return false;
    }
    bool seen(const Screen& s, const std::string& step, std::chrono::seconds within) {
        Picture p;
        for (auto end = clock_type::now() + within; clock_type::now() < end;) {
            p = grab();
            if (s.shown(p)) {
                e2e::write_png(e2e::output_folder() / ("flow-e2e-" + step + ".png"), p.width, p.height, p.rgb);
                return true;
            }
            std::this_thread::sleep_for(150ms);
        }
        e2e::write_png(e2e::output_folder() / ("flow-e2e-" + step + "-not-found.png"), p.width, p.height, p.rgb);
        return false;
    }
    void click(double ux, double uy) {
        Picture p = grab();
        const int px = int((ux / 120 + 0.5) * p.width), py = int((uy / 75 + 0.5) * p.height);
        e2e::run({"xdotool", "mousemove", "--window", std::to_string(xid), std::to_string(px), std::to_string(py)});
        std::this_thread::sleep_for(300ms);
        // Held a moment, as a player clicks, so that a slow frame sees the button.
        e2e::run({"xdotool", "mousedown", "--window", std::to_string(xid), "1"});
        std::this_thread::sleep_for(150ms);
        e2e::run({"xdotool", "mouseup", "--window", std::to_string(xid), "1"});
    }
    // The game reads the keys once a frame: a key is held a moment, as a player does, so
    // that a slow frame does not miss it.
    void key(const std::string& k) {
        e2e::run({"xdotool", "keydown", "--window", std::to_string(xid), k});
        std::this_thread::sleep_for(250ms);
        e2e::run({"xdotool", "keyup", "--window", std::to_string(xid), k});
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

    fs::path home;
    pid_t pid = -1;
    unsigned long xid = 0;
    XScreen x;
    clock_type::time_point started;
};

TEST_F(FlowE2E, FromTheSplashThroughEveryModeAndBackToQuitting) {
    ASSERT_TRUE(wait_for(main_menu, "1-main-menu"));
    const double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
    std::printf("main menu after %.1f s\n", seconds);
    EXPECT_LT(seconds, 20.0) << "the main menu came late";

    // Strategy, its first world, a marble sent, the pause bar; its map entry leads back.
    click(32, 2.5);
    ASSERT_TRUE(wait_for(world_map, "2-strategy-map"));
    std::this_thread::sleep_for(1s);
    click(0, 32);
    // A player new to the mode reads its rules first; Continue starts the game.
    ASSERT_TRUE(wait_for(rules_page, "3-strategy-rules", 40s));
    std::this_thread::sleep_for(1200ms);
    click(30, 31);
    ASSERT_TRUE(wait_for(wave, "3-first-wave", 40s));
    std::this_thread::sleep_for(1s);
    // The game reads the button once a frame: held a moment, as a player does, it sends.
    e2e::run({"xdotool", "mousedown", "--window", std::to_string(xid), "1"});
    std::this_thread::sleep_for(300ms);
    e2e::run({"xdotool", "mouseup", "--window", std::to_string(xid), "1"});
    std::this_thread::sleep_for(1s);
    key("space");
    ASSERT_TRUE(wait_for(pause_bar, "4-pause-bar"));
    ASSERT_TRUE(wait_for(pause_links, "4-pause-links"));  // the bar's links slide in
    // Portal, back to the world map; the links may still be sliding in on a slow machine,
    // so a click that found nothing is given again.
    bool back_on_map = false;
    for (int i = 0; i < 4 && !back_on_map; ++i) {
        std::this_thread::sleep_for(1s);
        click(50, -20.5);
        back_on_map = seen(world_map, "5-back-to-map", 12s);
    }
    ASSERT_TRUE(back_on_map) << "Portal did not lead back to the world map";
    std::this_thread::sleep_for(1s);
    key("Escape");
    ASSERT_TRUE(wait_for(main_menu, "6-main-menu-again"));

    // Options: Music two steps louder, Done by ENTER.
    std::this_thread::sleep_for(1s);
    click(32, 21.5);
    ASSERT_TRUE(wait_for(options_dialog, "7-options"));
    std::this_thread::sleep_for(1s);
    click(25, -22.5);
    click(25, -22.5);
    key("Return");
    ASSERT_TRUE(wait_for(main_menu, "8-options-done"));

    // Puzzle: the rules first, then the grid; the first puzzle, left with ESC.
    std::this_thread::sleep_for(1s);
    click(32, 9);
    ASSERT_TRUE(wait_for(rules_page, "9-puzzle-rules"));
    std::this_thread::sleep_for(1200ms);
    click(30, 31);  // Continue
    ASSERT_TRUE(wait_for(puzzle_grid, "10-puzzle-grid"));
    std::this_thread::sleep_for(1s);
    click(14, 16);
    ASSERT_TRUE(wait_for(puzzle, "11-puzzle"));
    std::this_thread::sleep_for(1s);
    key("Escape");
    ASSERT_TRUE(wait_for(puzzle_grid, "12-grid-again"));
    std::this_thread::sleep_for(1s);
    key("Escape");
    ASSERT_TRUE(wait_for(main_menu, "13-main-menu-last"));
    std::this_thread::sleep_for(1s);
    key("Escape");
    EXPECT_EQ(status(20s), 0);

    SavedDataLoad back = load_saved_data(home / "Velmirant/Korvel/user-data/Korvel.cnf");
    ASSERT_EQ(back.source, SavedDataLoad::Source::file);
    Value music;
    for (const auto& [k, v] : back.data.options)
        if (k == "Music") music = v;
    EXPECT_EQ(music.to_number(-1), 1.0);
    EXPECT_EQ(back.data.players.size(), 3u);
    EXPECT_TRUE(back.data.current_player_name.has_value());
    bool seen = false;
    for (const SavedProfile& p : back.data.players)
        for (const auto& [k, v] : p.fields)
            if (k == progress_key("GameMode_Enigma", "last-puzzle-seen", version_last)) seen = v == Value("Enigma_Airborn_01");
    EXPECT_TRUE(seen) << "the puzzle looked at was not kept";
}

}  // namespace
}  // namespace korvel
