// Saves at the same moment on one saved file, from threads, with a reader beside them: every
// read finds a whole file (the old content or a new one), every save succeeds, and no
// temporary is left. The ThreadSanitizer build runs it too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "modes/game_mode.hpp"
#include "modes/saved_file.hpp"
#include "modes/saved_file_io.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;

SavedData content_of_writer(int writer) {
    SavedData d = KorvelLocalData::defaults();
    // Large enough to take many pieces to write, so that a reader can meet a file half-way.
    for (int i = 0; i < 150; ++i)
        d.players[std::size_t(writer)].fields.emplace_back(progress_key("Wave" + std::to_string(i), "score", version_best),
                                                           Value(i * writer));
    return d;
}

TEST(SavedFileThreads, SavesAtTheSameMomentNeverShowAHalfWrittenFile) {
    const fs::path folder = fs::temp_directory_path() / ("korvel-threads-" + std::to_string(::getpid()));
    const fs::path file = folder / "Korvel.cnf";
    fs::remove_all(folder);
    const std::vector<SavedData> contents{content_of_writer(0), content_of_writer(1), content_of_writer(2)};
    ASSERT_TRUE(save_saved_data(file, contents[0]));

    constexpr int saves_each = 40;
    std::atomic<int> writers_left{int(contents.size())}, failed_saves{0};
    std::vector<std::thread> writers;
    for (const SavedData& d : contents)
        writers.emplace_back([&, d] {
            for (int i = 0; i < saves_each; ++i)
                if (!save_saved_data(file, d)) ++failed_saves;
            --writers_left;
        });
    int reads = 0, bad_reads = 0;
    while (writers_left > 0) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        if (saved_io::read_bytes(file, bytes, why, 1 << 20) != saved_io::ReadResult::ok) {
            ++bad_reads;
            continue;
        }
        ++reads;
        auto d = decode_saved_data(bytes);
        if (!d || std::find(contents.begin(), contents.end(), *d) == contents.end()) ++bad_reads;
    }
    for (std::thread& t : writers) t.join();

    EXPECT_EQ(failed_saves, 0);
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Korvel.cnf", "Korvel.cnf.bak"}));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace korvel
