// The real program under Xvfb, started on hostile saved data and ended from outside: a FIFO
// where the saved file should be, a file whose values share structure without bound, a
// backup holding a statistic of the wrong kind, and a window destroyed by another client.
// Every case starts the game, says what it found on standard error, and ends with status 0.
// One more starts a copy of the program alone in a folder, where only the pack it carries
// can give it its pictures, and one starts a second game on the saved data of a running one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/e2e_support.hpp"
#include "encoding/serialize.hpp"
#include "modes/game_mode.hpp"
#include "modes/saved_file.hpp"
#include "modes/saved_file_io.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a command and answers what it printed.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The program with its saved data in a folder of the test's own, standard error in a file.
class HostileStart : public ::testing::Test {
protected:
    void SetUp() override {
        const char* program = std::getenv("KORVEL_PROGRAM");
        ASSERT_TRUE(program && *program) << "KORVEL_PROGRAM names the game";
        korvel = program;
        home = e2e::output_folder() / ("hostile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(home);
        folder = home / "Velmirant/Korvel/user-data";
        fs::create_directories(folder);
        file = folder / "Korvel.cnf";
    }
    void TearDown() override {
        for (pid_t p : {pid, other})
            if (p > 0) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
    }

    void start(const char* err_name = "stderr") {
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (home / err_name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::string a0 = korvel.string(), a1 = "-window";
        char* argv[] = {a0.data(), a1.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The game's window, once it is shown; empty when the program ended or never showed one.
    // The limits are generous: they are waits on a condition, which cost their length only
    // when the program fails, and a sanitized program on a busy machine starts slowly.
    std::string window(std::chrono::seconds within = 120s) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            std::string id = output_of("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
            if (!id.empty()) return id.substr(0, id.find('\n'));
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return {};
            }
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }

    // Waits until the game has drawn in its window: a picture with something lit in it, and
    // another one after it, so that more than one frame has gone by.
    bool drawn(const std::string& id, std::chrono::seconds within = 120s) {
        XScreen x;
        const unsigned long window = std::stoul(id);
        int lit_pictures = 0;
        for (auto end = std::chrono::steady_clock::now() + within; x.ok() && std::chrono::steady_clock::now() < end;) {
            int width = 0, height = 0;
            if (x.size(window, width, height)) {
                const std::vector<std::uint8_t> rgb = x.grab(window, width, height);
                if (std::any_of(rgb.begin(), rgb.end(), [](std::uint8_t c) { return c > 40; }) && ++lit_pictures >= 2) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The exit status, or -1 when the program is still running after the time or was killed.
    int status(std::chrono::seconds within = 60s) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }

    // Presses the keys, then ESC, on the window until the program ends (ESC leads through
    // the splash screens to the main menu and ends the game there); answers the exit status,
    // or -1 when it still runs after two minutes of it.
    int leave(const std::string& id, std::vector<std::string> keys = {}) {
        keys.push_back("Escape");
        for (int i = 0; i < 120; ++i) {
            for (const std::string& key : keys) e2e::run({"xdotool", "key", "--window", id, key});
            if (const int st = status(1s); st >= 0) return st;
        }
        return -1;
    }

    std::string err(const char* err_name = "stderr") const { return read_text(home / err_name); }

    fs::path korvel, home, folder, file;
    pid_t pid = -1;
    pid_t other = -1;  // a second game, while pid is the first
};

// A FIFO named like the saved file would hold the start-up in open() for ever. It is set
// aside unread and the game starts; another client then destroys the window, which ends the
// game as a close does.
TEST_F(HostileStart, AFifoForTheSavedFileAndAWindowDestroyedFromOutside) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    start();
    const std::string id = window();
    ASSERT_FALSE(id.empty()) << "no window; standard error:\n" << err();
    ASSERT_TRUE(drawn(id)) << "the window never showed a picture; standard error:\n" << err();
    ASSERT_EQ(e2e::run({"xdotool", "windowclose", id}), 0);
    EXPECT_EQ(status(), 0) << err();
    const std::string e = err();
    EXPECT_NE(e.find("not a regular file"), std::string::npos) << e;
    EXPECT_NE(e.find("destroyed from outside"), std::string::npos) << e;
    EXPECT_EQ(e.find("X Error of failed request"), std::string::npos) << e;
    EXPECT_TRUE(fs::is_fifo(file.string() + ".unreadable")) << e;
}

// The window destroyed from outside at moments of the start-up where pictures and sounds
// are still being read on other threads: at its first picture, in the splash screens a
// little later each time, and as the main menu comes in. Each game ends as after a close,
// with status 0 and nothing said by the window system's default error handler or by a
// sanitizer.
TEST_F(HostileStart, AWindowDestroyedFromOutsideAtAnyMomentOfTheStartUp) {
    const struct Moment {
        std::chrono::milliseconds after_picture;
        int escapes;  // ESC leads through the splash screens to the main menu
    } moments[] = {{0ms, 0}, {300ms, 0}, {800ms, 0}, {1500ms, 0}, {2500ms, 0}, {0ms, 3}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(std::to_string(m.after_picture.count()) + " ms after the first picture, " +
                     std::to_string(m.escapes) + " ESC");
        fs::remove_all(folder);
        fs::create_directories(folder);
        start();
        const std::string id = window();
        ASSERT_FALSE(id.empty()) << "no window; standard error:\n" << err();
        ASSERT_TRUE(drawn(id)) << "the window never showed a picture; standard error:\n" << err();
        std::this_thread::sleep_for(m.after_picture);
        for (int i = 0; i < m.escapes; ++i) e2e::run({"xdotool", "key", "--window", id, "Escape"});
        ASSERT_EQ(e2e::run({"xdotool", "windowclose", id}), 0);
        EXPECT_EQ(status(), 0) << err();
        const std::string e = err();
        EXPECT_NE(e.find("destroyed from outside"), std::string::npos) << e;
        for (const char* said : {"X Error of failed request", "Sanitizer", "runtime error", "free()"})
            EXPECT_EQ(e.find(said), std::string::npos) << e;
    }
}

// The saved file unfolds to 2^40 values; its backup is good but for one statistic of the
// wrong kind. The file is set aside, the backup serves without that statistic, the game
// starts and Escape on its main menu ends it with status 0.
TEST_F(HostileStart, ExpandingSavedDataAndAStatisticOfTheWrongKind) {
    Datum level = Datum("x");
    for (int i = 0; i < 40; ++i) level = make_list({level, level});
    auto bomb = object_to_u8vector(make_list({Datum::keyword("players-list"),
                                              make_list({cons(Datum("Nova"), make_list({cons(Datum::name("w"), level)}))})}));
    scramble(bomb, true);
    write_bytes(file, bomb);
    SavedData backup = KorvelLocalData::defaults();
    for (const char* mode : {"Journey_L0", "Genesis_L0", "Journey", "Genesis"}) {
        backup.players[0].fields.emplace_back(progress_key(mode, "gameScore", version_best), Value("lots"));
        backup.players[0].fields.emplace_back(progress_key(mode, "gameTime", version_best), Value(ValueList{Value(1)}));
    }
    backup.players[0].fields.emplace_back(progress_key("Journey_L0", "unlocked", version_last), Value(true));
    write_bytes(file.string() + ".bak", encode_saved_data(backup));

    // Unfolding the file without a bound takes minutes and ends out of memory: the window
    // shows within the wait only when reading stops at its budget.
    start();
    const std::string id = window();
    ASSERT_FALSE(id.empty()) << "no window; standard error:\n" << err();
    // Through the splash to the main menu, where the repaired saved data is told in a box:
    // ENTER closes it, and ESC on the main menu ends the game.
    EXPECT_EQ(leave(id, {"Return"}), 0) << err();
    const std::string e = err();
    EXPECT_NE(e.find("unfolds"), std::string::npos) << e;
    EXPECT_NE(e.find("8 values"), std::string::npos) << e;
    EXPECT_TRUE(fs::exists(file.string() + ".unreadable")) << e;
}

// A second game started while the first runs on the same saved data reads it, says so on
// standard error and in a box, and ends normally; the first's data stays whole. (That the
// second never writes is checked step by step in the saved-file tests.)
TEST_F(HostileStart, ASecondGameOnTheSameSavedDataSavesNothing) {
    SavedData mine = KorvelLocalData::defaults();
    mine.players.insert(mine.players.begin(), SavedProfile{"Ada", {}});
    mine.current_player_name = "Ada";
    ASSERT_TRUE(save_saved_data(file, mine));
    start();
    const std::string first = window();
    ASSERT_FALSE(first.empty()) << "no window; standard error:\n" << err();

    other = std::exchange(pid, -1);
    start("stderr-second");
    const std::string second = window();
    ASSERT_FALSE(second.empty()) << "no second window; standard error:\n" << err("stderr-second");
    // ENTER closes the box that tells it, ESC on the main menu ends the game.
    EXPECT_EQ(leave(second, {"Return"}), 0) << err("stderr-second");
    const std::string e = err("stderr-second");
    EXPECT_NE(e.find("another Korvel is running on the saved data in " + folder.string()), std::string::npos) << e;

    pid = std::exchange(other, -1);
    // The keyboard went with the second window: the first takes it back, as after a click.
    EXPECT_EQ(e2e::run({"xdotool", "windowfocus", "--sync", first}), 0);
    EXPECT_EQ(leave(first), 0) << err();
    EXPECT_EQ(err().find("another Korvel"), std::string::npos) << err();
    SavedDataLoad back = load_saved_data(file);
    EXPECT_EQ(back.source, SavedDataLoad::Source::file);
    EXPECT_EQ(back.data.current_player_name, "Ada");
    // The folder is free once the first has ended.
    std::unique_ptr<saved_io::FileLock> lock;
    std::string why;
    EXPECT_EQ(saved_io::FileLock::take(folder / saved_data_lock_name, lock, why), saved_io::FileLock::Result::taken) << why;
}

// What a fresh game saves of its own defaults reads back whole on the next start: no value
// is told as repaired (a missing yes/no stored as nothing, a whole mouse step stored as a
// real number would be dropped with a notice on every second launch).
TEST_F(HostileStart, TheGamesOwnSavedDataReadsBackWithoutANotice) {
    for (int run = 0; run < 2; ++run) {
        start();
        const std::string id = window();
        ASSERT_FALSE(id.empty()) << "no window; standard error:\n" << err();
        EXPECT_EQ(leave(id), 0) << err();
        ASSERT_TRUE(fs::exists(file)) << "the first run saved nothing; standard error:\n" << err();
        const std::string e = err();
        EXPECT_EQ(e.find("not valid"), std::string::npos) << "run " << run << ":\n" << e;
    }
}

// The program registers the pack it carries after its window shows the first frame: the
// pictures the splash screens and the main menu ask for are all found in it, by a copy of
// the program with no pack file beside it to fall back on.
TEST_F(HostileStart, AProgramAloneInItsFolderFindsItsPicturesInThePackItCarries) {
    const fs::path alone = home / "program";
    fs::create_directories(alone);
    fs::copy_file(korvel, alone / "korvel");
    korvel = alone / "korvel";
    start();
    const std::string id = window();
    ASSERT_FALSE(id.empty()) << "no window; standard error:\n" << err();
    EXPECT_EQ(leave(id), 0) << err();
    const std::string e = err();
    EXPECT_EQ(e.find("not-found"), std::string::npos) << e;
    EXPECT_EQ(e.find("cannot load"), std::string::npos) << e;
}

}  // namespace
}  // namespace korvel
