/*
 * Turns font names, languages and player names into fonts over glyph sheets. A table of named
 * makers feeds a cache of weak pointers, which shares the fixed fonts while somebody holds them.
 * The language fonts are signals instead: a change of the current language runs font_for, which
 * takes a shared Japanese font or builds a new one from that language's sheet and metrics. Sheets,
 * widths and offsets are parallel arrays joined by one language index, so their order has to
 * agree. Drawing code reaches a glyph through a font's remap function, which turns a code point
 * into a slot or answers nothing.
 */
#include "text/fonts.hpp"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "assets/font_metrics.hpp"
#include "text/text.hpp"

namespace korvel {

namespace {

namespace metrics = assets::font_metrics;

// Reports a character a sheet cannot show, once per sheet and character, so that a text
// drawn every frame does not flood the console.
void warn_missing(std::string_view sheet, char32_t c) {
    // Both statics are shared by all fonts and threads. The lock covers the set and also the
    // print, so lines from two threads do not mix.
    static std::mutex mutex;
    static std::set<std::pair<std::string, char32_t>> told;
    std::lock_guard lock(mutex);
    // emplace tells whether the pair is new, which makes the lookup and the insertion one step.
    // The sheet name is copied into a string because the view may not outlive the call.
    if (!told.emplace(std::string(sheet), c).second) return;
    // A string_view need not end in a zero byte, hence the explicit length. %04X pads to at least
    // four digits and lets longer codes through: U+00E9, but U+1F600.
    std::printf("WARNING: the glyph sheet %.*s has no glyph for U+%04X; it is skipped\n", static_cast<int>(sheet.size()),
                sheet.data(), static_cast<unsigned>(c));
}

struct FullSheets {
    std::array<assets::LanguageSheet, assets::language_sheets.size()> sheets;
    std::array<LanguageFontData, assets::language_sheets.size()> data;
};

const FullSheets& full_sheets() {
    static const FullSheets all = [] {
        FullSheets f{};
        for (std::size_t l = 0; l < assets::language_sheets.size(); ++l) {
            f.sheets[l] = assets::language_sheets[l];
            // The copied sheet gets its character list from the metrics in place of the one in the
            // layout table. The widths and offsets used by make_language_font come from the same
            // metrics, under the same index l.
            f.sheets[l].chars = metrics::language_sheet_chars[l];
        }
        for (std::size_t l = 0; l < assets::language_sheets.size(); ++l) {
            const assets::LanguageSheet* sheet = &f.sheets[l];
            f.data[l] = LanguageFontData{
                .font_file = std::string(sheet->file),
                .char_height = sheet->cell_size,
                .char_remap_fun = [sheet](char32_t c, bool warn) -> std::optional<int> {
                    if (auto cell = assets::language_cell(*sheet, c)) return cell->slot();
                    if (warn) warn_missing(sheet->file, c);
                    return std::nullopt;
                },
            };
        }
        return f;
    }();
    return all;
}

// An exact, case-sensitive search. An unknown name gives index 0, so the first sheet is the
// fallback and has to stay the English one. "japanese" has no sheet here and ends there too, which
// is why font_for handles it beforehand.
std::size_t sheet_index(std::string_view language) {
    for (std::size_t l = 0; l < assets::language_sheets.size(); ++l)
        if (assets::language_sheets[l].language == language) return l;
    return 0;
}

// A glyph sheet made once the game runs (the new language's fonts, made when the player
// changes language) is read as it is made: read in the background, every text of the new
// language would draw nothing until it arrived, frames later on a busy machine.
GraphicTexturePtr font_texture(const std::string& name, double lod_bias = -4.0) {
    return make_GraphicTexture(
        name, {.lod_bias = lod_bias, .alpha = true, .properties = {{"resolution-threshold", 0.0}}, .preload_blocking = true});
}

// The factor changes the unit of the widths. The grid fonts pass their column count n, so a stored
// width of 1/n comes out as 1.0, one full cell; the other fonts keep the stored numbers.
std::vector<double> relative_widths(const auto& widths, double factor = 1.0) {
    std::vector<double> out;
    for (float w : widths) out.push_back(double(w) * factor);
    return out;
}

// Turns a table with one entry per slot into a short list of slot and offset, in rising slot
// order. A slot left out has offset zero: if only slot 65 holds 0.5, the result is the single pair
// (65, 0.5).
std::vector<std::pair<int, double>> nonzero_offsets(const std::array<float, 256>& offsets) {
    std::vector<std::pair<int, double>> out;
    for (int slot = 0; slot < 256; ++slot)
        if (offsets[std::size_t(slot)] != 0.0f) out.emplace_back(slot, offsets[std::size_t(slot)]);
    return out;
}

// A font over a square grid of n x n cells whose glyph index i sits in column i % n, row i / n.
std::shared_ptr<ConstantGraphicFont> grid_font(std::string name, const std::string& texture, int n, double scaling,
                                               std::vector<double> widths, CharRemapFun remap,
                                               std::optional<Vec3> colour = std::nullopt) {
    // With n = 16 a cell is 0.0625 wide. Index 35 then has column 35 % 16 = 3 and row 35 / 16 = 2,
    // so u0 is 0.1875 and v0 is 0.125. The row needs the integer division; a fractional one would
    // start the glyph partway down a cell.
    const double cell = 1.0 / n;
    // The two index functions capture n and cell by value because the font calls them long after
    // this function has returned.
    return make_ConstantGraphicFont({
        .name = std::move(name),
        .texture = font_texture(texture),
        .texture_char_width = cell,
        .texture_char_height = cell,
        .anchor_y = assets::glyph_baseline,
        .font_scaling = scaling,
        .chr_index_to_u0 = [n, cell](int i) { return (i % n) * cell; },
        .chr_index_to_v0 = [n, cell](int i) { return (i / n) * cell; },
        .color = colour,
        .chars_eff_width = std::move(widths),
        .char_remap_fun = std::move(remap),
    });
}

// The space is answered before the search, so it needs no entry in the character list and is never
// reported as missing. Other characters take their position in the list as glyph index, so the
// order of the list must match the order of the cells on the sheet.
std::optional<int> index_on(std::u32string_view chars, std::string_view sheet, int space_index, char32_t c, bool warn) {
    if (c == U' ') return space_index;
    if (auto i = assets::glyph_index(chars, c)) return *i;
    if (warn) warn_missing(sheet, c);
    return std::nullopt;
}

// Cells of 0.0625 make a grid of 16 by 16, thus 256 slots, the same number that nonzero_offsets
// walks through.
GraphicFontPtr make_player_font() {
    return make_ConstantGraphicFont({
        .name = "PlayerFont",
        .texture = font_texture("FontsAllSmall-1024"),
        .texture_char_width = 0.0625,
        .texture_char_height = 0.0625,
        .anchor_y = assets::glyph_baseline,
        .font_scaling = 0.9,
        .chars_eff_width = relative_widths(metrics::player_widths),
        .chars_y_offset = nonzero_offsets(metrics::player_y_offsets),
        .char_remap_fun = [](char32_t c, bool warn) -> std::optional<int> {
            // The test asks whether there is a slot, not whether it is nonzero, so slot 0 counts
            // as a glyph.
            if (auto slot = assets::player_font_slot(c)) return slot;
            if (warn) warn_missing("FontsAllSmall-1024", c);
            return std::nullopt;
        },
    });
}

GraphicFontPtr make_katakana_font() {
    return grid_font("KatakanaFont", "Font-katakana", assets::katakana_font_columns, 1.0,
                     relative_widths(metrics::katakana_widths, assets::katakana_font_columns),
                     [](char32_t c, bool warn) { return katakana_remap_fun(c, warn); });
}

// Unlike the grid fonts this one lists a rectangle for each character: the small letters a to z
// and the space, 27 in all. Capitals and digits get no entry, so a text for this font has to be in
// small letters.
GraphicFontPtr make_mandala_font(const char* name, const char* texture) {
    GraphicFontOptions o{.name = name, .texture = font_texture(texture, -4.5), .texture_width = 512, .texture_height = 512,
                         .max_w = 62};
    for (char32_t c = U'a'; c <= U'z'; ++c) {
        const auto r = *assets::mandala_glyph(c);
        o.coord_list.push_back({c, {r.x, r.y, r.width, r.height}});
    }
    const auto space = *assets::mandala_glyph(U' ');
    o.coord_list.push_back({U' ', {space.x, space.y, space.width, space.height}});
    return make_GraphicFont(o);
}

// Dividing by 255.0f brings a byte into the range 0 to 1 and avoids integer division, which would
// turn everything below 255 into 0. A byte of 51 gives 0.2.
Vec3 colour_of(const std::array<std::uint8_t, 3>& rgb) {
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

// make is a plain function pointer, so a lambda in the table must not capture anything.
struct NamedMaker {
    const char* name;
    GraphicFontPtr (*make)();
};
// The one source for both the list of names and the lookup by name. A new font needs an entry and
// a higher array size; its name here should equal the name its maker gives the font.
const std::array<NamedMaker, 7> font_makers{{
    {"MandalaFont", [] { return make_mandala_font("MandalaFont", "FontsMandala"); }},
    {"MandalaFontGrey", [] { return make_mandala_font("MandalaFontGrey", "FontsMandalaGrey"); }},
    {"PlayerFont", make_player_font},
    {"KatakanaFont", make_katakana_font},
    {"JapaneseFont", [] { return make_colored_japanese_font(std::nullopt); }},
    {"JapaneseFont-blue", [] { return make_colored_japanese_font("blue"); }},
    {"JapaneseFont-red", [] { return make_colored_japanese_font("red"); }},
}};

// Japanese has coloured variants for the two HUD kinds only; big and small text share the plain
// JapaneseFont and so have the same scaling. For other languages each call builds a new font,
// which language_font_signal keeps as the value of its signal.
GraphicFontPtr font_for(LanguageFontKind kind, const std::string& language) {
    if (language == "japanese") {
        switch (kind) {
            case LanguageFontKind::all_hud: return korvel_fonts_indexed("JapaneseFont-blue");
            case LanguageFontKind::all_hud_red: return korvel_fonts_indexed("JapaneseFont-red");
            default: return korvel_fonts_indexed("JapaneseFont");
        }
    }
    return make_language_font(kind, language);
}

FontSignal language_font_signal(LanguageFontKind kind) {
    struct Followed {
        SignalPtr<Value> language;
        FontSignal font;
    };
    // One entry per LanguageFontKind, indexed by the enum's value. A fifth kind needs a larger
    // array here and in make_language_font.
    static std::array<Followed, 4> signals;
    Followed& f = signals[static_cast<std::size_t>(kind)];
    SignalPtr<Value> language = text_language_signal();
    // A change of language arrives through the signal itself and needs nothing here. This test
    // catches the case where set_text_language_signal has put another signal in place: the cached
    // font would go on following the old one, so it is made anew.
    if (!f.font || f.language != language) {
        f.language = language;
        f.font = signal_funcall([kind](const Value& v) { return font_for(kind, text_language_name(v)); }, language);
    }
    return f.font;
}

}  // namespace

const LanguageFontData& new_font_specific_data_accessors(std::string_view language) {
    return full_sheets().data[sheet_index(language)];
}

const assets::LanguageSheet& language_font_sheet(std::string_view language) {
    return full_sheets().sheets[sheet_index(language)];
}

GraphicFontPtr make_language_font(LanguageFontKind kind, std::string_view language) {
    struct Params {
        assets::LanguageFace face;
        const char* name;
        double scaling;
    };
    // The rows are picked by the enum's value and must keep the order of LanguageFontKind. For
    // example all_hud is value 2 and takes the third row: the hud face, the name "AllHud" and
    // scaling 0.9.
    static constexpr std::array<Params, 4> params{{{assets::LanguageFace::big, "AllBig", 1.2},
                                                    {assets::LanguageFace::small, "AllSmall", 1.1},
                                                    {assets::LanguageFace::hud, "AllHud", 0.9},
                                                    {assets::LanguageFace::hud_red, "AllHudRed", 0.9}}};
    const Params& p = params[static_cast<std::size_t>(kind)];
    const std::size_t l = sheet_index(language);
    const std::size_t f = static_cast<std::size_t>(p.face);
    const LanguageFontData& data = full_sheets().data[l];
    // The sheet and face supply the basic options first; the assignments below then overwrite some
    // of them, so they have to come after this call.
    ConstantGraphicFontOptions o = language_sheet_font_options(full_sheets().sheets[l], p.face);
    // The name uses the language of the sheet found, not the one asked for. "french" with all_hud
    // gives "AllHud-french", while an unknown language carries the name of the fallback sheet.
    o.name = std::string(p.name) + "-" + std::string(full_sheets().sheets[l].language);
    o.texture = font_texture(data.font_file);
    o.font_scaling = p.scaling;
    o.chars_eff_width = relative_widths(metrics::language_widths[l][f]);
    o.chars_y_offset = nonzero_offsets(metrics::language_y_offsets[l][f]);
    o.char_remap_fun = data.char_remap_fun;
    return make_ConstantGraphicFont(o);
}

const std::vector<std::string>& korvel_fonts() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& m : font_makers) out.emplace_back(m.name);
        return out;
    }();
    return names;
}

