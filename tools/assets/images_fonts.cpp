// The glyph sheets, drawn with FreeType from DejaVu and Noto CJK in the cell layout of
// assets/font_layout.hpp, and the header of their glyph widths.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "assets/font_layout.hpp"
#include "fonts.hpp"
#include "freetype_face.hpp"
#include "recipes.hpp"

namespace korvel::gen {
namespace {

using assets::LanguageFace;

enum class Typeface { sans, sans_bold, serif_bold, cjk_bold };

std::unique_ptr<FontFace> open(const FontFiles& fonts, Typeface t) {
    switch (t) {
        case Typeface::sans: return std::make_unique<FontFace>(fonts.sans);
        case Typeface::sans_bold: return std::make_unique<FontFace>(fonts.sans_bold);
        case Typeface::serif_bold: return std::make_unique<FontFace>(fonts.serif_bold);
        case Typeface::cjk_bold: return std::make_unique<FontFace>(fonts.cjk_bold, "JP");
    }
    throw std::logic_error("typeface");
}

// How one set of cells is drawn.
struct Face {
    Typeface typeface;
    float em;  // font size as a fraction of the cell height
    GlyphStyle style;
};

Face language_face(LanguageFace f) {
    const Rgba blue = rgb8(assets::hud_blue[0], assets::hud_blue[1], assets::hud_blue[2]);
    const Rgba red = rgb8(assets::hud_red[0], assets::hud_red[1], assets::hud_red[2]);
    switch (f) {
        case LanguageFace::big:
            return {Typeface::sans_bold, 0.70f,
                    {.fill_top = rgb(1, 1, 1), .fill_bottom = rgb(0.80f, 0.87f, 1.0f), .glow = rgb(0.5f, 0.65f, 1.0f, 0.35f),
                     .glow_radius = 3.5f, .rim_alpha = 0, .rim_radius = 1.5f}};
        case LanguageFace::small:
            return {Typeface::sans, 0.64f,
                    {.fill_top = rgb(1, 1, 1), .fill_bottom = rgb(0.9f, 0.93f, 1.0f), .glow = rgb(0, 0, 0, 0),
                     .glow_radius = 0, .rim_alpha = 0.55f, .rim_radius = 1.6f}};
        case LanguageFace::hud:
            return {Typeface::sans_bold, 0.66f,
                    {.fill_top = rgb(0.82f, 0.9f, 1.0f), .fill_bottom = blue, .glow = with_alpha(blue, 0.45f),
                     .glow_radius = 4.0f, .rim_alpha = 0, .rim_radius = 1.5f}};
        case LanguageFace::hud_red:
            return {Typeface::sans_bold, 0.66f,
                    {.fill_top = rgb(1.0f, 0.72f, 0.68f), .fill_bottom = red, .glow = with_alpha(red, 0.45f),
                     .glow_radius = 4.0f, .rim_alpha = 0, .rim_radius = 1.5f}};
    }
    throw std::logic_error("face");
}

const Face player_face{Typeface::sans, 0.60f,
                       {.fill_top = rgb(1, 1, 1), .fill_bottom = rgb(0.88f, 0.92f, 1.0f), .glow = rgb(0, 0, 0, 0),
                        .glow_radius = 0, .rim_alpha = 0.6f, .rim_radius = 1.8f}};
// Bold and with a glow, as the Latin big and HUD faces are: regular kanji strokes thin out to
// a faint grey at button size over light backgrounds. The HUD fonts tint this one sheet, which
// turns the white glow into their blue and red ones.
const Face japanese_face{Typeface::cjk_bold, 0.78f,
                         {.fill_top = rgb(1, 1, 1), .fill_bottom = rgb(0.92f, 0.94f, 1.0f), .glow = rgb(1, 1, 1, 0.45f),
                          .glow_radius = 4.0f, .rim_alpha = 0.45f, .rim_radius = 1.5f}};

// The font size for a set of cells: the face's share of the cell, made smaller when the
// widest character would not fit between the margins.
float fitted_size(FontFace& font, std::u32string_view chars, float cell, float em) {
    float size = em * cell;
    font.set_pixel_size(size);
    float widest = 0;
    for (char32_t c : chars) {
        if (c != 0 && font.has(c)) widest = std::max(widest, font.advance(c));
    }
    const float room = (1.0f - 2.0f * static_cast<float>(assets::glyph_left_margin)) * cell;
    if (widest > room) size *= room / widest;
    font.set_pixel_size(size);
    return size;
}

// How far down its cell (in cell heights) a glyph is drawn from the common baseline so
// that its ink and glow stay inside the cell: tall capitals with accents move down, deep
// descenders up. The font draws such a glyph back by the opposite amount (its vertical
// offset), so the text keeps one baseline. Steps of 1/64 of the cell.
float cell_shift(const FontFace& font, char32_t c, float cell, const GlyphStyle& style) {
    const float pad = std::max(style.glow.a > 0 ? style.glow_radius : 0.0f, style.rim_alpha > 0 ? style.rim_radius : 0.0f) + 1.0f;
    const float room_above = static_cast<float>(assets::glyph_baseline) * cell - pad;
    const float room_below = (1.0f - static_cast<float>(assets::glyph_baseline)) * cell - pad;
    const FontFace::Extent e = font.extent(c);
    float shift = 0;  // pixels, down
    if (e.above > room_above) shift = std::min(e.above - room_above, std::max(0.0f, room_below - e.below));
    else if (e.below > room_below) shift = -std::min(e.below - room_below, std::max(0.0f, room_above - e.above));
    const float steps = std::ceil(std::abs(shift) / cell * 64.0f);
    return std::copysign(steps / 64.0f, shift);
}

// Draws one glyph inside the cell whose top-left corner is (x, y) (pixels, may be
// fractional), `shift` cell heights below the common baseline, clipped to the cell so that
// glows never bleed into a neighbour.
void draw_cell(Image& sheet, const FontFace& font, char32_t c, float x, float y, float w, float h, const GlyphStyle& style,
               float shift = 0) {
    const int ix0 = static_cast<int>(std::lround(x)), iy0 = static_cast<int>(std::lround(y));
    const int ix1 = static_cast<int>(std::lround(x + w)), iy1 = static_cast<int>(std::lround(y + h));
    Image mask(ix1 - ix0, iy1 - iy0);
    const char32_t text[1] = {c};
    draw_text_mask(mask, font, std::u32string_view(text, 1), static_cast<float>(assets::glyph_left_margin) * w + (x - ix0),
                   (static_cast<float>(assets::glyph_baseline) + shift) * h + (y - iy0));
    style_mask(mask, style);
    sheet.draw(mask, static_cast<float>(ix0), static_cast<float>(iy0));
}

// ---- the sheets' characters ---------------------------------------------------------------

void append_utf8_code_points(std::u32string& out, std::string_view s, const std::string& where) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) throw std::runtime_error(where + ": not UTF-8");
        char32_t c = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80) throw std::runtime_error(where + ": not UTF-8");
            c = (c << 6) | (t & 0x3F);
        }
        out += c;
        i += static_cast<std::size_t>(n) + 1;
    }
}

