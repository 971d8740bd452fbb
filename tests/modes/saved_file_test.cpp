#include "modes/saved_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "modes/game_mode.hpp"
#include "encoding/serialize.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A fresh folder per test, removed afterwards; the saved file lies two folders below it so
// that a save has folders to create.
class SavedFile : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("korvel-saved-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        file = root / "Velmirant" / "user-data" / "Korvel.cnf";
    }
    void TearDown() override {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(root, ec))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    fs::path root, file;
};

SavedData sample(int score) {
    SavedData d = KorvelLocalData::defaults();
    d.players[1].fields.emplace_back(progress_key("Genesis_L0", "score", version_best), Value(score));
    d.players[1].fields.emplace_back(progress_key("Genesis_L0", "time", version_best), Value(61.5));
    d.players[1].fields.emplace_back(progress_key("Enigma_L0", "unlocked", version_last), Value(true));
    d.players[0].fields.emplace_back(Value(Symbol{"words"}), Value(ValueList{Value("AB"), Value(Vec3{1, 2, 3})}));
    d.current_player_name = "Comet";
    d.options = {{"Music", Value(0.25)},        {"Language", Value(Symbol{"german"})}, {"MouseSpeed", Value(-2)},
                 {"ColorBlind", Value(true)},   {"VideoMode", Value(Symbol{"window"})}};
    return d;
}

TEST(Scramble, RoundTripsAndRepeatsEvery1024Bytes) {
    std::vector<std::uint8_t> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    auto scrambled = bytes;
    scramble(scrambled, true);
    EXPECT_NE(scrambled, bytes);
    for (std::size_t i = 0; i + 1024 < bytes.size(); ++i)
        EXPECT_EQ(std::uint8_t(scrambled[i] - bytes[i]), std::uint8_t(scrambled[i + 1024] - bytes[i + 1024]));
    scramble(scrambled, false);
    EXPECT_EQ(scrambled, bytes);
}

TEST(SavedDataEncoding, RoundTripsAndRejectsWhatIsNotSavedData) {
    SavedData d = sample(1500);
    auto bytes = encode_saved_data(d);
    EXPECT_EQ(decode_saved_data(bytes), d);

    // Bytes written without scrambling decode to garbage.
    auto plain = bytes;
    scramble(plain, false);
    std::string why;
    EXPECT_FALSE(decode_saved_data(plain, &why));
    EXPECT_FALSE(why.empty());

    auto scrambled = [](const Datum& d) {
        auto b = object_to_u8vector(d);
        scramble(b, true);
        return b;
    };
    auto kw = [](const char* k) { return Datum::keyword(k); };
    const std::pair<const char*, Datum> wrong[] = {
        {"not a list", Datum(3)},
        {"odd keyword list", make_list({kw("players-list"), Datum::empty_list(), kw("options-list")})},
        {"unknown keyword", make_list({kw("players"), Datum::empty_list()})},
        {"keyword twice", make_list({kw("options-list"), Datum::empty_list(), kw("options-list"), Datum::empty_list()})},
        {"player not a pair", make_list({kw("players-list"), make_list({Datum("Nova")})})},
        {"player name not a string", make_list({kw("players-list"), make_list({cons(Datum(7), Datum::empty_list())})})},
        {"field not a pair", make_list({kw("players-list"), make_list({cons(Datum("Nova"), make_list({Datum(1)}))})})},
        {"current name a number", make_list({kw("current-player-name"), Datum(1)})},
        {"option key a string", make_list({kw("options-list"), make_list({cons(Datum("Music"), Datum(0.5))})})},
    };
    for (const auto& [what, datum] : wrong) EXPECT_FALSE(decode_saved_data(scrambled(datum))) << what;
    // A stored position reads back; one with a coordinate that is not finite is dropped as
    // damage (it would not compare equal to itself once saved again).
    auto with_position = [&](float y) {
        return scrambled(make_list({kw("players-list"),
                                    make_list({cons(Datum("Nova"), make_list({cons(Datum("pos"),
                                                                                   Datum::numbers(std::vector<float>{1.0f, y, 2.0f}))}))})}));
    };
    auto fields = [](const std::optional<SavedData>& d) { return d ? d->players.at(0).fields.size() : 99u; };
    EXPECT_EQ(fields(decode_saved_data(with_position(0.5f))), 1u);
    EXPECT_EQ(fields(decode_saved_data(with_position(NAN))), 0u);
    EXPECT_EQ(fields(decode_saved_data(with_position(INFINITY))), 0u);
    auto truncated = bytes;
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(decode_saved_data(truncated));
    EXPECT_FALSE(decode_saved_data({}));
}

