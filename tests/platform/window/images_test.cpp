/*
 * Checks the way of an image from file bytes to texture, and from the frame back to a file. PNG
 * and TGA inputs are built in memory, so the decoding and halving tests need no window. Upload and
 * snapshot tests open a fake window and inspect the uploads and pixel-store settings that the
 * recording back end kept. The main snapshot test reads its file back through the TGA reader, so
 * it depends on writer and reader agreeing.
 */
#include "platform/window/images.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "window_fixture.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace korvel {
namespace {

// Encodes an image whose bytes are all equal to fill, alpha included, with rows packed without
// padding.
std::vector<std::uint8_t> png(int w, int h, int components, std::uint8_t fill = 200) {
    std::vector<std::uint8_t> pixels(std::size_t(w * h * components), fill);
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
            // Appending lets the encoder deliver its output in any number of pieces.
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, components, pixels.data(), w * components);
    return out;
}

// A TGA file: header, optional colour map, then the pixel bytes as given.
std::vector<std::uint8_t> tga(int type, int w, int h, int depth, std::vector<std::uint8_t> pixels,
                              std::uint8_t descriptor = 0, std::vector<std::uint8_t> map = {}, int map_entry_bits = 0) {
    // The header wants entries, not bytes: 6 bytes at 24 bits make 2 entries. Without a map the
    // length is 0, which also avoids dividing by zero.
    const int map_length = map_entry_bits ? int(map.size()) / (map_entry_bits / 8) : 0;
    // The header takes 18 bytes, with two-byte numbers stored low byte first: a width of 60000 is
    // 0xEA60 and is written as 0x60, 0xEA. The identifier length in the first byte is 0, so map or
    // pixels follow directly.
    std::vector<std::uint8_t> f = {0,
                                   std::uint8_t(map.empty() ? 0 : 1),
                                   std::uint8_t(type),
                                   0,
                                   0,
                                   std::uint8_t(map_length & 255),
                                   std::uint8_t(map_length >> 8),
                                   std::uint8_t(map_entry_bits),
                                   0,
                                   0,
                                   0,
                                   0,
                                   std::uint8_t(w & 255),
                                   std::uint8_t(w >> 8),
                                   std::uint8_t(h & 255),
                                   std::uint8_t(h >> 8),
                                   std::uint8_t(depth),
                                   descriptor};
    f.insert(f.end(), map.begin(), map.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// ---- decoding

TEST(StbDecode, AlwaysRgbaFourBytesAPixel) {
    for (int components : {1, 2, 3, 4}) {
        std::vector<std::uint8_t> file = png(3, 2, components);
        GLFWimage image;
        ASSERT_TRUE(stbi_glfwReadMemoryImage(file.data(), int(file.size()), &image, 0)) << components;
        // The size stays 3 by 2 although no flag forbids rescaling. The TGA reader, given no
        // flags, does rescale such sizes.
        EXPECT_EQ(image.Width, 3);
        EXPECT_EQ(image.Height, 2);
        EXPECT_EQ(image.BytesPerPixel, 4) << components;
        EXPECT_EQ(image.Format, int(GLX_RGBA)) << components;
        EXPECT_EQ(image.Data.size(), 3u * 2 * 4) << components;
    }
}

TEST(StbDecode, GreyAlphaMapIsWhiteWithCoverage) {
    std::vector<std::uint8_t> file = png(2, 2, 1, 77);
    GLFWimage image;
    ASSERT_TRUE(stbi_glfwReadMemoryImage(file.data(), int(file.size()), &image, GLFW_ALPHA_MAP_BIT));
    // The grey value 77 moves into alpha and the colour channels become 255.
    EXPECT_EQ((std::vector<std::uint8_t>(image.Data.begin(), image.Data.begin() + 4)),
              (std::vector<std::uint8_t>{255, 255, 255, 77}));
}

TEST(StbDecode, FailuresSayWhy) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    GLFWimage image;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stbi_glfwReadMemoryImage(junk, sizeof junk, &image, 0));
    EXPECT_FALSE(stbi_glfwReadMemoryImage(junk, sizeof junk, nullptr, 0));
    EXPECT_FALSE(stbi_glfwReadImage("/nonexistent/x.png", &image, 0));
    std::string out = testing::internal::GetCapturedStderr();
    // Only the fixed part of each message is searched for, as the reason after it depends on the
    // decoder.
    EXPECT_NE(out.find("Warning texture not loaded: "), std::string::npos);
    EXPECT_NE(out.find("Error: glfwReadImage2: GLFWimage is NULL!!"), std::string::npos);
    EXPECT_NE(out.find("Warning texture /nonexistent/x.png not loaded: "), std::string::npos);
}