// The characters of a language table's texts (the double-quoted rest of every entry line,
// escapes undone), sorted; none when the table does not exist.
std::set<char32_t> table_characters(const std::string& folder, std::string_view language) {
    std::set<char32_t> out;
    if (folder.empty()) return out;
    const std::string path = folder + "/" + std::string(language) + ".txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto first = line.find('"'), last = line.rfind('"');
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#' || first == std::string::npos || last <= first) continue;
        std::string text;
        for (std::size_t i = first + 1; i < last; ++i) {
            // A placeholder ("<NUMBER-0>") is replaced by its value before it is drawn.
            if (line[i] == '<') {
                const auto close = line.find('>', i);
                if (close != std::string::npos && close < last) {
                    i = close;
                    continue;
                }
            }
            if (line[i] == '\\' && i + 1 < last) {
                ++i;
                if (line[i] == 'n') continue;  // a line break draws nothing
            }
            text += line[i];
        }
        std::u32string chars;
        append_utf8_code_points(chars, text, path + ":" + std::to_string(number));
        out.insert(chars.begin(), chars.end());
    }
    return out;
}

struct SheetCharacters {
    std::vector<std::u32string> languages;  // in the order of language_sheets
    std::u32string japanese;
};

// Every sheet's characters: its own, then the others its table uses (see font_layout.hpp).
// Throws when a table needs more cells than its sheet has.
SheetCharacters sheet_characters(const FontFiles& fonts) {
    SheetCharacters out;
    for (const auto& sheet : assets::language_sheets) {
        std::u32string chars(sheet.chars);
        for (char32_t c : table_characters(fonts.texts, sheet.language)) {
            if (chars.find(c) == std::u32string::npos) chars += c;
        }
        if (static_cast<int>(chars.size()) > assets::language_sheet_capacity(sheet)) {
            throw std::runtime_error("the " + std::string(sheet.language) + " texts use " + std::to_string(chars.size()) +
                                     " characters; its sheet has " + std::to_string(assets::language_sheet_capacity(sheet)) +
                                     " cells");
        }
        out.languages.push_back(std::move(chars));
    }
    std::set<char32_t> japanese(assets::japanese_base_chars.begin(), assets::japanese_base_chars.end());
    for (char32_t c : table_characters(fonts.texts, "japanese")) japanese.insert(c);
    out.japanese.assign(japanese.begin(), japanese.end());
    const std::size_t cells = static_cast<std::size_t>(assets::japanese_font_columns * assets::japanese_font_columns);
    if (out.japanese.size() > cells) {
        throw std::runtime_error("the japanese texts use " + std::to_string(out.japanese.size()) +
                                 " characters; the Japanese sheet has " + std::to_string(cells) + " cells");
    }
    return out;
}