TEST(SavedDataEncoding, OptionsOfTheWrongTypeOrRangeAreLeftOut) {
    SavedData d = KorvelLocalData::defaults();
    d.options = {{"Music", Value(1.5)},         {"SoundFX", Value(1)},          {"MouseSpeed", Value(9)},
                 {"MouseSpeed", Value(2)},      {"Language", Value(Symbol{"klingon"})},
                 {"TexturesDetail", Value("high")}, {"VideoMode", Value(Symbol{"fullscreen-lowres"})},
                 {"ColorBlind", Value(1)},      {"AutoResolution", Value(Symbol{"ask"})},
                 {"FutureOption", Value(ValueList{Value(1)})}};
    std::vector<std::string> dropped;
    auto got = decode_saved_data(encode_saved_data(d), nullptr, &dropped);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->options, (std::vector<std::pair<std::string, Value>>{{"SoundFX", Value(1.0)},
                                                                       {"MouseSpeed", Value(2)},
                                                                       {"VideoMode", Value(Symbol{"fullscreen-lowres"})},
                                                                       {"AutoResolution", Value(Symbol{"ask"})},
                                                                       {"FutureOption", Value(ValueList{Value(1)})}}));
    EXPECT_EQ(dropped.size(), 5u);
    EXPECT_EQ(got->players, d.players);
}

// Integers past 32 bits (a best score of 2^31 and more, a sum of world scores) go in as the
// encoding's reals: the save succeeds and loads back as the same number.
TEST(SavedDataEncoding, IntegersBeyond32BitsAreSavedAsReals) {
    const std::int64_t cases[] = {2'147'483'647, -2'147'483'648, 2'147'483'648, -2'147'483'649, 3'000'000'000,
                                  std::numeric_limits<std::int64_t>::max()};
    for (std::int64_t i : cases) {
        SavedData d = KorvelLocalData::defaults();
        d.players[0].fields.emplace_back(progress_key("Genesis", "score", version_best), Value(ValueList{Value(i)}));
        std::vector<std::uint8_t> bytes;
        ASSERT_NO_THROW(bytes = encode_saved_data(d)) << i;
        auto back = decode_saved_data(bytes);
        ASSERT_TRUE(back) << i;
        const Value& v = std::get<ValueList>(back->players[0].fields[0].second.data)[0];
        const bool fits = i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max();
        EXPECT_EQ(v, fits ? Value(i) : Value(double(i))) << i;
    }
}

TEST_F(SavedFile, SaveCreatesOnlyFoldersAndLoadsBack) {
    SavedData d = sample(10);
    ASSERT_TRUE(save_saved_data(file, d));
    EXPECT_TRUE(fs::is_directory(file.parent_path()));
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));  // nothing to keep yet
    SavedDataLoad load = load_saved_data(file);
    EXPECT_EQ(load.source, SavedDataLoad::Source::file);
    EXPECT_EQ(load.data, d);
    EXPECT_FALSE(load.notice);

    // The next save keeps the previous file as the backup.
    SavedData e = sample(20);
    ASSERT_TRUE(save_saved_data(file, e));
    EXPECT_EQ(load_saved_data(file).data, e);
    EXPECT_EQ(decode_saved_data(read_bytes(file.string() + ".bak")), d);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(SavedFile, NoFileGivesTheDefaults) {
    SavedDataLoad load = load_saved_data(file);
    EXPECT_EQ(load.source, SavedDataLoad::Source::defaults);
    EXPECT_EQ(load.data, KorvelLocalData::defaults());
    EXPECT_FALSE(load.notice);
    EXPECT_FALSE(fs::exists(file.parent_path()));  // nothing is written by a load
}

