// The generated pack, as the program embeds it: every file of the catalogue is there, laid
// out as the pack format says, and decodes to what the catalogue promises.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "assets/asset_catalogue.hpp"
#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "assets/files.hpp"
#include "assets/font_layout.hpp"
#include "assets/font_metrics.hpp"
#include "platform/window/resources.hpp"

namespace korvel {
namespace {

class GeneratedPack : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so that the pack is in place for every lookup
    // the tests make.
    static void SetUpTestSuite() { register_embedded_pack(); }
    static AssetBytes bytes_of(const assets::AssetInfo& info) {
        auto bytes = extract(info.path);
        // A fatal assertion cannot be used in a function that returns a value, so a missing file
        // is recorded here and empty bytes go back to the caller.
        if (!bytes) ADD_FAILURE() << "missing " << info.path;
        return bytes.value_or(AssetBytes());
    }
};

TEST_F(GeneratedPack, HoldsEveryFileOfTheCatalogueInTheSharedLayout) {
    const PakTable& table = korvel_data_pakfile_table();
    // The equal count rules out entries the catalogue does not know, and the search below rules
    // out missing ones.
    ASSERT_EQ(table.size(), assets::asset_count);
    for (const auto& info : assets::asset_catalogue()) EXPECT_TRUE(table.find(info.path)) << info.path;
    const auto resource = find_resource("KORVELDATA");
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->size(), table.pack_size());
    // Where the next entry has to start. Walking the table in order shows that entries neither
    // overlap nor leave gaps other than the padding.
    std::uint64_t position = 0;
    for (const auto& entry : table.entries()) {
        ASSERT_EQ(entry.offset, position) << entry.name;
        const std::uint64_t end = entry.offset + entry.size, aligned = pack_align(end);
        for (std::uint64_t p = end; p < aligned; ++p) {
            // The fill pattern is counted from the end of the entry, so it starts afresh in each
            // gap.
            EXPECT_EQ(resource->bytes()[p], static_cast<std::uint8_t>(pack_fill[p - end])) << entry.name;
        }
        position = aligned;
    }
}

TEST_F(GeneratedPack, EveryImageDecodesAtThePromisedSizeAndChannels) {
    for (const auto& info : assets::asset_catalogue()) {
        if (info.kind == assets::AssetKind::ogg) continue;
        const AssetBytes bytes = bytes_of(info);
        int w = 0, h = 0, channels = 0;
        // The final 0 asks for the channels the file itself has, so that the count can be held
        // against the catalogue.
        unsigned char* pixels = stbi_load_from_memory(bytes.pointer(), static_cast<int>(bytes.size()), &w, &h, &channels, 0);
        ASSERT_TRUE(pixels) << info.path << ": " << stbi_failure_reason();
        stbi_image_free(pixels);
        EXPECT_EQ(w, info.width) << info.path;
        EXPECT_EQ(h, info.height) << info.path;
        EXPECT_EQ(channels, info.channels) << info.path;
        // The signature is compared so that a JPEG stored under a PNG entry, or the reverse, is
        // noticed, since the decoder accepts both.
        const bool png = bytes.size() > 8 && std::memcmp(bytes.pointer(), "\x89PNG", 4) == 0;
        EXPECT_EQ(png, info.kind == assets::AssetKind::png) << info.path;
    }
}

