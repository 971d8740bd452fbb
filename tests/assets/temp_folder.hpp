// A fresh folder below the system's temporary folder, removed with its contents at the end
// of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::testing {

// Owns a folder on disk for as long as the object lives; tests keep it as a local or a fixture
// member.
class TempFolder {
public:
    TempFolder() {
        // Null when no test is running, in which case the plain name "test" is used.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "korvel-assets-";
        name += info ? std::string(info->test_suite_name()) + "-" + info->name() : "test";
        // Parameterized tests have slashes in their names. Left in, they would nest folders, and
        // removing the innermost would leave its parents behind.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        // The random number keeps runs of the same test apart.
        path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The overload with an error code reports failure without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const { return path_ / std::string(relative); }

    // Writes a file (making its folders) below the folder.
    void write(std::string_view relative, std::span<const std::uint8_t> bytes) const {
        const auto file = *this / relative;
        std::filesystem::create_directories(file.parent_path());
        // Truncates, so writing a name again replaces its content; tests swap a pack for a damaged
        // one this way.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void write(std::string_view relative, std::string_view text) const {
        // Passes the characters on as raw bytes, without a terminator.
        write(relative, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace korvel::testing