std::string code_point_name(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

void need_glyphs(const FontFace& font, std::u32string_view chars, std::string_view sheet) {
    for (char32_t c : chars) {
        if (c != U' ' && !font.has(c)) {
            throw std::runtime_error("the typeface of the " + std::string(sheet) + " sheet has no glyph for " + code_point_name(c));
        }
    }
}

// ---- language sheets -----------------------------------------------------------------------

assets::LanguageSheet with_chars(const assets::LanguageSheet& sheet, std::u32string_view chars) {
    assets::LanguageSheet out = sheet;
    out.chars = chars;
    return out;
}

Image language_sheet_image(const FontFiles& fonts, const assets::LanguageSheet& sheet, int size) {
    Image image(size, size);
    const float cell = static_cast<float>(sheet.cell_size * size);
    for (LanguageFace f : assets::language_faces) {
        const Face face = language_face(f);
        auto font = open(fonts, face.typeface);
        need_glyphs(*font, sheet.chars, sheet.language);
        fitted_size(*font, sheet.chars, cell, face.em);
        for (std::size_t k = 0; k < sheet.chars.size(); ++k) {
            const auto at = assets::language_cell_of_index(sheet, static_cast<int>(k));
            const float x = static_cast<float>(assets::language_cell_u0(sheet, f, at) * size);
            const float y = static_cast<float>(assets::language_cell_v0(sheet, f, at) * size);
            draw_cell(image, *font, sheet.chars[k], x, y, cell, cell, face.style,
                      cell_shift(*font, sheet.chars[k], cell, face.style));
        }
    }
    return image;
}

// ---- player, Japanese and katakana sheets --------------------------------------------------

std::u32string player_chars() {
    std::u32string chars;
    for (int slot = 0; slot < 256; ++slot) chars += assets::player_font_char(slot);
    return chars;
}

Image player_sheet(const FontFiles& fonts, int size) {
    Image image(size, size);
    const float cell = size / 16.0f;
    auto font = open(fonts, player_face.typeface);
    const std::u32string chars = player_chars();
    fitted_size(*font, chars, cell, player_face.em);
    for (int slot = 0; slot < 256; ++slot) {
        const char32_t c = chars[slot];
        if (c == 0 || !font->has(c)) continue;
        draw_cell(image, *font, c, (slot % 16) * cell, (slot / 16) * cell, cell, cell, player_face.style,
                  cell_shift(*font, c, cell, player_face.style));
    }
    return image;
}

Image grid_sheet(const FontFiles& fonts, std::u32string_view chars, int columns, int size) {
    Image image(size, size);
    const float cell = static_cast<float>(size) / static_cast<float>(columns);
    auto font = open(fonts, japanese_face.typeface);
    need_glyphs(*font, chars, "japanese");
    fitted_size(*font, chars, cell, japanese_face.em);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        if (chars[i] == U' ') continue;
        draw_cell(image, *font, chars[i], col * cell, row * cell, cell, cell, japanese_face.style);
    }
    return image;
}

