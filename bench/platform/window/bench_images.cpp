// Load-time costs of the image path: every texture of the pack goes through a decode, and
// on drivers without mipmap generation through the halving chain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/fake_window_system.hpp"
#include "platform/window/images.hpp"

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

// A picture with some structure, so that compression has work to do.
std::vector<std::uint8_t> picture(int side, int components) {
    // The cast on the first factor makes the whole product std::size_t. Rows are packed without
    // padding: side 256 with 3 components takes 196,608 bytes.
    std::vector<std::uint8_t> p(std::size_t(side) * side * components);
    // Values wrap at 256 and differ by channel: at x = 10, y = 2 channel 0 is (10 + 6) ^ 1 = 17
    // and channel 1 is (20 + 6) ^ 1 = 27.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < components; ++c)
                p[(std::size_t(y) * side + x) * components + c] = std::uint8_t((x * (c + 1) + y * 3) ^ (x >> 3));
    return p;
}

std::vector<std::uint8_t> encode(int side, bool png) {
    std::vector<std::uint8_t> pixels = picture(side, 3), out;
    // Appends what it is given, so it does not matter whether the writer delivers the file whole
    // or in pieces.
    auto sink = [](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    // The last argument differs in meaning: for PNG it is the row stride in bytes, for JPEG the
    // quality.
    if (png)
        stbi_write_png_to_func(sink, &out, side, side, 3, pixels.data(), side * 3);
    else
        stbi_write_jpg_to_func(sink, &out, side, side, 3, pixels.data(), 90);
    return out;
}

void BM_DecodeToRgba(benchmark::State& state) {
    const int side = int(state.range(0));
    const std::vector<std::uint8_t> file = encode(side, state.range(1) != 0);
    for (auto _ : state) {
        // A new image each round, so no pixel buffer is carried over from the last decode.
        GLFWimage image;
        benchmark::DoNotOptimize(stbi_glfwReadMemoryImage(file.data(), int(file.size()), &image, 0));
        benchmark::DoNotOptimize(image.Data.data());
    }
    // Throughput counts the decoded RGBA pixels, not the compressed file: side 256 is 262,144
    // bytes a round.
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 4);
}
// The product of both lists: each side is decoded once as JPEG (0) and once as PNG (1).
BENCHMARK(BM_DecodeToRgba)->ArgsProduct({{256, 1024}, {0, 1}})->ArgNames({"side", "png"});

void BM_HalvingChain(benchmark::State& state) {
    const int side = int(state.range(0));
    const GLFWimage source{side, side, int(GLX_RGBA), 4, picture(side, 4)};
    for (auto _ : state) {
        // Halving changes the image in place, so each round starts from a copy; the time of that
        // copy is part of the figure.
        GLFWimage image = source;
        while (glfw_halve_image(image)) benchmark::DoNotOptimize(image.Data.data());
    }
}
BENCHMARK(BM_HalvingChain)->Arg(256)->Arg(1024);

// The whole upload of one texture with a mip chain built here, into the recording back end.
void BM_UploadWithMipChain(benchmark::State& state) {
    glx_reset();
    glx_recorder_reset();
    // Version 1.2 is older than GL 1.4, which brought automatic mipmap generation into the core.
    // It is set before glfwInit so that it is in place when the library starts.
    glx_recorder().version = "1.2";
    glx_recorder().extensions = "";
    auto fake = std::make_shared<FakeWindowSystem>();
    // GL calls resolve to the recorder and the window comes from the fake system, so this runs
    // without a display.
    glfwInit({.lookup = recording_glx_lookup, .window_system = fake});
    glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, GLFW_WINDOW);
    const int side = int(state.range(0));
    const GLFWimage image{side, side, int(GLX_RGBA), 4, picture(side, 4)};
    for (auto _ : state) {
        // The recorder keeps what is uploaded; without clearing, its memory would grow with the
        // number of iterations.
        glx_recorder().uploads.clear();
        glx_recorder().texture_levels.clear();
        benchmark::DoNotOptimize(glfwLoadTextureImage2D(&image, GLFW_BUILD_MIPMAPS_BIT));
    }
    glfwTerminate();
    glx_reset();
}
BENCHMARK(BM_UploadWithMipChain)->Arg(512);

void BM_ReadTga(benchmark::State& state) {
    const int side = 512;
    std::vector<std::uint8_t> file;
    const std::vector<std::uint8_t> pixels = picture(side, 3);
    // stb_image_write run-length encodes TGA files by default, so the reader has packets to unpack
    // rather than plain rows.
    stbi_write_tga_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &file, side, side, 3, pixels.data());
    for (auto _ : state) {
        GLFWimage image;
        std::string reason;
        benchmark::DoNotOptimize(glfw_read_tga(file, image, GLFW_NO_RESCALE_BIT, reason));
    }
    // Three bytes a pixel here, as the picture has no alpha; the decode benchmark above counts
    // four.
    state.SetBytesProcessed(state.iterations() * std::int64_t(side) * side * 3);
}
BENCHMARK(BM_ReadTga);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