TEST_F(SavedFile, AnUnreadableFileIsMovedAsideAndTheBackupIsTried) {
    SavedData old = sample(1), current = sample(2);
    ASSERT_TRUE(save_saved_data(file, old));
    ASSERT_TRUE(save_saved_data(file, current));
    auto good = read_bytes(file);
    auto broken = good;
    broken[broken.size() / 2] ^= 0x5a;
    broken.resize(broken.size() - 3);
    write_bytes(file, broken);

    SavedDataLoad load = load_saved_data(file);
    EXPECT_EQ(load.source, SavedDataLoad::Source::backup);
    EXPECT_EQ(load.data, old);
    EXPECT_EQ(load.notice, "SavedData-Restored");
    ASSERT_EQ(load.moved_aside.size(), 1u);
    EXPECT_EQ(read_bytes(load.moved_aside[0]), broken);  // set aside, not deleted
    EXPECT_FALSE(fs::exists(file));

    // A save now writes the file again and keeps the good backup.
    ASSERT_TRUE(save_saved_data(file, load.data));
    EXPECT_EQ(load_saved_data(file).data, old);
    EXPECT_EQ(decode_saved_data(read_bytes(file.string() + ".bak")), old);

    // With the backup unreadable too, both are set aside and the defaults start.
    write_bytes(file, broken);
    write_bytes(file.string() + ".bak", {1, 2, 3});
    SavedDataLoad again = load_saved_data(file);
    EXPECT_EQ(again.source, SavedDataLoad::Source::defaults);
    EXPECT_EQ(again.notice, "SavedData-Reset");
    EXPECT_EQ(again.moved_aside.size(), 2u);
    EXPECT_TRUE(fs::exists(file.string() + ".unreadable-1"));  // an earlier one is never overwritten
}

// An unreadable file that cannot be set aside (every name for it taken) stays where it is,
// and the player is told so, not that it was set aside.
TEST_F(SavedFile, AnUnreadableFileThatCannotBeSetAsideIsSaidToStayInItsPlace) {
    fs::create_directories(file.parent_path());
    write_bytes(file, {1, 2, 3});
    for (int i = 0; i < 1000; ++i) write_bytes(file.string() + (i ? ".unreadable-" + std::to_string(i) : ".unreadable"), {9});
    testing::internal::CaptureStderr();
    SavedDataLoad load = load_saved_data(file);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(load.source, SavedDataLoad::Source::defaults);
    EXPECT_EQ(load.notice, "SavedData-NotSetAside");
    EXPECT_TRUE(load.moved_aside.empty());
    EXPECT_EQ(read_bytes(file), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_NE(err.find("it was left where it is"), std::string::npos) << err;
}

// Runs f in a child process that must finish within a few seconds: a load or save that
// hangs (in open() on a FIFO) fails the test instead of hanging it.
template <class F>
bool finishes_in_time(F f) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10);
        f();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A FIFO where the file or its backup should be would hold open() for ever: it is refused as
// not a regular file and set aside, at load and at save.
TEST_F(SavedFile, AFifoInPlaceOfTheFileIsSetAsideWithoutWaiting) {
    SavedData old = sample(1);
    ASSERT_TRUE(save_saved_data(file, old));
    ASSERT_TRUE(save_saved_data(file, sample(2)));
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_TRUE(finishes_in_time([&] {
        testing::internal::CaptureStderr();
        SavedDataLoad load = load_saved_data(file);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(load.source, SavedDataLoad::Source::backup);
        EXPECT_EQ(load.data, old);
        EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
        ASSERT_EQ(load.moved_aside.size(), 1u);
        EXPECT_TRUE(fs::is_fifo(load.moved_aside[0]));
    }));

    // The backup a FIFO, and FIFOs under the names a save writes through.
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((file.string() + ".bak").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((file.string() + ".tmp").c_str(), 0600), 0);
    EXPECT_TRUE(finishes_in_time([&] {
        SavedDataLoad load = load_saved_data(file);
        EXPECT_EQ(load.source, SavedDataLoad::Source::defaults);
        EXPECT_EQ(load.notice, "SavedData-Reset");
        EXPECT_EQ(load.moved_aside.size(), 2u);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        EXPECT_TRUE(save_saved_data(file, sample(3)));
        EXPECT_EQ(load_saved_data(file).data, sample(3));
    }));
}