GraphicFontPtr korvel_fonts_indexed(std::string_view name) {
    // Weak pointers let a font and its hold on the texture go when the last user drops it. Callers
    // must keep the pointer they get: asking anew for each text with no other holder would build
    // the font each time.
    static std::map<std::string, std::weak_ptr<const GraphicFont>, std::less<>> made;
    for (const auto& m : font_makers) {
        if (m.name != name) continue;
        // An entry is made only after the name has matched, so unknown names do not fill the map.
        // The reference stays valid while the maker runs, since std::map does not move its
        // elements.
        auto& slot = made[std::string(name)];
        if (auto font = slot.lock()) return font;
        GraphicFontPtr font = m.make();
        slot = font;
        return font;
    }
    return nullptr;
}

GraphicFontPtr korvel_player_font() { return korvel_fonts_indexed("PlayerFont"); }
GraphicFontPtr korvel_mandala_font() { return korvel_fonts_indexed("MandalaFont"); }
GraphicFontPtr korvel_mandala_font_grey() { return korvel_fonts_indexed("MandalaFontGrey"); }
GraphicFontPtr korvel_katakana_font() { return korvel_fonts_indexed("KatakanaFont"); }

GraphicFontPtr make_colored_japanese_font(std::optional<std::string_view> colour) {
    std::optional<Vec3> rgb;
    std::string name = "JapaneseFont";
    // Only "blue" and "red" set a colour. Another word still goes into the name, but the font is
    // then made without a colour, like the plain one.
    if (colour) {
        name += "-" + std::string(*colour);
        if (*colour == "blue") rgb = colour_of(assets::hud_blue);
        else if (*colour == "red") rgb = colour_of(assets::hud_red);
    }
    return grid_font(name, "Font-japanese-optimized-1024", assets::japanese_font_columns, 0.9,
                     relative_widths(metrics::japanese_widths, assets::japanese_font_columns),
                     [](char32_t c, bool warn) { return japanese_remap_fun(c, warn); }, rgb);
}