// The environments draw these additively and let them overlap: a bright edge would show as
// a hard square, or, on a sprite turned in its plane, as a straight line across the picture.
TEST_F(GeneratedPack, AdditiveSpritesFadeOutBeforeTheirEdges) {
    for (const auto& info : assets::asset_catalogue()) {
        const bool sprite = info.path.find("/Frac") != std::string::npos || info.path.find("/particle") != std::string::npos ||
                            info.path.find("/envFracVoile") != std::string::npos;
        // Trails and electric arcs are left out of the edge check, as is any sprite not stored as
        // JPEG.
        if (!sprite || info.kind != assets::AssetKind::jpeg || info.path.find("Trail") != std::string::npos ||
            info.path.find("ElectricArc") != std::string::npos) {
            continue;
        }
        const AssetBytes bytes = bytes_of(info);
        int w = 0, h = 0, n = 0;
        // Three channels are forced here, whatever the file has, because the sums below step
        // through the pixels three bytes at a time.
        unsigned char* p = stbi_load_from_memory(bytes.pointer(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
        ASSERT_TRUE(p) << info.path;
        // The mean of the channels along the top and bottom rows, and along the left and
        // right columns.
        auto sum = [&](int x, int y) { return double(p[(y * w + x) * 3]) + p[(y * w + x) * 3 + 1] + p[(y * w + x) * 3 + 2]; };
        // Each total covers two edges of three channels, hence the division by w * 6 or h * 6: a
        // picture 256 wide has 1536 samples in its rows. The mean must stay below 8 of 255.
        double rows = 0, columns = 0;
        for (int x = 0; x < w; ++x) rows += sum(x, 0) + sum(x, h - 1);
        for (int y = 0; y < h; ++y) columns += sum(0, y) + sum(w - 1, y);
        stbi_image_free(p);
        EXPECT_LT(rows / (w * 6.0), 8.0) << info.path << " (top and bottom)";
        EXPECT_LT(columns / (h * 6.0), 8.0) << info.path << " (sides)";
    }
}

// A read position over bytes it does not own; the asset's bytes must stay alive until the decoder
// is closed.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

TEST_F(GeneratedPack, EverySoundDecodesWithVorbisfile) {
    // Only reading is provided. Without a seek function vorbisfile treats the source as a plain
    // stream, read once from front to back.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, std::size_t size, std::size_t count, void* source) -> std::size_t {
        auto* r = static_cast<MemoryReader*>(source);
        // Cut to what is left, so a read at the end copies nothing and returns 0, which vorbisfile
        // takes as the end of the file.
        const std::size_t n = std::min(size * count, r->size - r->at);
        std::memcpy(out, r->data + r->at, n);
        r->at += n;
        // Counts whole items, as fread does; the check for a zero size avoids a division by zero.
        return size ? n / size : 0;
    };
    for (const auto& info : assets::asset_catalogue()) {
        if (info.kind != assets::AssetKind::ogg) continue;
        const AssetBytes bytes = bytes_of(info);
        MemoryReader reader{bytes.pointer(), bytes.size()};
        OggVorbis_File file;
        ASSERT_EQ(ov_open_callbacks(&reader, &file, nullptr, 0, callbacks), 0) << info.path;
        const vorbis_info* vi = ov_info(&file, -1);
        EXPECT_EQ(vi->channels, info.channels) << info.path;
        EXPECT_EQ(vi->rate, assets::sound_sample_rate) << info.path;
        char buffer[16384];
        int section = 0;
        long got = 0, total = 0;
        int peak = 0;
        // Asks for little-endian, 16-bit, signed samples. The loop stops both at the end, with 0,
        // and on an error, with a negative value, so the check after it tells the two apart.
        while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
            total += got;
            for (long i = 0; i + 1 < got; i += 2) {
                std::int16_t s;
                // Copied out because the buffer is of char and need not be aligned for 16-bit
                // access.
                std::memcpy(&s, buffer + i, 2);
                // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
                peak = std::max(peak, std::abs(static_cast<int>(s)));
            }
        }
        EXPECT_EQ(got, 0) << info.path << ": decoding failed";
        EXPECT_GT(total, 0) << info.path;
        // This one sound may be quiet, but it still has to decode to some samples.
        if (info.path != "data/sounds/null.ogg") {
            EXPECT_GT(peak, 3000) << info.path << " is silent";
        }
        ov_clear(&file);
    }
}

