// What the game asks of the desktop session: the player's language and the folder that
// holds the saved data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The game language of a language identifier (primary language = id & 255): 7 german,
// 9 english, 10 spanish, 12 french, 16 italian, 17 japanese, 25 russian; nothing otherwise.
std::optional<std::string_view> lang_id_to_symbol(int id);

// The primary language identifier of the user's locale (LC_ALL, else LC_MESSAGES, else
// LANG), 0 when the locale is unset, "C" or "POSIX", or names a language the game has no
// identifier for.
int get_user_default_lang_id();

// The user's language when it is one of the seven game languages, else nothing.
std::optional<std::string_view> get_system_language();

// The major version of Windows; 0 on other systems.
int get_windows_version();

// The data folder, ending in a separator: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share; on Windows the common application-data folder. Empty when there is none.
std::string glfwGetUserDataPath();

// The folder of Korvel's saved data: glfwGetUserDataPath() + "Velmirant/Korvel/user-data/";
// empty when glfwGetUserDataPath() is. The folder is not created here.
std::string korvel_user_data_folder();

}  // namespace korvel