// Each level of the list holds the level below twice: 40 levels in a few hundred bytes
// denote 2^40 values. Reading unfolds at most a budget proportional to the file's size,
// so the file is damage, set aside like any other, and the backup serves.
TEST_F(SavedFile, SharedStructureThatWouldExpandWithoutBoundIsDamage) {
    SavedData old = sample(1);
    ASSERT_TRUE(save_saved_data(file, old));
    ASSERT_TRUE(save_saved_data(file, sample(2)));
    Datum level = Datum("x");
    for (int i = 0; i < 40; ++i) level = make_list({level, level});
    auto kw = [](const char* k) { return Datum::keyword(k); };
    Datum whole = make_list({kw("players-list"),
                             make_list({cons(Datum("Nova"), make_list({cons(Datum::name("words"), level)}))}),
                             kw("current-player-name"), Datum("Nova"), kw("options-list"), Datum::empty_list()});
    auto bytes = object_to_u8vector(whole);
    ASSERT_LT(bytes.size(), 1000u);  // the writer keeps the sharing
    scramble(bytes, true);
    write_bytes(file, bytes);
    testing::internal::CaptureStderr();
    SavedDataLoad load = load_saved_data(file);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(load.source, SavedDataLoad::Source::backup);
    EXPECT_EQ(load.data, old);
    EXPECT_NE(err.find("unfolds"), std::string::npos) << err;
    EXPECT_EQ(load.moved_aside.size(), 1u);

    // Sharing a little, as a hand-edited file might, still reads.
    Datum small = Datum("y");
    for (int i = 0; i < 4; ++i) small = make_list({small, small});
    auto ok = object_to_u8vector(make_list({kw("players-list"),
                                            make_list({cons(Datum("Nova"), make_list({cons(Datum::name("words"), small)}))})}));
    scramble(ok, true);
    EXPECT_TRUE(decode_saved_data(ok));
}

// A stored statistic of the wrong kind is dropped at load, with one line however many there
// are, and the rest of the profile stays; fields no reader checks are kept as they are.
TEST_F(SavedFile, FieldsOfTheWrongKindAreLeftOutAndTheRestKept) {
    SavedFieldKinds kinds;
    kinds["gameScore"] = [](const Value& v) { return v.is<std::int64_t>(); };
    kinds["gameWords"] = [](const Value& v) { return v.is<ValueList>(); };
    SavedData d = sample(7);
    auto& nova = d.players[1].fields;
    nova.emplace_back(progress_key("Genesis_W1", "gameScore", version_best), Value(120));
    nova.emplace_back(progress_key("Genesis_W2", "gameScore", version_best), Value("lots"));
    nova.emplace_back(progress_key("Genesis_W3", "gameScore", version_best), Value(ValueList{Value(1)}));
    nova.emplace_back(progress_key("Genesis_W3", "gameWords", version_best), Value(3.5));
    nova.emplace_back(Value(Symbol{"gameScore"}), Value("bare"));
    nova.emplace_back(progress_key("Genesis_W4", "gameUnknown", version_best), Value("kept"));
    ASSERT_TRUE(save_saved_data(file, d));

    testing::internal::CaptureStderr();
    SavedDataLoad load = load_saved_data(file, kinds);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(load.source, SavedDataLoad::Source::file);
    EXPECT_EQ(load.notice, "SavedData-Repaired");
    EXPECT_TRUE(load.moved_aside.empty());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("4 values"), std::string::npos) << err;
    SavedData expected = d;
    auto& kept = expected.players[1].fields;
    kept.erase(kept.end() - 5, kept.end() - 1);
    EXPECT_EQ(load.data, expected);
    // Without checks everything reads as before.
    EXPECT_EQ(load_saved_data(file).data, d);
}

TEST_F(SavedFile, AnUnreadableFileNeverReplacesAGoodBackup) {
    SavedData old = sample(1);
    ASSERT_TRUE(save_saved_data(file, old));
    ASSERT_TRUE(save_saved_data(file, sample(2)));
    write_bytes(file, {9, 9, 9});
    ASSERT_TRUE(save_saved_data(file, sample(3)));
    EXPECT_EQ(decode_saved_data(read_bytes(file.string() + ".bak")), old);
}