FontSignal korvel_small_font() { return language_font_signal(LanguageFontKind::all_small); }
FontSignal korvel_big_font() { return language_font_signal(LanguageFontKind::all_big); }
FontSignal korvel_hud_font() { return language_font_signal(LanguageFontKind::all_hud); }
FontSignal korvel_hud_font_red() { return language_font_signal(LanguageFontKind::all_hud_red); }

bool is_japanese_string(std::string_view utf8) {
    const std::u32string chars = utf8_to_code_points(utf8);
    if (chars.empty()) return false;
    bool beyond_cyrillic = false;
    // The first pass demands at least one character from U+0450 up, so a name of Latin letters
    // alone is refused even if the katakana sheet has those letters. The letter ё (U+0451) gets
    // past this test, and the second pass decides on it.
    for (char32_t c : chars) beyond_cyrillic = beyond_cyrillic || c >= 0x0450;
    if (!beyond_cyrillic) return false;
    for (char32_t c : chars)
        if (!assets::glyph_index(assets::katakana_chars, c)) return false;
    return true;
}

// The choice is made for the whole name: one character outside the katakana sheet sends all of it
// to PlayerFont.
GraphicFontPtr get_player_name_font(std::string_view utf8_name) {
    return is_japanese_string(utf8_name) ? korvel_katakana_font() : korvel_player_font();
}

