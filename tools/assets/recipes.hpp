// The recipes that make the pack's files, registered by family (one source file each), and
// what they are given. A recipe makes one picture at its full-resolution size or one sound;
// the generator encodes it, derives the low-resolution copy and checks it against the
// catalogue's promises.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_catalogue.hpp"
#include "image.hpp"

namespace korvel::gen {

// The font files the glyph sheets are drawn from (found by the build).
struct FontFiles {
    std::string sans;       // DejaVu Sans
    std::string sans_bold;  // DejaVu Sans Bold
    std::string serif_bold; // DejaVu Serif Bold
    std::string cjk;        // Noto Sans CJK (a collection; the Japanese face is picked from it)
    std::string cjk_bold;   // Noto Sans CJK Bold, likewise
    // The folder of the language tables (<language>.txt): each sheet holds the characters
    // its table uses. Empty: the sheets hold only their own characters.
    std::string texts;
};

struct ImageRequest {
    std::string_view name;  // without folder or extension
    assets::AssetKind kind;
    int width;
    int height;
    int div_x;
    int div_y;
};

// Interleaved samples in [-1, 1].
struct Sound {
    int channels = 1;
    std::vector<float> samples;
    // Encoder quality (-0.1 to 1.0): higher for music, lower for short effects.
    float quality = 0.4f;
};

using ImageRecipe = std::function<Image(const ImageRequest&)>;
using SoundRecipe = std::function<Sound(std::string_view name, int channels)>;
// A sky box face: the sky's name and the face ("up", "front", ...), at `size` texels.
using SkyRecipe = std::function<Image(std::string_view sky, std::string_view face, int size)>;

class Recipes {
public:
    // Images are keyed by file name with extension ("hudCircle.jpg"), so that a .jpg and a
    // .png of one name can differ.
    void image(std::string file, ImageRecipe recipe);
    void sound(std::string name, SoundRecipe recipe);
    void sky(SkyRecipe recipe) { sky_ = std::move(recipe); }

    const ImageRecipe* find_image(const std::string& file) const;
    const SoundRecipe* find_sound(const std::string& name) const;
    const SkyRecipe& sky() const { return sky_; }

    const FontFiles& fonts() const { return fonts_; }
    void set_fonts(FontFiles fonts) { fonts_ = std::move(fonts); }

private:
    std::map<std::string, ImageRecipe> images_;
    std::map<std::string, SoundRecipe> sounds_;
    SkyRecipe sky_;
    FontFiles fonts_;
};

// The families; each registers the recipes of its files.
void register_font_sheets(Recipes& recipes);       // images_fonts.cpp
void register_marble_art(Recipes& recipes);        // images_marbles.cpp (marbles, particles)
void register_backgrounds(Recipes& recipes);       // images_backgrounds.cpp (nebulae, veils, skies)
void register_interface_art(Recipes& recipes);     // images_interface.cpp (frames, logos, icons)
void register_hud_art(Recipes& recipes);           // images_hud.cpp (circles, crests, medals)
void register_effect_sounds(Recipes& recipes);     // sounds_effects.cpp
void register_music(Recipes& recipes);             // sounds_music.cpp

// Encodes samples as an Ogg Vorbis file (libvorbisenc); the stream serial number comes from
// the name, so the bytes are the same on every run.
std::vector<std::uint8_t> encode_ogg(const Sound& sound, std::string_view name);

}  // namespace korvel::gen
