// Start-up configuration fixed when the program loads: the optional variables file next
// to the program, the developer switches, the distribution partner's constants and the
// rules that turn asset names into pack paths. The player's own options live in the saved
// data, not here.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/maths.hpp"
#include "foundation/value.hpp"

namespace korvel {

// ---- Variables file ------------------------------------------------------------------
//
// "Korvel.var" beside the program: keyword keys each followed by a value,
//     default-language: french
// The only key the game reads is default-language (a language name).

inline constexpr std::string_view variables_file_name = "Korvel.var";
inline constexpr std::size_t variables_file_max_bytes = 1 << 20;

class Variables {
public:
    Variables() = default;

    // Reads the file. A missing file is normal and silent. Anything else wrong with it
    // (unreadable, larger than variables_file_max_bytes, not UTF-8, malformed, a key
    // that is not a name) writes one warning line naming the file to warnings and leaves
    // every key unset. Unknown keys are dropped with one warning line; known keys stay.
    static Variables load(const std::filesystem::path& file, std::ostream& warnings);
    // The same over text already read; file only names the file in the warning.
    static Variables parse(std::string_view text, const std::filesystem::path& file, std::ostream& warnings);

    // The value stored for key, nothing when it is unset.
    Value get(std::string_view key) const;

private:
    std::map<std::string, Value, std::less<>> values_;
};

// The value of key in the variables file beside the program, read once on first use;
// nothing when unset.
Value var_value(std::string_view key);

// ---- Debug switches ------------------------------------------------------------------
//
// Developer switches; nothing sets them in normal play, so each reads as nothing and its
// reader falls back to its own default.

namespace debug_switch {
inline constexpr std::string_view report_low_framerate = "report-low-framerate";
inline constexpr std::string_view report_low_texture = "report-low-texture";
inline constexpr std::string_view test_color_blind = "test-color-blind";
inline constexpr std::string_view audio_sound_off = "AudioSound-off";
inline constexpr std::string_view files_use_filesystem = "Files-use-filesystem";
inline constexpr std::string_view marble_sounds_off = "MarbleSounds-off";
inline constexpr std::string_view korvel_shape_use_skybox = "KorvelShape-use-skybox";
inline constexpr std::string_view korvel_hud_off = "KorvelHud-off";
inline constexpr std::string_view korvel_envionment_off = "KorvelEnvionment-off";
inline constexpr std::string_view korvel_physics_dt = "KorvelPhysicsDT";
inline constexpr std::string_view screen_scale = "ScreenScale";
inline constexpr std::string_view letter_box_ratio = "LetterBoxRatio";
}  // namespace debug_switch

// The switch's value; nothing when unset. Safe from any thread.
Value debug_value(std::string_view name);
// Sets a switch (the window layer flips test-color-blind); nothing clears it.
void debug_value_set(std::string_view name, Value v);

// ---- Distribution partner ----------------------------------------------------------

inline constexpr std::string_view partner = "velmirant";
inline constexpr double partner_logo_x_ratio = 2.4;  // width over height of the logo
inline constexpr Vec2 partner_splashscreen_size{120.0, 60.0};
inline constexpr bool partner_allows_cheats = true;   // the world maps accept cheat words
inline constexpr std::string_view partner_logo_texture = "velmirant-logo";  // drawn with alpha
inline constexpr bool partner_has_splashscreen = false;  // no separate partner splash image

// ---- Asset file names --------------------------------------------------------------

struct TextureFilenameOptions {
    std::string_view path{};   // a sub-folder of the image folder
    bool lowres = false;       // the low-resolution image folder
    bool color_blind = false;  // the colour-blind variant ("-CB")
    bool alpha = false;        // a PNG with transparency rather than a JPEG
};

// data/images[-lowres]/[path/]name[-CB].png|jpg
std::string make_texture_filename(std::string_view name, const TextureFilenameOptions& o = {});
// data/sounds/name.ogg
std::string make_sound_filename(std::string_view name);

}  // namespace korvel