// ---- language names, mandala letters, great-circle symbols ---------------------------------

Image tag_language_sheet(const FontFiles& fonts, int width, int height) {
    Image image(width, height);
    const float row = height / 8.0f;
    auto latin = open(fonts, Typeface::sans_bold);
    auto cjk = open(fonts, Typeface::cjk_bold);
    const GlyphStyle style{.fill_top = rgb(1, 1, 1), .fill_bottom = rgb(0.8f, 0.88f, 1.0f),
                           .glow = rgb(0.45f, 0.6f, 1.0f, 0.35f), .glow_radius = 4.0f, .rim_alpha = 0, .rim_radius = 1.5f};
    for (std::size_t i = 0; i < assets::tag_language_names.size(); ++i) {
        FontFace& font = assets::tag_languages[i] == "japanese" ? *cjk : *latin;
        font.set_pixel_size(row * 0.62f);
        const auto name = assets::tag_language_names[i];
        Image mask(width, static_cast<int>(row));
        const float w = text_width(font, name);
        draw_text_mask(mask, font, name, (width - w) * 0.5f, row * 0.74f);
        style_mask(mask, style);
        image.draw(mask, 0, std::round(row * static_cast<float>(i)));
    }
    return image;
}

// The Greek letter a world's code names, as symbol fonts map Latin letters to Greek ones
// ("q" theta, "w" omega, "f" phi); "j", which the worlds use for Qoppa, draws a qoppa.
char32_t mandala_greek_letter(char32_t code) {
    static constexpr char32_t greek[26] = {
        U'α', U'β', U'χ', U'δ', U'ε', U'φ', U'γ', U'η', U'ι', U'ϙ', U'κ', U'λ', U'μ',
        U'ν', U'ο', U'π', U'θ', U'ρ', U'σ', U'τ', U'υ', U'ϖ', U'ω', U'ξ', U'ψ', U'ζ'};
    return code >= U'a' && code <= U'z' ? greek[code - U'a'] : code;
}