int remap_char_num(char32_t code) {
    // A code in this range without a slot of its own falls through and is returned unchanged, as
    // is everything outside it: 'A' gives 65.
    if (code >= 0x0400 && code <= 0x0451)
        if (auto slot = assets::player_font_slot(code)) return *slot;
    return static_cast<int>(code);
}

char32_t remap_char(char32_t c) { return c; }

std::string remap_string(std::string_view utf8) {
    std::u32string out;
    for (char32_t c : utf8_to_code_points(utf8)) out += remap_char(c);
    return code_points_to_utf8(out);
}

std::optional<int> japanese_remap_fun(char32_t c, bool warn_if_unknown) {
    return index_on(metrics::japanese_chars, "Font-japanese-optimized-1024", 0, c, warn_if_unknown);
}

std::optional<int> katakana_remap_fun(char32_t c, bool warn_if_unknown) {
    return index_on(assets::katakana_chars, "Font-katakana", assets::katakana_space_index, c, warn_if_unknown);
}

// The size of the code decides the number of bytes, and each byte after the first carries six
// bits. Ё (U+0401) gives D0 81: 0x401 >> 6 is 0x10, and the low six bits are 1. The katakana
// letter U+30A2 needs three bytes, E3 82 A2.
std::string code_points_to_utf8(std::u32string_view chars) {
    std::string out;
    for (char32_t c : chars) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace korvel
