// The desktop session on POSIX systems: the locale's language and the XDG data folder.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/window/desktop.hpp"

namespace korvel {
namespace {

// Primary language identifiers of the locale codes the game has a language for, and of
// a few others so that their identifiers are not mistaken for "no language".
struct LocaleLanguage {
    std::string_view code;
    int id;
};
constexpr LocaleLanguage locale_languages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},
    {"el", 8},  {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14},
    {"is", 15}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"nl", 19}, {"no", 20}, {"nb", 20},
    {"pl", 21}, {"pt", 22}, {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sv", 29},
    {"th", 30}, {"tr", 31}, {"uk", 34},
};

const char* non_empty_env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

}  // namespace

int get_user_default_lang_id() {
    const char* locale = non_empty_env("LC_ALL");
    if (!locale) locale = non_empty_env("LC_MESSAGES");
    if (!locale) locale = non_empty_env("LANG");
    if (!locale) return 0;
    // language[_territory][.codeset][@modifier]
    std::string_view s(locale);
    std::size_t end = s.find_first_of("_.@");
    std::string_view code = s.substr(0, end);
    for (const LocaleLanguage& l : locale_languages)
        if (l.code == code) return l.id;
    return 0;
}

int get_windows_version() { return 0; }

std::string glfwGetUserDataPath() {
    std::string base;
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored; taking it
    // would put the saved data wherever the program happens to start.
    if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home;
        if (const char* h = non_empty_env("HOME"); h && h[0] == '/') {
            home = h;
        } else {
            long n = sysconf(_SC_GETPW_R_SIZE_MAX);
            std::vector<char> buffer(n > 0 ? std::size_t(n) : 16384);
            passwd pw{};
            passwd* found = nullptr;
            if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
                found->pw_dir[0] == '/')
                home = found->pw_dir;
        }
        if (home.empty()) return {};
        base = home + (home.back() == '/' ? "" : "/") + ".local/share";
    }
    if (base.back() != '/') base += '/';
    return base;
}

}  // namespace korvel
