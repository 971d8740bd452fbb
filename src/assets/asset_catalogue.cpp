/*
 * Expands the header's compact tables into one vector of full entries, each with its pack path,
 * and answers lookups by path through a hash map over that vector. Both are function-local statics
 * built on first use, the vector before the map that points into it. The map holds views and
 * pointers rather than copies, so it relies on the vector never being changed.
 */
#include "assets/asset_catalogue.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace korvel::assets {
namespace {

// The spec gives the full-resolution size; lowres halves it by integer division with 1 as the
// floor, so 1024 x 64 becomes 512 x 32. The folder must end in a slash, because the parts are
// simply joined.
AssetInfo image_entry(std::string folder, const ImageSpec& spec, bool lowres) {
    const int scale = lowres ? 2 : 1;
    return AssetInfo{
        .path = std::move(folder) + std::string(spec.name) + std::string(extension_of(spec.kind)),
        .kind = spec.kind,
        .width = static_cast<std::uint16_t>(std::max(1, spec.width / scale)),
        .height = static_cast<std::uint16_t>(std::max(1, spec.height / scale)),
        .channels = image_channels(spec.kind),
        .div_x = spec.div_x,
        .div_y = spec.div_y,
        .lowres = lowres,
    };
}

std::vector<std::string> vignette_names() {
    std::vector<std::string> names;
    char buffer[32];
    for (int i = 1; i <= vignette_puzzles; ++i) {
        // The padding is to at least two digits, so 1 gives 01 while 100 keeps its three.
        std::snprintf(buffer, sizeof buffer, "Enigma_Airborn_%02d", i);
        names.emplace_back(buffer);
    }
    for (int i = 0; i < vignette_levels; ++i) names.push_back("Enigma_L" + std::to_string(i));
    return names;
}

std::vector<AssetInfo> build_catalogue() {
    std::vector<AssetInfo> all;
    all.reserve(asset_count);
    for (const auto& spec : shared_images) all.push_back(image_entry("data/images/", spec, false));
    for (const auto& spec : language_font_sheets) all.push_back(image_entry("data/images/", spec, false));
    for (const auto& spec : shared_images) all.push_back(image_entry("data/images-lowres/", spec, true));
    for (bool lowres : {false, true}) {
        const std::string folder = lowres ? "data/images-lowres/vignettes/" : "data/images/vignettes/";
        for (const auto& name : vignette_names()) {
            const ImageSpec spec{name, AssetKind::png, vignette_size, vignette_size};
            all.push_back(image_entry(folder, spec, lowres));
        }
    }
    for (auto sky : skies) {
        for (auto face : skybox_faces) {
            const std::string name = std::string(sky) + "-" + std::string(face);
            const ImageSpec spec{name, AssetKind::jpeg, skybox_face_size, skybox_face_size};
            // Passing false keeps the face at its full 512 texels; the flag is set afterwards to
            // agree with the folder.
            all.push_back(image_entry("data/images-lowres/skybox/", spec, false));
            all.back().lowres = true;
        }
    }
    for (const auto& sound : sounds) {
        all.push_back(AssetInfo{
            .path = "data/sounds/" + std::string(sound.name) + ".ogg",
            .kind = AssetKind::ogg,
            .channels = sound.channels,
        });
    }
    return all;
}

}  // namespace

const std::vector<AssetInfo>& asset_catalogue() {
    static const std::vector<AssetInfo> catalogue = build_catalogue();
    return catalogue;
}

const AssetInfo* find_asset(std::string_view path) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const AssetInfo*> map;
        for (const auto& info : asset_catalogue()) map.emplace(info.path, &info);
        return map;
    }();
    const auto found = index.find(path);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace korvel::assets
