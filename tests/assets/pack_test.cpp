/*
 * Exercises asset packs from layout and assembly through writing, extraction and caching to the
 * order in which sources are searched. Most tests make patterned entries, turn them into pack
 * bytes and a directory, and compare what the reader gives back with the originals. The fixtures
 * rebuild a temporary folder, a pack file and its table for each test, so a test may cut, damage
 * or delete the pack freely. Reported problems are caught by a log that takes over the shared
 * reporter while it lives, so it has to exist before the look-ups whose lines are counted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "assets/asset_pack.hpp"
#include "assets/pack.hpp"
#include "assets/pack_fixture.hpp"
#include "assets/pack_tools.hpp"
#include "assets/temp_folder.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"

namespace korvel {
namespace {

using testing::bytes_of;
using testing::pattern;
using testing::TempFolder;
using testing::text_of;

// Source content of one pack entry, kept so that extracted bytes can be compared with it.
struct Entry {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Describes the entries by name, size and checksum only. The content is supplied later by a
// callback, which is how a test can offer bytes that no longer match the table.
std::vector<PackInput> inputs_of(const std::vector<Entry>& entries) {
    std::vector<PackInput> inputs;
    for (const auto& e : entries) inputs.push_back({e.name, e.bytes.size(), pack_checksum(e.bytes)});
    return inputs;
}

// Assembles the entries into a pack in memory and answers its bytes and its directory.
std::pair<std::string, std::vector<PakFile>> assemble(const std::vector<Entry>& entries) {
    const auto inputs = inputs_of(entries);
    auto table = create_pakfile_table(inputs);
    std::ostringstream out;
    // Assembly asks for content by directory entry, so the bytes are found by name and not by
    // position.
    assemble_pakfile(table, out, [&](const PakFile& entry) {
        for (const auto& e : entries) {
            if (e.name == entry.name) return e.bytes;
        }
        return std::vector<std::uint8_t>{};
    });
    return {out.str(), std::move(table)};
}

// Turns the plain directory list into the PakTable that the reader looks names up in.
void fill(PakTable& table, const std::vector<PakFile>& entries) {
    for (const auto& e : entries) table.add(e);
}

// Collects what the reader reports while it lives.
class ReportLog {
public:
    // The installed callback holds this object's address, so the log has to stay where it was
    // constructed until the destructor takes the callback out again.
    ReportLog() {
        previous_ = set_asset_problem_reporter([this](const std::string& line) { lines.push_back(line); });
    }
    // Puts back the reporter that was active before, so logs that overlap must end in reverse
    // order of their construction.
    ~ReportLog() { set_asset_problem_reporter(previous_); }
    // One element for each reported line, in the order of reporting; tests check both the count
    // and the text.
    std::vector<std::string> lines;

private:
    // What set_asset_problem_reporter answered at construction, kept for the destructor.
    AssetProblemReporter previous_;
};

// Offsets are rounded up to a multiple of 4. The first entry ends at 10418 and is padded to 10420;
// the second ends at 32873 and is padded to 32876; the third ends at 57491, and one byte of
// padding makes the pack 57492 long. The filler starts again from its first letter at each gap,
// whatever the position in the pack.
TEST(PackLayout, AlignsEveryEntryAndFillsFromCafe) {
    const auto [pack, table] = assemble({{"data/images-lowres/skybox/ellipses-up.jpg", pattern(10418, 1)},
                                         {"data/images/falloff-xray.jpg", pattern(22453, 2)},
                                         {"data/images-lowres/skybox/Token-front.jpg", pattern(24615, 3)}});
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].offset, 0u);
    EXPECT_EQ(table[1].offset, 10420u);
    EXPECT_EQ(table[2].offset, 32876u);
    ASSERT_EQ(pack.size(), 57492u);
    EXPECT_EQ(pack.substr(10418, 2), "ca");
    EXPECT_EQ(pack.substr(32875, 1), "f");  // 22453 + 10420 = 32873: "caf"
    EXPECT_EQ(pack.substr(32873, 3), "caf");
    EXPECT_EQ(pack.back(), 'c');
}

// An entry of 8 bytes gets no filler, so the next starts at 8. That one ends at 13 and takes three
// filler bytes up to 16, where the last entry's 4 bytes end exactly at 20.
TEST(PackLayout, AnAlignedEndIsFollowedDirectlyByTheNextEntry) {
    const auto [pack, table] = assemble({{"a", pattern(8, 1)}, {"b", pattern(5, 2)}, {"c", pattern(4, 3)}});
    EXPECT_EQ(table[1].offset, 8u);
    EXPECT_EQ(table[2].offset, 16u);
    EXPECT_EQ(pack.size(), 20u);
    EXPECT_EQ(pack.substr(13, 3), "caf");
}

TEST(PackLayout, AssemblyRefusesBytesThatChangedSinceTheTable) {
    const std::vector<Entry> entries{{"a", pattern(8, 1)}};
    const auto table = create_pakfile_table(inputs_of(entries));
    std::ostringstream out;
    // The offered bytes have the right length but another seed, so the size alone could not tell
    // them apart; the checksum in the table does.
    EXPECT_THROW(assemble_pakfile(table, out, [](const PakFile&) { return pattern(8, 9); }), Error);
}

TEST(PackTools, WritingAPackFileLeavesEitherTheWholePackOrNothing) {
    TempFolder folder;
    const std::vector<Entry> entries{{"a", pattern(3000, 1)}, {"b", pattern(5000, 2)}};
    const auto table = create_pakfile_table(inputs_of(entries));
    // Serves both names in the table: whatever is not "a" is taken to be "b".
    const auto bytes_of_entry = [&](const PakFile& entry) { return entry.name == "a" ? entries[0].bytes : entries[1].bytes; };
    // The finished pack and the name it carries while being written. Checking both after each
    // attempt shows that the real name holds a whole pack or is absent, and that no partial file
    // remains.
    const auto pack = folder.path() / "korveldata.pak";
    const auto part = folder.path() / "korveldata.pak.part";

    // The first write succeeds and leaves a known good pack, which the failing write below must
    // not disturb.
    write_pakfile(table, pack, bytes_of_entry);
    EXPECT_EQ(text_of(read_whole_file(pack)), assemble(entries).first);
    EXPECT_FALSE(std::filesystem::exists(part));

    // Bytes that changed since the table: the old pack stays, no part file is left behind.
    EXPECT_THROW(write_pakfile(table, pack, [](const PakFile& e) { return pattern(e.size, 9); }), Error);
    EXPECT_EQ(text_of(read_whole_file(pack)), assemble(entries).first);
    EXPECT_FALSE(std::filesystem::exists(part));

    // A disk that fills up part-way (a file size limit stands in for it, in a child so the limit
    // binds nothing else): the error says why, and no short pack takes the real name. Small
    // entries stay in the stream's buffer until it is closed, so only the close can fail.
    std::filesystem::remove(pack);
    // 600 + 700 + 800 bytes are all multiples of 4, so the pack is 2100 bytes long without
    // padding, well over the limit of 1024 set below.
    const std::vector<Entry> small{{"a", pattern(600, 1)}, {"b", pattern(700, 2)}, {"c", pattern(800, 3)}};
    const auto small_table = create_pakfile_table(inputs_of(small));
    const auto write_under_a_size_limit = [&]() -> int {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error code that can reach the message.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            // The names are single letters from 'a' on, so the first letter gives the index: "c"
            // is small[2].
            write_pakfile(small_table, pack, [&](const PakFile& e) { return small[e.name[0] - 'a'].bytes; });
        } catch (const Error& e) {
            const bool told = std::string(e.what()).find("File too large") != std::string::npos;
            // Exit code 0 means that the error named its cause and neither file exists; 2 means
            // that one of these did not hold.
            return told && !std::filesystem::exists(pack) && !std::filesystem::exists(part) ? 0 : 2;
        }
        // Reached only if the write reported success, which gets its own code to tell it from a
        // wrong error.
        return 3;
    };
    // The statement runs in a child process, so the signal setting and the limit end with it.
    // _exit skips the destructors and exit handlers there, leaving the temporary folder's removal
    // to the parent.
    EXPECT_EXIT(_exit(write_under_a_size_limit()), ::testing::ExitedWithCode(0), "");
}

// Names compare by byte value, so "B.jpg" comes before "a" and "z.jpg". Folders are sorted among
// the files beside them: everything in "a" is visited between the two pictures.
TEST(PackTools, WalkVisitsRegularFilesInNameOrderJoinedWithSlashes) {
    TempFolder folder;
    folder.write("data/sounds/b.ogg", "b");
    folder.write("data/images/z.jpg", "z");
    folder.write("data/images/a/deep.png", "d");
    folder.write("data/images/B.jpg", "B");
    std::vector<std::string> seen;
    walk_directory(folder / "data", [&](const std::string& path) { seen.push_back(path); });
    const std::string root = (folder / "data").string();
    EXPECT_EQ(seen, (std::vector<std::string>{root + "/images/B.jpg", root + "/images/a/deep.png",
                                              root + "/images/z.jpg", root + "/sounds/b.ogg"}));

    // The walk above gives paths that include the starting folder, whereas pack inputs are named
    // relative to the folder passed in and so begin with "data/".
    const auto inputs = pack_inputs_below(folder.path());
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0].name, "data/images/B.jpg");
    EXPECT_EQ(inputs[3].name, "data/sounds/b.ogg");
}

TEST(PackTools, WalkRefusesEntriesThatAreNeitherFoldersNorFiles) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "data");
    // A named pipe is neither a folder nor a regular file, and can be made without special rights.
    ASSERT_EQ(mkfifo((folder / "data/pipe").c_str(), 0600), 0);
    try {
        walk_directory(folder / "data", [](const std::string&) {});
        // Without this, a walk that silently skipped the pipe would pass the test, since the only
        // other check sits in the catch block.
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "unknown file type for file: " + (folder / "data").string() + "/pipe");
    }
}

TEST(PackTools, DumpWritesTheDirectoryModule) {
    // The fields are name, size, offset and checksum. The second entry covers two details of the
    // output: quotes in a name are escaped, and a checksum of 1 is padded to eight hex digits.
    const std::vector<PakFile> table{{"data/images/a.jpg", 10418, 0, 0xdeadbeef},
                                     {"data/sounds/\"odd\".ogg", 3, 10420, 1}};
    std::ostringstream out;
    dump_pakfile_table(table, out, "test_table");
    const std::string text = out.str();
    EXPECT_NE(text.find(std::string(pakfile_type_id)), std::string::npos);
    EXPECT_NE(text.find("const PakDirectoryEntry test_table[] = {"), std::string::npos);
    EXPECT_NE(text.find("{\"data/images/a.jpg\", 10418u, 0u, 0xdeadbeefu},"), std::string::npos);
    EXPECT_NE(text.find("{\"data/sounds/\\\"odd\\\".ogg\", 3u, 10420u, 0x00000001u},"), std::string::npos);
    EXPECT_NE(text.find("const std::size_t test_table_size = 2;"), std::string::npos);
}

// A pack file in a temporary folder with its directory.
class PackFileTest : public ::testing::Test {
protected:
    // With padding to multiples of 4, a.jpg fills 0 to 1001, b.png 1004 to 5100 and c.ogg 5100 to
    // 5433, and the file ends at 5436. The tests that cut the pack at 2000 bytes rely on these
    // positions: a.jpg stays whole, b.png loses its tail and c.ogg lies wholly beyond the cut.
    void SetUp() override {
        entries = {{"data/images/a.jpg", pattern(1001, 1)},
                   {"data/images/b.png", pattern(4096, 2)},
                   {"data/sounds/c.ogg", pattern(333, 3)}};
        auto [bytes, directory] = assemble(entries);
        pack_bytes = bytes;
        fill(table, directory);
        folder.write("korveldata.pak", pack_bytes);
    }
    std::filesystem::path pack() const { return folder / "korveldata.pak"; }

    TempFolder folder;
    // The original content, against which extracted bytes are compared.
    std::vector<Entry> entries;
    // The intact pack as a string, from which tests derive cut or damaged copies.
    std::string pack_bytes;
    PakTable table;
};

TEST_F(PackFileTest, ExtractsEveryEntryFromAFileAndFromMemory) {
    // One shared block for the whole loop, so that the pointers of extracted entries can be
    // compared with its start.
    const auto memory = own_bytes(bytes_of(pack_bytes));
    for (const auto& e : entries) {
        const auto from_file = extract_from_pakfile(pack(), table, e.name);
        ASSERT_TRUE(from_file) << e.name;
        EXPECT_EQ(from_file->size(), e.bytes.size());
        EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), from_file->bytes().begin())) << e.name;

        const auto from_memory = extract_from_pakfile(PackInMemory{memory}, table, e.name);
        ASSERT_TRUE(from_memory);
        // A view into the pack itself: nothing copied.
        EXPECT_EQ(from_memory->pointer(), memory.pointer() + table.find(e.name)->offset);
        EXPECT_EQ(from_memory->size(), e.bytes.size());
    }
    // A name the directory lacks gives an empty result and no exception, from either kind of pack.
    EXPECT_FALSE(extract_from_pakfile(pack(), table, "data/images/missing.jpg"));
    EXPECT_FALSE(extract_from_pakfile(PackInMemory{memory}, table, "data/images/missing.jpg"));
}

// The last argument asks for the entry to be kept. With the file deleted, the second call can
// succeed only from the kept bytes, and the equal pointer shows that they are the same block and
// not a copy.
TEST_F(PackFileTest, ACachedEntryIsReadFromTheFileOnce) {
    const auto first = extract_from_pakfile(pack(), table, "data/images/b.png", true);
    ASSERT_TRUE(first);
    std::filesystem::remove(pack());
    const auto second = extract_from_pakfile(pack(), table, "data/images/b.png", true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pointer(), first->pointer());
    // Entries never cached still need the file.
    EXPECT_THROW(extract_from_pakfile(pack(), table, "data/images/a.jpg"), Error);
}

// Three failing look-ups give two lines: the repeated request for b.png adds none, while c.ogg is
// a different entry. An entry that is whole despite the cut is still served. The name given to the
// pack in memory appears in its line where a pack file shows its path.
TEST_F(PackFileTest, ATruncatedPackReportsEachBrokenEntryOnceAndTreatsItAsMissing) {
    folder.write("korveldata.pak", pack_bytes.substr(0, 2000));  // cuts b.png, loses c.ogg
    ReportLog log;
    EXPECT_TRUE(extract_from_pakfile(pack(), table, "data/images/a.jpg"));
    EXPECT_FALSE(extract_from_pakfile(pack(), table, "data/images/b.png"));
    EXPECT_FALSE(extract_from_pakfile(pack(), table, "data/images/b.png"));
    EXPECT_FALSE(extract_from_pakfile(PackInMemory{own_bytes(bytes_of(pack_bytes.substr(0, 2000))), "cut.pak"},
                                      table, "data/sounds/c.ogg"));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("data/images/b.png"), std::string::npos);
    EXPECT_NE(log.lines[0].find(pack().string()), std::string::npos);
    EXPECT_NE(log.lines[0].find("past the end"), std::string::npos);
    EXPECT_NE(log.lines[1].find("data/sounds/c.ogg"), std::string::npos);
    EXPECT_NE(log.lines[1].find("cut.pak"), std::string::npos);
}

TEST_F(PackFileTest, ACorruptEntryIsReportedAndTreatedAsMissing) {
    std::string damaged = pack_bytes;
    // Flips a single bit inside the entry. Size and offsets still fit, so only the checksum can
    // notice it.
    damaged[table.find("data/sounds/c.ogg")->offset + 10] ^= 0x40;
    folder.write("korveldata.pak", damaged);
    ReportLog log;
    EXPECT_FALSE(extract_from_pakfile(pack(), table, "data/sounds/c.ogg"));
    EXPECT_FALSE(extract_from_pakfile(PackInMemory{own_bytes(bytes_of(damaged))}, table, "data/sounds/c.ogg"));
    EXPECT_TRUE(extract_from_pakfile(pack(), table, "data/images/a.jpg"));
    // The damaged entry was asked for from the file and from memory, yet one line is reported;
    // a.jpg comes through because the damage is confined to c.ogg.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("data/sounds/c.ogg"), std::string::npos);
    EXPECT_NE(log.lines[0].find("corrupt"), std::string::npos);
}

// A pack that cannot be opened is an error for the caller, unlike a missing or broken entry, which
// only gives an empty result.
TEST_F(PackFileTest, APackFileThatCannotBeOpenedThrows) {
    EXPECT_THROW(extract_from_pakfile(folder / "nowhere.pak", table, "data/images/a.jpg"), Error);
}

TEST(AssetPaths, OnlyOrdinaryNamesBelowTheDataFolderAreSafe) {
    for (const char* name : {"data/images/a.jpg", "data/sounds/x-y_z.ogg", "data/images-lowres/skybox/f.jpg"}) {
        EXPECT_TRUE(is_safe_asset_path(name)) << name;
    }
    // Covers the empty name, absolute paths, "..", "." and empty components, backslashes, names
    // outside "data/", and the folder itself with or without its slash. "data/images/../../x"
    // shows that starting with "data/" is not enough.
    for (const char* name : {"", "/etc/passwd", "../data/a.jpg", "data/../../a.jpg", "data/images/../../x",
                             "data//a.jpg", "data/./a.jpg", "data/", "images/a.jpg", "data\\images\\a.jpg",
                             "korveldata.pak", "data"}) {
        EXPECT_FALSE(is_safe_asset_path(name)) << name;
    }
}

// The look-up order over a pack file, an embedded pack and loose files.
class LookupOrderTest : public PackFileTest {
protected:
    // The base set-up runs first because it writes the pack and its table. a.jpg then exists both
    // packed (1001 bytes) and loose ("loose a"), so the result tells which source served it, while
    // only-loose.jpg is absent from the table.
    void SetUp() override {
        PackFileTest::SetUp();
        folder.write("data/images/a.jpg", "loose a");
        folder.write("data/images/only-loose.jpg", "only loose");
    }
    // Makes a new look-up over the test's folder, with its own answer to the filesystem question.
    // Without a resource there is no embedded pack, and the pack file in the folder is used.
    AssetPack pack_with(bool use_filesystem, std::optional<AssetBytes> resource = std::nullopt) {
        return AssetPack(table, AssetPackOptions{
                                    .folder = folder.path(),
                                    .use_filesystem = [use_filesystem] { return use_filesystem; },
                                    .resource = [resource] { return resource; },
                                });
    }
};

TEST_F(LookupOrderTest, ThePackWinsUnlessTheFilesystemSwitchIsOn) {
    const auto off = pack_with(false).extract("data/images/a.jpg");
    ASSERT_TRUE(off);
    EXPECT_EQ(off->size(), 1001u);
    const auto on = pack_with(true).extract("data/images/a.jpg");
    ASSERT_TRUE(on);
    EXPECT_EQ(text_of(on->bytes()), "loose a");
    // A name only the pack has is still found from the pack with the switch on.
    EXPECT_TRUE(pack_with(true).extract("data/images/b.png"));
}

// An empty use_filesystem leaves the choice to the debug switch. The same object changes its
// answer once the switch is set, so the switch is read at look-up time and not fixed at
// construction.
TEST_F(LookupOrderTest, WithoutAnExplicitChoiceTheDebugSwitchDecides) {
    AssetPack lookup(table, AssetPackOptions{.folder = folder.path(), .use_filesystem = {},
                                             .resource = [] { return std::optional<AssetBytes>(); }});
    EXPECT_EQ(lookup.extract("data/images/a.jpg")->size(), 1001u);
    debug_value_set(debug_switch::files_use_filesystem, Value(true));
    const auto loose = lookup.extract("data/images/a.jpg");
    // Switched back before the assertion, since a failing ASSERT_TRUE leaves the test at once and
    // would keep the switch on for the tests that follow.
    debug_value_set(debug_switch::files_use_filesystem, Value(false));
    ASSERT_TRUE(loose);
    EXPECT_EQ(text_of(loose->bytes()), "loose a");
}

TEST_F(LookupOrderTest, ALooseFileServesANameThePackLacks) {
    const auto found = pack_with(false).extract("data/images/only-loose.jpg");
    ASSERT_TRUE(found);
    EXPECT_EQ(text_of(found->bytes()), "only loose");
    EXPECT_FALSE(pack_with(false).extract("data/images/nowhere.jpg"));
}

// a.jpg is available from three places here: embedded, in the pack file and loose. The embedded
// copy has the same size as the pack file's, so size could not tell them apart. It starts at
// offset 0, so its pointer has to equal the start of the resource.
TEST_F(LookupOrderTest, TheEmbeddedPackWinsOverThePackFile) {
    // An embedded pack whose a.jpg differs from the file's.
    const auto [embedded_bytes, embedded_table] =
        assemble({{"data/images/a.jpg", pattern(1001, 77)}, {"data/images/b.png", pattern(4096, 2)},
                  {"data/sounds/c.ogg", pattern(333, 3)}});
    PakTable embedded;
    fill(embedded, embedded_table);
    const auto resource = own_bytes(bytes_of(embedded_bytes));
    AssetPack pack(embedded, AssetPackOptions{.folder = folder.path(), .use_filesystem = {},
                                              .resource = [&] { return resource; }});
    const auto a = pack.extract("data/images/a.jpg");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pointer(), resource.pointer());
    EXPECT_TRUE(pack.has_resource());
}

// The directory still lists a.jpg and b.png although the pack is gone. Being listed does not stop
// the search: a.jpg is found loose, and b.png, which has no loose copy, gives an empty result.
// Three look-ups share one line about the absent pack.
TEST_F(LookupOrderTest, WithoutAnyPackLooseFilesStillServeAndTheLackIsReportedOnce) {
    std::filesystem::remove(pack());
    ReportLog log;
    auto lookup = pack_with(false);
    EXPECT_TRUE(lookup.extract("data/images/only-loose.jpg"));
    const auto a = lookup.extract("data/images/a.jpg");
    ASSERT_TRUE(a);
    EXPECT_EQ(text_of(a->bytes()), "loose a");
    EXPECT_FALSE(lookup.extract("data/images/b.png"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no asset pack"), std::string::npos);
}

// A folder where the pack file should be, and a pack cut short: one clear line each, then
// the loose files serve (and the entries the cut pack still holds whole, from it).
TEST_F(LookupOrderTest, AFolderOrATruncatedPackFileIsToldOnceAndLooseFilesServe) {
    folder.write("data/sounds/c.ogg", "loose c");
    std::filesystem::remove(pack());
    // Creating a folder inside makes the pack's path itself a folder, and one that is not empty.
    std::filesystem::create_directories(pack() / "inside");
    {
        // Each block has its own log and its own look-up, so the counts of the two situations stay
        // apart.
        ReportLog log;
        auto lookup = pack_with(false);
        EXPECT_EQ(lookup.cache_all(), 0u);
        EXPECT_EQ(text_of(lookup.extract("data/images/a.jpg")->bytes()), "loose a");
        EXPECT_EQ(text_of(lookup.extract("data/sounds/c.ogg")->bytes()), "loose c");
        EXPECT_FALSE(lookup.extract("data/images/b.png"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("not a regular file"), std::string::npos) << log.lines[0];
    }
    // The folder has content, which std::filesystem::remove would refuse; it has to be gone before
    // a file can take its name.
    std::filesystem::remove_all(pack());
    folder.write("korveldata.pak", pack_bytes.substr(0, 2000));  // keeps a.jpg, cuts b.png, loses c.ogg
    {
        ReportLog log;
        auto lookup = pack_with(false);
        // Only a.jpg ends (at 1001) before the cut at 2000, so one entry is cached. The others are
        // left to the loose files, where c.ogg exists and b.png does not.
        EXPECT_EQ(lookup.cache_all(), 1u);
        EXPECT_EQ(lookup.extract("data/images/a.jpg")->size(), 1001u);  // whole in the pack
        EXPECT_EQ(text_of(lookup.extract("data/sounds/c.ogg")->bytes()), "loose c");
        EXPECT_FALSE(lookup.extract("data/images/b.png"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("truncated (2000 of"), std::string::npos) << log.lines[0];
    }
}

// A pack file far larger than its directory (here a sparse file of 1 TiB) is read only as
// far as the directory reaches: told once, its entries serve, and its size takes no memory.
TEST_F(LookupOrderTest, APackFileLargerThanItsDirectoryIsReadOnlyAsFarAsTheDirectory) {
    // The cast comes before the shift because 1 << 40 does not fit an int. The result,
    // 1099511627776, is the size expected in the message below.
    std::filesystem::resize_file(pack(), std::uintmax_t(1) << 40);
    ReportLog log;
    auto lookup = pack_with(false);
    EXPECT_EQ(lookup.cache_all(), 3u);
    for (const auto& e : entries) {
        const auto bytes = lookup.extract(e.name);
        ASSERT_TRUE(bytes) << e.name;
        // With both end iterators given, std::equal compares the lengths too, so bytes from beyond
        // the entry would fail the check.
        EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), bytes->bytes().begin(), bytes->bytes().end())) << e.name;
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("larger than its directory (1099511627776 of"), std::string::npos) << log.lines[0];
}

// secret.txt really exists, so an empty result comes from refusing the name and not from a missing
// file. One name climbs out with "..", the other is absolute, and both are tried with the
// filesystem switch off and on.
TEST_F(LookupOrderTest, NamesLeavingTheDataFolderAreRefused) {
    folder.write("secret.txt", "secret");
    ReportLog log;
    for (bool use_filesystem : {false, true}) {
        auto lookup = pack_with(use_filesystem);
        EXPECT_FALSE(lookup.extract("data/../secret.txt"));
        EXPECT_FALSE(lookup.extract((folder / "secret.txt").string()));
    }
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("refusing"), std::string::npos);
}

// With the pack file deleted, the 1001 bytes of a.jpg can come only from the cache: the loose file
// of that name is far shorter, so falling back to it would fail the size check.
TEST_F(LookupOrderTest, CachingTheWholePackFileMakesLaterLookupsReadNothing) {
    auto lookup = pack_with(false);
    EXPECT_EQ(lookup.cache_all(), 3u);
    std::filesystem::remove(pack());
    for (const auto& e : entries) {
        const auto bytes = lookup.extract(e.name);
        ASSERT_TRUE(bytes) << e.name;
        EXPECT_EQ(bytes->size(), e.bytes.size());
    }
    // An embedded pack needs no caching.
    EXPECT_EQ(pack_with(false, own_bytes(bytes_of(pack_bytes))).cache_all(), 0u);
}

}  // namespace
}  // namespace korvel