// As root every folder is writable: the check then runs as an unprivileged user.
TEST_F(SavedFile, AReadOnlyFolderFailsTheSaveAndKeepsTheOldFile) {
    SavedData old = sample(1);
    ASSERT_TRUE(save_saved_data(file, old));
    auto before = read_bytes(file);
    fs::permissions(root, fs::perms::all, fs::perm_options::add);
    for (fs::path p = file.parent_path(); p != root.parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                               fs::perms::group_read | fs::perms::group_exec);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read | fs::perms::group_read);
    fs::permissions(file.parent_path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0) {
            passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
        }
        ::_exit(save_saved_data(file, sample(2)) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save answered true; 3: could not drop privileges";
    EXPECT_EQ(read_bytes(file), before);
}

// A crash anywhere in a save leaves the old or the new content, never the defaults.
TEST_F(SavedFile, KilledInTheMiddleOfSavingLoadsTheOldOrTheNewProfiles) {
    SavedData old = sample(1);
    SavedData next = sample(2);
    // Enough fields that the file takes many pieces to write.
    for (int i = 0; i < 200; ++i)
        next.players[2].fields.emplace_back(progress_key("Wave" + std::to_string(i), "score", version_best), Value(i));
    static int kill_at = 0;
    bool finished = false;
    int points = 0;
    for (kill_at = 1; !finished && kill_at < 500; ++kill_at) {
        fs::remove_all(root / "Velmirant");
        ASSERT_TRUE(save_saved_data(file, old));
        if (kill_at % 2) {
            ASSERT_TRUE(save_saved_data(file, old));  // with and without a backup present
        }
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            saved_file_testing::set_step_hook([](int step) {
                if (step == kill_at) ::kill(::getpid(), SIGKILL);
            });
            ::_exit(save_saved_data(file, next) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            finished = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            ++points;
        }
        SavedDataLoad load = load_saved_data(file);
        EXPECT_NE(load.source, SavedDataLoad::Source::defaults) << "killed at step " << kill_at;
        EXPECT_TRUE(load.data == old || load.data == next) << "killed at step " << kill_at;
        if (finished) {
            EXPECT_EQ(load.data, next);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(points, 10);
}

TEST_F(SavedFile, TheGameDataLivesInTheUserDataFolder) {
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    EXPECT_EQ(saved_data_path(), root / "Velmirant/Korvel/user-data/Korvel.cnf");
    reload_the_korvel_local_data(saved_data_path());
    KorvelLocalData& data = the_korvel_local_data();
    EXPECT_EQ(data.players_list().list_player_names(), KorvelLocalData::default_player_names());
    EXPECT_EQ(data.players_list().current_player()->name(), "Nova");
    EXPECT_EQ(data.options().get_signal("Music", Value(0.5))->get(), Value(0.5));
    EXPECT_FALSE(take_saved_data_notice());

    data.options().get_signal("Music")->set(Value(0.75));
    data.players_list().add("Lyra");
    ASSERT_TRUE(data.options().save());
    ASSERT_TRUE(data.players_list().save());  // a second save keeps the first as the backup
    reload_the_korvel_local_data(saved_data_path());
    KorvelLocalData& again = the_korvel_local_data();
    EXPECT_EQ(again.options().get_signal("Music", Value(0.5))->get(), Value(0.75));
    EXPECT_EQ(again.players_list().list_player_names().front(), "Lyra");

    // Told once, then never again.
    write_bytes(saved_data_path(), {1, 2, 3});
    reload_the_korvel_local_data(saved_data_path());
    EXPECT_EQ(take_saved_data_notice(), "SavedData-Restored");
    EXPECT_FALSE(take_saved_data_notice());

    // A relative XDG_DATA_HOME is ignored.
    ::setenv("XDG_DATA_HOME", "relative/place", 1);
    EXPECT_TRUE(saved_data_path().is_absolute());
    ::unsetenv("XDG_DATA_HOME");
}

// Two games on one folder, as two processes: the first holds the folder for its whole run;
// the second reads the saved data, is told, and never writes it, not even once the first
// has ended (it would write what it read at its start over what the first saved since), so
// every save of the first stays. Pipes order the steps.
TEST_F(SavedFile, ASecondGameOnTheFolderNeverWritesIt) {
    int to_first[2], from_first[2], to_second[2], from_second[2];
    ASSERT_EQ(::pipe(to_first), 0);
    ASSERT_EQ(::pipe(from_first), 0);
    ASSERT_EQ(::pipe(to_second), 0);
    ASSERT_EQ(::pipe(from_second), 0);
    auto game = [&](auto body) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(20);
            body();
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        return pid;
    };
    char c = 0;
    pid_t first = game([&] {
        reload_the_korvel_local_data(file);
        EXPECT_FALSE(take_saved_data_notice());
        the_korvel_local_data().players_list().add("Ada");
        EXPECT_TRUE(the_korvel_local_data().save());
        EXPECT_EQ(::write(from_first[1], "1", 1), 1);  // saved once, still running
        EXPECT_EQ(::read(to_first[0], &c, 1), 1);
        the_korvel_local_data().players_list().add("Bea");
        EXPECT_TRUE(the_korvel_local_data().save());
    });
    ASSERT_EQ(::read(from_first[0], &c, 1), 1);
    pid_t second = game([&] {
        testing::internal::CaptureStderr();
        reload_the_korvel_local_data(file);
        EXPECT_EQ(take_saved_data_notice(), "SavedData-InUse");
        EXPECT_EQ(the_korvel_local_data().players_list().list_player_names().front(), "Ada");  // it reads the data
        the_korvel_local_data().players_list().add("Cyd");
        EXPECT_EQ(the_korvel_local_data().save(), SaveResult::not_tried);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("another Korvel is running on the saved data in " + file.parent_path().string()), std::string::npos)
            << err;
        EXPECT_EQ(::write(from_second[1], "3", 1), 1);
        EXPECT_EQ(::read(to_second[0], &c, 1), 1);  // the first has ended
        EXPECT_EQ(the_korvel_local_data().save(), SaveResult::not_tried);
    });
    ASSERT_EQ(::read(from_second[0], &c, 1), 1);
    ASSERT_EQ(::write(to_first[1], "2", 1), 1);
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(::write(to_second[1], "4", 1), 1);
    ::waitpid(second, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {to_first[0], to_first[1], from_first[0], from_first[1], to_second[0], to_second[1], from_second[0],
                   from_second[1]})
        ::close(fd);

    std::vector<std::string> saved;
    for (const SavedProfile& p : load_saved_data(file).data.players) saved.push_back(p.name);
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(saved.begin(), saved.begin() + 2), (std::vector<std::string>{"Bea", "Ada"}));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), "Cyd"), 0);

    // Once the first game has ended the folder is free again.
    reload_the_korvel_local_data(file);
    EXPECT_FALSE(take_saved_data_notice());
    EXPECT_TRUE(the_korvel_local_data().save());
}

