/*
 * Supplies the texture services with two callbacks: one picks a file name from a texture's name
 * and properties, the other answers a load request with bytes or a failure.
 */
#include "graphics/asset_textures.hpp"

#include <string>
#include <vector>

#include "assets/asset_pack.hpp"
#include "assets/pack.hpp"
#include "foundation/config.hpp"
#include "graphics/texture.hpp"

namespace korvel {

void install_asset_textures(const std::optional<std::filesystem::path>& folder, TextureSource source) {
    GraphicTexture_init(
        [](const std::string& name, const std::optional<std::string>& path, bool alpha,
           const std::vector<TextureProperty>& properties) {
            // One threshold above 1 is enough: 1.0 keeps full detail, 2.0 selects low resolution,
            // and a property without a value is ignored.
            bool lowres = false;
            for (const TextureProperty& p : properties)
                if (p.name == "resolution-threshold" && p.value && 1.0 < *p.value) lowres = true;
            return make_texture_filename(name, {.path = path.value_or(""), .lowres = lowres, .alpha = alpha});
        },
        [](const std::string& file, const std::string&) { return file; });
    // Captures copies, since the loader can run after the arguments are gone.
    GraphicTexture_set_file_loader([folder, source](TextureFileRequest request, bool) {
        const std::string file = request.compute_filename();
        // Still empty after both branches means failure, so every request gets exactly one answer.
        std::optional<AssetBytes> bytes;
        if (folder && std::filesystem::is_regular_file(*folder / file))
            bytes = own_bytes(file_to_u8vector(*folder / file));
        else if (source == TextureSource::folder_or_packs)
            bytes = extract(file);
        if (bytes) request.success(*bytes);
        else request.failed();
    });
}

}  // namespace korvel
