/*
 * Checks how language identifiers and locale variables turn into language names, and how the
 * per-user data folder is derived. The locale and folder tests first fix the relevant environment
 * variables through a scoped Env and then call the function under test, so the host's own settings
 * cannot decide the result. When the scope ends the old values return.
 */
#include "platform/window/desktop.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace korvel {
namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class Env {
public:
    ~Env() {
        for (auto& [name, value, had] : saved_)
            had ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str());
    }
    Env& set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        saved_.push_back({name, old ? old : "", old != nullptr});
        // A null value removes the variable, so a case can tell unset from empty.
        value ? setenv(name, value, 1) : unsetenv(name);
        return *this;
    }

private:
    struct Saved {
        std::string name, value;
        // Keeps an unset variable apart from one that was set to an empty string.
        bool had;
    };
    std::vector<Saved> saved_;
};

TEST(Language, IdentifiersUseThePrimaryLanguage) {
    // The low ten bits carry the primary language: 0x0409 and 0x0809 both reduce to 0x009, so both
    // answer english.
    EXPECT_EQ(lang_id_to_symbol(0x0409), "english");
    EXPECT_EQ(lang_id_to_symbol(0x0809), "english");
    EXPECT_EQ(lang_id_to_symbol(0x0419), "russian");
    EXPECT_EQ(lang_id_to_symbol(0x0411), "japanese");
    EXPECT_EQ(lang_id_to_symbol(0x040C), "french");
    EXPECT_EQ(lang_id_to_symbol(0x0407), "german");
    EXPECT_EQ(lang_id_to_symbol(0x0410), "italian");
    EXPECT_EQ(lang_id_to_symbol(0x0C0A), "spanish");
    EXPECT_EQ(lang_id_to_symbol(0x0804), std::nullopt);
    EXPECT_EQ(lang_id_to_symbol(0), std::nullopt);
}

TEST(Language, ComesFromTheLocale) {
    struct Case {
        const char *lc_all, *lc_messages, *lang;
        std::optional<std::string_view> language;
    } cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "french"},
        {nullptr, nullptr, "de", "german"},
        {nullptr, nullptr, "ja_JP.eucJP@x", "japanese"},
        {nullptr, nullptr, "ru_RU.UTF-8", "russian"},
        {nullptr, nullptr, "pt_BR.UTF-8", std::nullopt},
        {nullptr, nullptr, "C.UTF-8", std::nullopt},
        {nullptr, nullptr, "POSIX", std::nullopt},
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "", std::nullopt},
        {"it_IT.UTF-8", "es_ES.UTF-8", "fr_FR.UTF-8", "italian"},
        {"", "es_ES.UTF-8", "fr_FR.UTF-8", "spanish"},
    };
    for (const Case& c : cases) {
        Env env;
        // All three are set or removed in each case. LC_ALL wins over LC_MESSAGES, which wins over
        // LANG, and an empty value counts as unset, as the last row shows.
        env.set("LC_ALL", c.lc_all).set("LC_MESSAGES", c.lc_messages).set("LANG", c.lang);
        EXPECT_EQ(get_system_language(), c.language) << (c.lang ? c.lang : "(unset)");
    }
}

TEST(UserData, FolderFollowsXdgDataHome) {
    {
        Env env;
        env.set("XDG_DATA_HOME", "/tmp/korvel-data").set("HOME", "/home/player");
        EXPECT_EQ(glfwGetUserDataPath(), "/tmp/korvel-data/");
        EXPECT_EQ(korvel_user_data_folder(), "/tmp/korvel-data/Velmirant/Korvel/user-data/");
    }
    {
        Env env;
        env.set("XDG_DATA_HOME", nullptr).set("HOME", "/home/player");
        EXPECT_EQ(korvel_user_data_folder(), "/home/player/.local/share/Velmirant/Korvel/user-data/");
    }
    {
        // A relative XDG_DATA_HOME is invalid and must not send the saved data elsewhere.
        Env env;
        // HOME ends in a slash here, yet the expected path has no double slash.
        env.set("XDG_DATA_HOME", "../elsewhere").set("HOME", "/home/player/");
        EXPECT_EQ(glfwGetUserDataPath(), "/home/player/.local/share/");
    }
    {
        Env env;
        env.set("XDG_DATA_HOME", "").set("HOME", nullptr);
        std::string path = glfwGetUserDataPath();  // from the password database
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.front(), '/');
        EXPECT_TRUE(path.ends_with("/.local/share/"));
    }
}

}  // namespace
}  // namespace korvel