// ---- halving

TEST(Halving, AveragesBlocksAndDropsOddEdges) {
    // The 99s stand in the odd third column and row, so any of them leaking into the average would
    // show. The four remaining values give (101 + 2) / 4 = 25, where the 2 rounds to nearest.
    GLFWimage img{3, 3, int(GLX_LUMINANCE), 1, {10, 20, 99, 30, 41, 99, 99, 99, 99}};
    ASSERT_TRUE(glfw_halve_image(img));
    EXPECT_EQ(img.Width, 1);
    EXPECT_EQ(img.Height, 1);
    EXPECT_EQ(img.Data, (std::vector<std::uint8_t>{(10 + 20 + 30 + 41 + 2) / 4}));
    // With a single row there are no blocks of four, so neighbours are averaged in pairs.
    GLFWimage row{4, 1, int(GLX_LUMINANCE), 1, {1, 2, 5, 8}};
    ASSERT_TRUE(glfw_halve_image(row));
    EXPECT_EQ(row.Data, (std::vector<std::uint8_t>{2, 7}));  // (1+2+1)/2, (5+8+1)/2
    GLFWimage dot{1, 1, int(GLX_LUMINANCE), 1, {5}};
    // A single pixel cannot get smaller, and the false answer says so.
    EXPECT_FALSE(glfw_halve_image(dot));
}

// ---- upload

class Upload : public FakeWindowTest {
protected:
    GLFWimage rgba(int w, int h) {
        return GLFWimage{w, h, int(GLX_RGBA), 4, std::vector<std::uint8_t>(std::size_t(w * h * 4), 9)};
    }
    // Lists upload sizes in the order of the calls, so a comparison checks the number of levels
    // and their order too.
    std::vector<std::pair<int, int>> level_sizes() {
        std::vector<std::pair<int, int>> out;
        for (const RecordedTexImage& u : rec().uploads) out.push_back({u.width, u.height});
        return out;
    }
};

TEST_F(Upload, NothingWithoutAWindow) {
    GLFWimage img = rgba(4, 4);
    // Having no window answers 0, which differs from the -1 for a failed decode.
    EXPECT_EQ(glfwLoadTextureImage2D(&img, GLFW_BUILD_MIPMAPS_BIT), 0);
    EXPECT_TRUE(rec().uploads.empty());
}