Image mandala_sheet(const FontFiles& fonts, int size, bool grey) {
    Image image(size, size);
    auto font = open(fonts, Typeface::serif_bold);
    const float scale = static_cast<float>(size) / assets::mandala_sheet_size;
    font->set_pixel_size(40.0f * scale);
    const GlyphStyle gold{.fill_top = rgb(1.0f, 0.97f, 0.82f), .fill_bottom = rgb(0.98f, 0.72f, 0.32f),
                          .glow = rgb(1.0f, 0.75f, 0.35f, 0.55f), .glow_radius = 4.0f * scale, .rim_alpha = 0, .rim_radius = 1};
    const GlyphStyle ash{.fill_top = rgb(0.78f, 0.78f, 0.8f), .fill_bottom = rgb(0.45f, 0.46f, 0.5f),
                         .glow = rgb(0.6f, 0.6f, 0.65f, 0.3f), .glow_radius = 3.0f * scale, .rim_alpha = 0, .rim_radius = 1};
    const Rgba ring = grey ? rgb(0.55f, 0.56f, 0.6f, 0.5f) : rgb(1.0f, 0.8f, 0.45f, 0.6f);
    for (char32_t c = U'a'; c <= U'z'; ++c) {
        const auto r = *assets::mandala_glyph(c);
        const float x = r.x * scale, y = r.y * scale, w = r.width * scale, h = r.height * scale;
        Image mask(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
        const char32_t greek[1] = {mandala_greek_letter(c)};
        const float advance = text_width(*font, std::u32string_view(greek, 1));
        draw_text_mask(mask, *font, std::u32string_view(greek, 1), (w - advance) * 0.5f, h * 0.68f);
        style_mask(mask, grey ? ash : gold);
        // A thin ring with four studs frames each symbol.
        stroke_circle(mask, w * 0.5f, h * 0.5f, w * 0.45f, 1.2f * scale, ring);
        for (int k = 0; k < 4; ++k) {
            const float a = k * pi * 0.5f;
            fill_circle(mask, w * 0.5f + std::sin(a) * w * 0.45f, h * 0.5f - std::cos(a) * h * 0.45f, 2.0f * scale, ring);
        }
        image.draw(mask, std::round(x), std::round(y));
    }
    return image;
}

void draw_ornament(Image& image, int kind, float cx, float cy, float r, Rgba colour) {
    switch (kind) {
        case 0:
            fill(image, int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3),
                 [&](float x, float y) { return sd_star(x, y, cx, cy, r, r * 0.42f, 5, 0); },
                 [&](float, float) { return colour; }, true);
            break;
        case 1:
            fill(image, int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3),
                 [&](float x, float y) { return sd_star(x, y, cx, cy, r, r * 0.7071f, 2, 0); },
                 [&](float, float) { return colour; }, true);
            break;
        case 2: stroke_circle(image, cx, cy, r * 0.8f, r * 0.22f, colour, true); break;
        case 3:
            fill(image, int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3),
                 [&](float x, float y) { return sd_star(x, y, cx, cy, r, r * 0.5f, 3, 0) ; },
                 [&](float, float) { return colour; }, true);
            break;
        default:
            stroke_line(image, cx - r, cy, cx + r, cy, r * 0.25f, colour, true);
            stroke_line(image, cx, cy - r, cx, cy + r, r * 0.25f, colour, true);
    }
}

Image symbols_sheet(const FontFiles& fonts, int width, int height) {
    Image image(width, height, rgb(0, 0, 0));
    const float cell = width / 8.0f;
    auto font = open(fonts, Typeface::serif_bold);
    font->set_pixel_size(cell * 0.62f);
    const GlyphStyle style{.fill_top = rgb(0.92f, 1.0f, 1.0f), .fill_bottom = rgb(0.55f, 0.85f, 1.0f),
                           .glow = rgb(0.25f, 0.6f, 1.0f, 0.8f), .glow_radius = cell * 0.08f, .rim_alpha = 0, .rim_radius = 1};
    const Rgba ink = rgb(0.55f, 0.85f, 1.0f);
    for (int i = 0; i < 32; ++i) {
        const float x = (i % 8) * cell, y = (i / 8) * cell;
        Image mask(static_cast<int>(cell), static_cast<int>(cell));
        if (i < 26) {
            const char32_t letter[1] = {U'A' + static_cast<char32_t>(i)};
            const float advance = text_width(*font, std::u32string_view(letter, 1));
            draw_text_mask(mask, *font, std::u32string_view(letter, 1), (cell - advance) * 0.5f, cell * 0.72f);
            style_mask(mask, style);
        } else if (i == assets::symbol_cell_separator) {
            draw_ornament(mask, 1, cell * 0.5f, cell * 0.5f, cell * 0.16f, ink);
            stroke_line(mask, cell * 0.12f, cell * 0.5f, cell * 0.88f, cell * 0.5f, cell * 0.035f, ink, true);
            mask.blur(0.8f);
        } else {
            draw_ornament(mask, i - 27, cell * 0.5f, cell * 0.5f, cell * 0.3f, ink);
            Image halo = mask;
            halo.blur(cell * 0.07f);
            mask.draw(halo, 0, 0, 1.0f, true, 0.8f);
        }
        image.draw(mask, x, y, 1.0f, true);
    }
    return image;
}

