// The desktop session on Windows: the user's language and the common application-data
// folder.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

#include "platform/window/desktop.hpp"

namespace korvel {

int get_user_default_lang_id() { return int(GetUserDefaultLangID()); }

int get_windows_version() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) ? int(info.dwMajorVersion) : 0;
}

std::string glfwGetUserDataPath() {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)) || !path[0])
        return {};
    std::string base(path);
    if (base.back() != '\\' && base.back() != '/') base += '\\';
    return base;
}

}  // namespace korvel