TEST_F(Upload, MipChainWhenTheDriverCannotBuildIt) {
    // Set before opening, so that the window comes up with a driver that cannot generate mipmaps
    // and the levels have to be made by halving.
    rec().version = "1.2";
    rec().extensions = "";
    open();
    GLFWimage img = rgba(256, 128);
    EXPECT_EQ(glfwLoadTextureImage2D(&img, GLFW_BUILD_MIPMAPS_BIT), 1);
    EXPECT_EQ(level_sizes(), (std::vector<std::pair<int, int>>{
                                 {256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}));
    // Levels count from 0, so the nine sizes end at level 8. A side that has reached 1 stays there
    // while the other goes on halving.
    EXPECT_EQ(rec().uploads.back().level, 8);
    EXPECT_EQ(img.Width, 256);  // the caller's image is left as it was
    EXPECT_EQ(rec().unpack_alignment, 4);
}

TEST_F(Upload, DriverMipmapsAndSuperLowResolution) {
    open();  // 2.1: the driver generates mipmaps
    // Texture 5 starts with generation switched off, so the test can tell whether the old setting
    // is put back.
    rec().bound_texture = 5;
    rec().texture_parameters[{5, GLX_GENERATE_MIPMAP}] = 0;
    glxSetSuperlowResolution(1);
    GLFWimage img = rgba(256, 128);
    EXPECT_EQ(glfwLoadTextureImage2D(&img, GLFW_BUILD_MIPMAPS_BIT), 1);
    // The low resolution setting halves the image once before the upload. Only that one level is
    // sent, as the driver builds the others.
    EXPECT_EQ(level_sizes(), (std::vector<std::pair<int, int>>{{128, 64}}));
    EXPECT_EQ(rec().count_calls("glxTexParameteri"), 2);  // on, then back to what it was
    EXPECT_EQ((rec().texture_parameters[{5, GLX_GENERATE_MIPMAP}]), 0);
    EXPECT_EQ(rec().uploads[0].internal_format, GLX_RGBA);
}

TEST_F(Upload, DecodingFailureIsMinusOneAndUploadsNothing) {
    open();
    // The bytes begin like a PNG file but break off, so decoding fails after a plausible start.
    const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(stbi_glfwLoadMemoryTexture2D(junk, sizeof junk, GLFW_BUILD_MIPMAPS_BIT), -1);
    EXPECT_EQ(glxLoadMemoryTexture2D(junk, sizeof junk, nullptr), -1);
    // Ends the capture and discards the expected warnings.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(rec().uploads.empty());
    // The back end's entry decodes through the window layer.
    std::vector<std::uint8_t> file = png(4, 2, 3);
    RawU8Vector view(file.data(), file.size(), nullptr);
    int dims[2] = {0, 0};
    EXPECT_EQ(glxLoadMemoryTexture2D_from_raw_u8vector(view, dims), 1);
    ASSERT_EQ(rec().uploads.size(), 1u);
    EXPECT_EQ(rec().uploads[0].format, GLX_RGBA);
    // The file has three components, but decoding widens them to four, which gives 32 bytes.
    EXPECT_EQ(rec().uploads[0].pixels.size(), 4u * 2 * 4);
}

// ---- TGA

TEST(Tga, ReadsEveryKindIntoRgbOrder) {
    // Most cases switch rescaling off to keep their small sizes. The last one leaves it on: 3
    // pixels become 4, sampled at 0, 2/3, 4/3 and 2, which gives 0, 67, 133 and 200.
    struct Case {
        const char* what;
        // In run-length data the top bit of the packet byte marks a run and the low seven bits
        // hold the count less one. 0x82 therefore repeats one pixel 3 times, and 0x02 announces 3
        // separate pixels.
        std::vector<std::uint8_t> file;
        int flags;
        int components;
        // Files store blue first, so 1, 2, 3 comes out as 3, 2, 1. Map entries are swapped the
        // same way: index 1 picks 40, 50, 60 and gives 60, 50, 40. Rows come out bottom first
        // unless GLFW_ORIGIN_UL_BIT asks otherwise, so a descriptor of 0x20, meaning top first,
        // makes the reader turn them.
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {"true colour", tga(2, 2, 1, 24, {1, 2, 3, 4, 5, 6}), GLFW_NO_RESCALE_BIT, 3, {3, 2, 1, 6, 5, 4}},
        {"with alpha", tga(2, 1, 1, 32, {1, 2, 3, 4}), GLFW_NO_RESCALE_BIT, 4, {3, 2, 1, 4}},
        {"grey", tga(3, 1, 2, 8, {7, 8}), GLFW_NO_RESCALE_BIT, 1, {7, 8}},
        {"colour map", tga(1, 2, 1, 8, {1, 0}, 0, {10, 20, 30, 40, 50, 60}, 24), GLFW_NO_RESCALE_BIT, 3,
         {60, 50, 40, 30, 20, 10}},
        {"run-length", tga(10, 3, 1, 24, {0x82, 1, 2, 3}), GLFW_NO_RESCALE_BIT, 3, {3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"raw packet", tga(11, 3, 1, 8, {0x02, 4, 5, 6}), GLFW_NO_RESCALE_BIT, 1, {4, 5, 6}},
        // Bottom row first in the file and in the result.
        {"bottom origin", tga(3, 1, 2, 8, {1, 2}), GLFW_NO_RESCALE_BIT, 1, {1, 2}},
        {"top origin turned", tga(3, 1, 2, 8, {1, 2}, 0x20), GLFW_NO_RESCALE_BIT, 1, {2, 1}},
        {"asked top first", tga(3, 1, 2, 8, {1, 2}), GLFW_NO_RESCALE_BIT | GLFW_ORIGIN_UL_BIT, 1, {2, 1}},
        {"rescaled", tga(3, 3, 1, 8, {0, 100, 200}), 0, 1, {0, 67, 133, 200}},
    };
    for (const Case& c : cases) {
        GLFWimage img;
        std::string reason;
        ASSERT_TRUE(glfw_read_tga(c.file, img, c.flags, reason)) << c.what << ": " << reason;
        EXPECT_EQ(img.BytesPerPixel, c.components) << c.what;
        EXPECT_EQ(img.Data, c.pixels) << c.what;
    }
}

TEST(Tga, FormatsFollowComponents) {
    GLFWimage img;
    std::string reason;
    // The same grey byte is read twice, and only the flag decides between alpha and luminance.
    ASSERT_TRUE(glfw_read_tga(tga(3, 1, 1, 8, {1}), img, GLFW_ALPHA_MAP_BIT, reason));
    EXPECT_EQ(img.Format, int(GLX_ALPHA));
    ASSERT_TRUE(glfw_read_tga(tga(3, 1, 1, 8, {1}), img, 0, reason));
    EXPECT_EQ(img.Format, int(GLX_LUMINANCE));
    ASSERT_TRUE(glfw_read_tga(tga(2, 1, 1, 24, {1, 2, 3}), img, 0, reason));
    EXPECT_EQ(img.Format, int(GLX_RGB));
}

TEST(Tga, RefusesWhatItCannotRead) {
    // Both headers promise far more than the data holds: 4000 by 4000 pixels at 3 bytes need
    // 48,000,000 bytes, while the single packet 0xFF covers only 128 pixels.
    std::vector<std::uint8_t> huge = tga(10, 60000, 60000, 24, {0xFF, 1, 2, 3});
    std::vector<std::uint8_t> claims_much = tga(10, 4000, 4000, 24, {0xFF, 1, 2, 3});
    const std::vector<std::uint8_t> bad[] = {
        {},
        {0, 0, 2},
        tga(2, 2, 2, 24, {1, 2, 3}),                               // truncated
        tga(2, 1, 1, 16, {1, 2}),                                  // 16-bit pixels
        tga(4, 1, 1, 8, {1}),                                      // unknown type
        tga(2, 0, 1, 24, {}),                                      // empty
        tga(1, 1, 1, 8, {5}, 0, {1, 2, 3}, 24),                    // index past the map
        tga(10, 2, 1, 24, {0x81}),                                 // run without its pixel
        huge,
        claims_much,
    };
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        GLFWimage img;
        std::string reason;
        EXPECT_FALSE(glfw_read_tga(bad[i], img, 0, reason)) << i;
        // A refusal must also fill in the reason, because callers have nothing else to report.
        EXPECT_FALSE(reason.empty()) << i;
    }
}

// ---- snapshots

class Snapshot : public FakeWindowTest {
protected:
    // The process id keeps test runs in parallel from overwriting each other's file.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("korvel-snapshot-" + std::to_string(::getpid()) + ".tga");
    void TearDown() override {
        // Removing a file that was never written is not an error, so this also suits the test
        // whose snapshots are refused.
        std::filesystem::remove(file);
        FakeWindowTest::TearDown();
    }
};

TEST_F(Snapshot, OddWidthRowsStayStraightAndUpright) {
    // A row of 101 pixels takes 303 bytes, which is not a multiple of 4. Reading it with an
    // alignment of 4 would pad each row to 304 bytes and slant the picture.
    ASSERT_EQ(glfwOpenWindow(101, 7, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 1);
    // A diagonal: the pixel (y, y) of each row is red, the rest black.
    rec().resize_frame(101, 7);
    for (int y = 0; y < 7; ++y) rec().set_pixel(y, y, 255, 0, 0);
    ASSERT_TRUE(stbi_glfwTakeTGASnapshot(file.c_str()));
    EXPECT_EQ(rec().pack_alignment, 4);  // put back as it was
    GLFWimage img;
    // Rescaling is switched off because neither 101 nor 7 is a power of two.
    ASSERT_TRUE(glfwReadImage(file.c_str(), &img, GLFW_NO_RESCALE_BIT));
    ASSERT_EQ(img.Width, 101);
    ASSERT_EQ(img.Height, 7);
    ASSERT_EQ(img.BytesPerPixel, 3);
    // Looks at the red byte of each pixel. Rows shifted by padding or stored upside down would
    // move the diagonal and fail here.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 101; ++x)
            EXPECT_EQ(img.Data[(std::size_t(y) * 101 + x) * 3], x == y ? 255 : 0) << x << "," << y;
}

TEST_F(Snapshot, NeedsAWindow) {
    EXPECT_FALSE(stbi_glfwTakeTGASnapshot(file.c_str()));
    open();
    // With a window open, the folder that does not exist is the remaining cause of failure.
    EXPECT_FALSE(stbi_glfwTakeTGASnapshot("/nonexistent-folder/shot.tga"));
}

}  // namespace
}  // namespace korvel