// ---- the metrics header ------------------------------------------------------------------

void write_array(std::ostream& out, const std::vector<float>& values, const char* indent) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % 8 == 0) out << (i ? "\n" : "") << indent;
        char text[32];
        std::snprintf(text, sizeof text, "%.6ff, ", values[i]);
        out << text;
    }
    out << "\n";
}

}  // namespace

static void write_u32_literal(std::ostream& out, std::u32string_view chars, const char* indent) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i % 12 == 0) out << (i ? "\"\n" : "") << indent << "U\"";
        char text[16];
        std::snprintf(text, sizeof text, "\\U%08X", static_cast<unsigned>(chars[i]));
        out << text;
    }
    out << "\"";
}

void write_font_metrics(std::ostream& out, const FontFiles& fonts) {
    const SheetCharacters chars = sheet_characters(fonts);
    out << "// The glyph sheets' characters, widths and vertical offsets, written by korvel-assets\n"
        << "// font-metrics from the language tables and the fonts and sizes the sheets are drawn with.\n"
        << "// Do not edit.\n"
        << "#pragma once\n\n#include <array>\n#include <string_view>\n\nnamespace korvel::assets::font_metrics {\n\n"
        << "// Language sheets, in the order of language_sheets: every character in cell order (see\n"
        << "// assets/font_layout.hpp).\n"
        << "inline constexpr std::array<std::u32string_view, " << assets::language_sheets.size()
        << "> language_sheet_chars{{\n";
    for (const auto& c : chars.languages) {
        write_u32_literal(out, c, "    ");
        out << ",\n";
    }
    out << "}};\n\n"
        << "// Per language, face (big, small, hud, hud red) and glyph slot (16 * row + column): the\n"
        << "// glyph's advance relative to the cell width (0 for empty slots), and its vertical offset\n"
        << "// in cell heights (negative draws it higher).\n";
    std::vector<std::vector<std::vector<float>>> widths, offsets;
    for (std::size_t l = 0; l < assets::language_sheets.size(); ++l) {
        const auto sheet = with_chars(assets::language_sheets[l], chars.languages[l]);
        const float cell = static_cast<float>(sheet.cell_size * 1024.0);
        widths.emplace_back();
        offsets.emplace_back();
        for (LanguageFace f : assets::language_faces) {
            const Face face = language_face(f);
            auto font = open(fonts, face.typeface);
            fitted_size(*font, sheet.chars, cell, face.em);
            std::vector<float> w(256, 0.0f), o(256, 0.0f);
            for (std::size_t k = 0; k < sheet.chars.size(); ++k) {
                const int slot = assets::language_cell_of_index(sheet, static_cast<int>(k)).slot();
                w[static_cast<std::size_t>(slot)] = font->advance(sheet.chars[k]) / cell;
                o[static_cast<std::size_t>(slot)] = 0.0f - cell_shift(*font, sheet.chars[k], cell, face.style) + 0.0f;
            }
            widths.back().push_back(std::move(w));
            offsets.back().push_back(std::move(o));
        }
    }
    for (const char* name : {"language_widths", "language_y_offsets"}) {
        const auto& table = std::string_view(name) == "language_widths" ? widths : offsets;
        out << "inline constexpr std::array<std::array<std::array<float, 256>, 4>, " << table.size() << "> " << name << "{{\n";
        for (std::size_t l = 0; l < table.size(); ++l) {
            out << "  {{  // " << assets::language_sheets[l].language << "\n";
            for (const auto& face : table[l]) {
                out << "    {{\n";
                write_array(out, face, "      ");
                out << "    }},\n";
            }
            out << "  }},\n";
        }
        out << "}};\n\n";
    }

    {
        auto font = open(fonts, player_face.typeface);
        const float cell = 1024.0f / 16.0f;
        const std::u32string pchars = player_chars();
        fitted_size(*font, pchars, cell, player_face.em);
        std::vector<float> w(256, 0.0f), o(256, 0.0f);
        for (int slot = 0; slot < 256; ++slot) {
            const char32_t c = pchars[static_cast<std::size_t>(slot)];
            if (c == 0 || !font->has(c)) continue;
            w[static_cast<std::size_t>(slot)] = font->advance(c) / cell;
            o[static_cast<std::size_t>(slot)] = 0.0f - cell_shift(*font, c, cell, player_face.style) + 0.0f;
        }
        out << "// FontsAllSmall-1024 (player names): per slot, relative to the cell width (1/16), and the\n"
            << "// vertical offsets in cell heights.\n"
            << "inline constexpr std::array<float, 256> player_widths{{\n";
        write_array(out, w, "    ");
        out << "}};\ninline constexpr std::array<float, 256> player_y_offsets{{\n";
        write_array(out, o, "    ");
        out << "}};\n\n";
    }
    out << "// Font-japanese-optimized-1024: its characters in code-point order (glyph index i in\n"
        << "// column i % 24, row i / 24).\n"
        << "inline constexpr std::u32string_view japanese_chars =\n";
    write_u32_literal(out, chars.japanese, "    ");
    out << ";\n\n";
    auto grid_widths = [&](const char* comment, const char* name, std::u32string_view gchars, int columns, int size) {
        out << comment << "inline constexpr std::array<float, " << gchars.size() << "> " << name << "{{\n";
        auto font = open(fonts, japanese_face.typeface);
        const float cell = static_cast<float>(size) / static_cast<float>(columns);
        fitted_size(*font, gchars, cell, japanese_face.em);
        std::vector<float> w;
        for (char32_t c : gchars) w.push_back(font->advance(c) / static_cast<float>(size));
        write_array(out, w, "    ");
        out << "}};\n\n";
    };
    grid_widths("// Font-japanese-optimized-1024: per glyph index, as a fraction of the texture width.\n",
                "japanese_widths", chars.japanese, assets::japanese_font_columns, 1024);
    grid_widths("// Font-katakana: per glyph index, as a fraction of the texture width.\n", "katakana_widths",
                assets::katakana_chars, assets::katakana_font_columns, 512);
    out << "}  // namespace korvel::assets::font_metrics\n";
}