TEST_F(GeneratedPack, StreamsFromTheEmbeddedPackWithoutCopying) {
    const auto resource = find_resource("KORVELDATA");
    ASSERT_TRUE(resource);
    Files service;
    service.init();
    std::size_t streamed = 0, pieces = 0;
    bool inside = true, done = false;
    service.non_blocking_file_to_u8vector_stream(
        {.filename = "data/sounds/music-menu-8-lp.ogg",
         .process = [&](AssetBytes piece, std::size_t length, StreamContinue next) {
             // A piece whose memory lies within the resource must be a view of it, since a copy
             // would have an address elsewhere.
             inside = inside && piece.pointer() >= resource->pointer() &&
                      piece.pointer() + length <= resource->pointer() + resource->size();
             streamed += length;
             ++pieces;
             next();
         },
         .done = [&] { done = true; }});
    // Bounded, so a stream that stalls ends in a failed assertion; the yield lets the workers run
    // between ticks.
    for (int tick = 0; tick < 100000 && !done; ++tick) {
        service.tick();
        std::this_thread::yield();
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(inside);
    EXPECT_EQ(streamed, korvel_data_pakfile_table().find("data/sounds/music-menu-8-lp.ogg")->size);
    // Division rounded up: 100000 bytes would give 140959 / 40960 = 3 pieces.
    EXPECT_EQ(pieces, (streamed + 40959) / 40960);
}

// The measured widths fit the cells they are drawn in, and empty cells have none.
TEST(FontMetrics, EveryGlyphFitsItsCell) {
    namespace m = assets::font_metrics;
    for (std::size_t l = 0; l < assets::language_sheets.size(); ++l) {
        // A copy, because its characters are replaced below by the longer measured list while its
        // columns and cell size are kept.
        auto sheet = assets::language_sheets[l];
        // Each sheet starts with its own characters, in their cells.
        EXPECT_EQ(m::language_sheet_chars[l].substr(0, sheet.chars.size()), sheet.chars) << sheet.language;
        // The sheet's own characters come first in this list, so they keep their cells and the
        // additional ones take the cells that follow.
        sheet.chars = m::language_sheet_chars[l];
        ASSERT_LE(static_cast<int>(sheet.chars.size()), assets::language_sheet_capacity(sheet)) << sheet.language;
        for (std::size_t f = 0; f < 4; ++f) {
            std::vector<bool> used(256, false);
            for (std::size_t k = 0; k < sheet.chars.size(); ++k) {
                const int slot = assets::language_cell_of_index(sheet, static_cast<int>(k)).slot();
                // Has to stop the test here, because the slot is used as an index right below.
                ASSERT_LT(slot, 256);
                EXPECT_FALSE(used[static_cast<std::size_t>(slot)]) << sheet.language << " slot " << slot << " twice";
                used[static_cast<std::size_t>(slot)] = true;
                const float w = m::language_widths[l][f][static_cast<std::size_t>(slot)];
                EXPECT_GT(w, 0.1f) << sheet.language << " face " << f << " slot " << slot;
                // Widths on language sheets are fractions of a cell, less a margin on either side;
                // the small allowance covers float rounding.
                EXPECT_LE(w, 1.0f - 2 * assets::glyph_left_margin + 1e-4) << sheet.language << " face " << f << " slot " << slot;
                EXPECT_LE(std::abs(m::language_y_offsets[l][f][static_cast<std::size_t>(slot)]), 0.25f);
            }
            for (std::size_t slot = 0; slot < 256; ++slot) {
                // A width left over in a cell with no character would mean that the measurements
                // and the layout disagree about the slots.
                if (!used[slot]) {
                    EXPECT_EQ(m::language_widths[l][f][slot], 0.0f);
                }
            }
        }
    }
    EXPECT_LE(m::japanese_chars.size(), std::size_t(assets::japanese_font_columns * assets::japanese_font_columns));
    EXPECT_EQ(m::japanese_widths.size(), m::japanese_chars.size());
    EXPECT_EQ(assets::glyph_index(m::japanese_chars, U' '), 0);
    // Here widths are fractions of the whole picture, so the limit is one column's share instead
    // of 1.
    for (float w : m::japanese_widths) EXPECT_LE(w, 1.0f / assets::japanese_font_columns);
    for (float w : m::katakana_widths) EXPECT_LE(w, 1.0f / assets::katakana_font_columns);
    // Shows that the player font was measured glyph by glyph and not given one common width.
    EXPECT_GT(m::player_widths['W'], m::player_widths['i']);
}

}  // namespace
}  // namespace korvel
