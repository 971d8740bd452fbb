// The saved data's file operations, through the interface every system implements: the
// same cases run on Linux and, built for Windows, under wine.
#include "modes/saved_file_io.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using saved_io::ReadResult;

// Gives each test its own folder under the system's temporary directory and removes it afterwards.
class SavedFileIo : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock count and the test's name together keep the folders of different tests and
        // runs apart, without a call tied to one system.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root = fs::temp_directory_path() / ("korvel-io-" + std::to_string(stamp) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root);
    }
    void TearDown() override {
        // The overload taking an error code does not throw on a file system error, so a failed
        // clean-up does not fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static std::string text_of(const fs::path& p) {
        // Binary mode keeps Windows from translating line ends, so the comparison is byte for
        // byte.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The span only borrows the string's memory. A temporary, as in bytes_of("x"), lives until the
    // end of the full expression, which covers the call it is passed to; the span must not be
    // stored beyond that.
    static std::span<const std::uint8_t> bytes_of(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }
    fs::path root;
};

TEST_F(SavedFileIo, WritesReplaceAnExistingFileWholeAndReadBack) {
    const fs::path file = root / "Korvel.cnf";
    // 700 bytes make pieces of 256, 256 and 188. The second text is shorter, so leftovers of the
    // first would show if the file were overwritten in place.
    const std::string first(700, 'a'), second = "second";
    int steps = 0;
    std::string why;
    ASSERT_TRUE(saved_io::write_file_atomically(file, bytes_of(first), [&] { ++steps; }, why)) << why;
    // Made, three pieces of 256 bytes, the switch.
    EXPECT_EQ(steps, 5);
    // The second write lands on an existing file: the system's move must replace it.
    ASSERT_TRUE(saved_io::write_file_atomically(file, bytes_of(second), [] {}, why)) << why;
    EXPECT_EQ(text_of(file), second);
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);  // no temporary left

    std::vector<std::uint8_t> out;
    EXPECT_EQ(saved_io::read_bytes(file, out, why, 1 << 20), ReadResult::ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), second);
    // The limit of 3 is below the file's 6 bytes: the read is refused with a reason, not cut
    // short.
    EXPECT_EQ(saved_io::read_bytes(file, out, why, 3), ReadResult::failed);
    EXPECT_EQ(why, "too large for a saved-data file");
}

// A missing file is an ordinary answer, also when its folder is missing, while something that
// exists but cannot be read as a file is a failure. Callers can therefore start afresh on the
// first without hiding the second.
TEST_F(SavedFileIo, MissingFilesAndFoldersAreToldApart) {
    std::vector<std::uint8_t> out;
    std::string why;
    EXPECT_EQ(saved_io::read_bytes(root / "none", out, why, 1 << 20), ReadResult::missing);
    EXPECT_EQ(saved_io::read_bytes(root / "no-folder" / "none", out, why, 1 << 20), ReadResult::missing);
    fs::create_directories(root / "a-folder");
    EXPECT_EQ(saved_io::read_bytes(root / "a-folder", out, why, 1 << 20), ReadResult::failed);
    // A write into a folder that does not exist fails, says why and leaves nothing.
    EXPECT_FALSE(saved_io::write_file_atomically(root / "no-folder" / "f", bytes_of("x"), [] {}, why));
    EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(root / "no-folder"));
}

TEST_F(SavedFileIo, ALeftOverTemporaryDoesNotStopTheWriteAndMovingAsideKeepsTheBytes) {
    const fs::path file = root / "Korvel.cnf";
    // The unnamed stream is closed at the end of this statement, so the leftover is complete on
    // disk before the write begins.
    std::ofstream(root / "Korvel.cnf.tmp") << "left over";
    std::string why;
    ASSERT_TRUE(saved_io::write_file_atomically(file, bytes_of("new"), [] {}, why)) << why;
    EXPECT_EQ(text_of(file), "new");

    const fs::path aside = root / "Korvel.cnf.unreadable";
    ASSERT_TRUE(saved_io::rename_aside(file, aside));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(text_of(aside), "new");
    // The file has already been moved, so there is nothing left to rename and the answer is false.
    EXPECT_FALSE(saved_io::rename_aside(file, aside));
    saved_io::sync_folder(root);  // no effect to see; it must not fail on an existing folder
}

TEST_F(SavedFileIo, ALockIsHeldByOneHolderAtATime) {
    const fs::path lock = root / "Korvel.lock";
    std::unique_ptr<saved_io::FileLock> first, second;
    std::string why;
    ASSERT_EQ(saved_io::FileLock::take(lock, first, why), saved_io::FileLock::Result::taken) << why;
    // The second attempt comes from the same process, so the lock has to exclude other holders
    // there too, and not only other processes. A refused attempt leaves the pointer empty.
    EXPECT_EQ(saved_io::FileLock::take(lock, second, why), saved_io::FileLock::Result::held_elsewhere);
    EXPECT_FALSE(second);
    // Destroying the holder releases the lock; the lock file may remain without blocking the next
    // attempt.
    first.reset();
    EXPECT_EQ(saved_io::FileLock::take(lock, second, why), saved_io::FileLock::Result::taken) << why;
    // A lock file that cannot be created is a failure, kept distinct from a lock that someone else
    // holds.
    EXPECT_EQ(saved_io::FileLock::take(root / "no-folder" / "Korvel.lock", first, why), saved_io::FileLock::Result::failed);
}

}  // namespace
}  // namespace korvel