void register_font_sheets(Recipes& recipes) {
    const FontFiles fonts = recipes.fonts();
    // Shared by the recipes, which run on the generator's threads and only read it.
    const auto chars = std::make_shared<const SheetCharacters>(sheet_characters(fonts));
    for (std::size_t l = 0; l < assets::language_sheets.size(); ++l) {
        const auto sheet = with_chars(assets::language_sheets[l], chars->languages[l]);
        recipes.image(std::string(sheet.file) + ".png",
                      [fonts, chars, sheet](const ImageRequest& r) { return language_sheet_image(fonts, sheet, r.width); });
    }
    recipes.image("FontsAllSmall-1024.png", [fonts](const ImageRequest& r) { return player_sheet(fonts, r.width); });
    recipes.image("Font-japanese-optimized-1024.png", [fonts, chars](const ImageRequest& r) {
        return grid_sheet(fonts, chars->japanese, assets::japanese_font_columns, r.width);
    });
    recipes.image("Font-japanese-optimized.png", [fonts, chars](const ImageRequest& r) {
        return grid_sheet(fonts, chars->japanese, assets::japanese_font_columns, r.width);
    });
    recipes.image("Font-katakana.png", [fonts](const ImageRequest& r) {
        return grid_sheet(fonts, assets::katakana_chars, assets::katakana_font_columns, r.width);
    });
    recipes.image("Font-tag-language-optimized.png",
                  [fonts](const ImageRequest& r) { return tag_language_sheet(fonts, r.width, r.height); });
    recipes.image("FontsMandala.png", [fonts](const ImageRequest& r) { return mandala_sheet(fonts, r.width, false); });
    recipes.image("FontsMandalaGrey.png", [fonts](const ImageRequest& r) { return mandala_sheet(fonts, r.width, true); });
    recipes.image("FontsSymbols.jpg", [fonts](const ImageRequest& r) { return symbols_sheet(fonts, r.width, r.height); });
}

}  // namespace korvel::gen