// A saved-data folder that cannot be made (a plain file where a folder of its path should
// be): the defaults, nothing moved or written, and the player told that nothing will be
// saved this time, not that something was set aside.
TEST_F(SavedFile, AFolderThatCannotBeMadeSaysNothingWillBeSaved) {
    write_bytes(root / "Velmirant", {1, 2, 3});
    testing::internal::CaptureStderr();
    reload_the_korvel_local_data(file);
    EXPECT_EQ(take_saved_data_notice(), "SavedData-NoFolder");
    EXPECT_EQ(the_korvel_local_data().players_list().list_player_names().size(), 3u);
    EXPECT_EQ(the_korvel_local_data().save(), SaveResult::not_tried) << "nothing is tried, so no failure is told";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be made"), std::string::npos) << err;
    EXPECT_EQ(err.find("left where it is"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(root / "Velmirant"), (std::vector<std::uint8_t>{1, 2, 3}));
    reload_the_korvel_local_data({});
}

// Saves killed half-way leave temporaries; the next game to hold the folder removes them,
// and nothing else.
TEST_F(SavedFile, TheGameRemovesTemporariesOfSavesThatNeverFinished) {
    fs::create_directories(file.parent_path());
    for (const char* dead : {"Korvel.cnf.tmp", "Korvel.cnf.bak.tmp", "Korvel.cnf.tmp-123-4", "Korvel.cnf.bak.tmp-5-6"})
        write_bytes(file.parent_path() / dead, {1, 2});
    write_bytes(file.parent_path() / "notes.tmp", {3});
    reload_the_korvel_local_data(file);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(file.parent_path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Korvel.lock", "notes.tmp"}));
}

}  // namespace
}  // namespace korvel
