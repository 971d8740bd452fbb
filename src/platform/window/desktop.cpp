/*
 * Turns a language identifier into a game language and puts the saved-data folder under the
 * system's data folder.
 */
#include "platform/window/desktop.hpp"

namespace korvel {

std::optional<std::string_view> lang_id_to_symbol(int id) {
    // The low byte is the primary language and the rest the region, so 0x0407 and 0x0807 both give
    // german.
    switch (id & 255) {
        case 7: return "german";
        case 9: return "english";
        case 10: return "spanish";
        case 12: return "french";
        case 16: return "italian";
        case 17: return "japanese";
        case 25: return "russian";
        default: return std::nullopt;
    }
}

std::optional<std::string_view> get_system_language() { return lang_id_to_symbol(get_user_default_lang_id()); }

std::string korvel_user_data_folder() {
    std::string base = glfwGetUserDataPath();
    if (base.empty()) return {};
    return base + "Velmirant/Korvel/user-data/";
}

}  // namespace korvel
