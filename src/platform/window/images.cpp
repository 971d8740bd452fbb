/*
 * Decodes pictures, either through stb_image or through the TGA reader here, uploads them to the
 * bound texture, and saves the back buffer as a TGA file. Both decoding routes end in
 * load_texture_pixels, which takes a fresh GlfwUploadState from the window layer on each call and
 * uploads nothing unless the window is open. The caller binds the texture first, since nothing
 * here binds one. The stb_image route keeps the picture's size and gives RGBA, while the TGA route
 * keeps the file's component count and scales to powers of two unless told not to. Decoders and
 * uploaders are also handed to the drawing interface as function pointers, and the last uploaded
 * first level is remembered for later queries.
 */
#include "platform/window/images.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/render/glx.hpp"
#include "platform/window/glfw.hpp"
#include "platform/window/glfw_internal.hpp"

// stb is compiled here with internal linkage, so that other parts of the program may
// carry their own copy without clashing symbols.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace korvel {
namespace {

// The pixels of an image to upload, wherever they are kept.
struct PixelView {
    // The view doesn't own its pixels, so Data must stay alive until the upload returns.
    // BytesPerPixel must agree with Format, as the two are passed on separately.
    int Width = 0, Height = 0, Format = 0, BytesPerPixel = 0;
    const std::uint8_t* Data = nullptr;
    std::size_t size = 0;
};

// Uploads the first level (and the mipmaps asked for) of the bound texture: 1, or 0 when
// there is no window or the pixels are fewer than the size says.
int load_texture_pixels(const PixelView& source, int flags);

// The decoded pixels as the game wants them: RGBA, 4 bytes a pixel.
bool finish_decoded(stbi_uc* pixels, int width, int height, int components, GLFWimage* image, int flags) {
    // The buffer is 4 bytes a pixel whatever components says: the decoder was asked for 4
    // channels, and components still tells how many the file had.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    image->Width = width;
    image->Height = height;
    image->BytesPerPixel = 4;
    image->Format = int(GLX_RGBA);
    image->Data.assign(pixels, pixels + bytes);
    // This function takes over pixels and releases them here, so callers must not free or use them
    // afterwards.
    stbi_image_free(pixels);
    if (components == 1 && (flags & GLFW_ALPHA_MAP_BIT)) {
        // An alpha map: the grey level is the coverage, the colour is white.
        for (std::size_t i = 0; i < bytes; i += 4) {
            // The grey level must reach the alpha byte before the colour is overwritten. A pixel
            // (90, 90, 90, 255) becomes (255, 255, 255, 90).
            image->Data[i + 3] = image->Data[i];
            image->Data[i] = image->Data[i + 1] = image->Data[i + 2] = 255;
        }
    }
    return true;
}

// False when the file cannot be opened. An empty file leaves out empty and is refused later by the
// TGA header check.
bool read_file(const char* name, std::vector<std::uint8_t>& out) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Widens an alpha image to white RGBA for contexts that upload nothing else.
void widen_alpha(GLFWimage& image) {
    // Expects one byte a pixel, so the widened buffer is exactly four times as long.
    std::vector<std::uint8_t> rgba(image.Data.size() * 4);
    for (std::size_t i = 0; i < image.Data.size(); ++i) {
        rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = image.Data[i];
    }
    image.Data = std::move(rgba);
    image.BytesPerPixel = 4;
    image.Format = int(GLX_RGBA);
}

// ---- TGA
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    // Written as a subtraction so that a huge n cannot overflow at + n. u8 and u16 check no bounds
    // themselves: each read must be covered by an earlier has.
    bool has(std::size_t n) const { return at <= bytes.size() && bytes.size() - at >= n; }
    std::uint8_t u8() { return bytes[at++]; }
    int u16() {
        // Low byte first, as TGA stores its numbers: bytes 0x2C 0x01 give 300.
        int v = bytes[at] | bytes[at + 1] << 8;
        at += 2;
        return v;
    }
};

// Up-scales to the next power of two in each direction, bilinearly.
void rescale_to_power_of_two(GLFWimage& image) {
    auto next_pow2 = [](int v) {
        // The smallest power of two not below v: 300 gives 512, and 256 stays 256.
        int p = 1;
        while (p < v) p <<= 1;
        return p;
    };
    const int w = image.Width, h = image.Height, c = image.BytesPerPixel;
    const int nw = next_pow2(w), nh = next_pow2(h);
    if (nw == w && nh == h) return;
    std::vector<std::uint8_t> out(std::size_t(nw) * std::size_t(nh) * std::size_t(c));
    for (int y = 0; y < nh; ++y) {
        // Maps the first and last rows of both images onto each other, so the edges keep their
        // values. From 3 rows to 4, row 1 lands on 1 * 2 / 3 = 0.67, a third of row 0 and two
        // thirds of row 1. A result one row high would divide by zero, hence the test.
        const double sy = nh > 1 ? double(y) * (h - 1) / (nh - 1) : 0;
        // On the last row y0 + 1 would lie past the image, so it is held at h - 1.
        const int y0 = int(sy), y1 = std::min(y0 + 1, h - 1);
        const double fy = sy - y0;
        for (int x = 0; x < nw; ++x) {
            const double sx = nw > 1 ? double(x) * (w - 1) / (nw - 1) : 0;
            const int x0 = int(sx), x1 = std::min(x0 + 1, w - 1);
            const double fx = sx - x0;
            for (int k = 0; k < c; ++k) {
                auto at = [&](int px, int py) { return double(image.Data[(std::size_t(py) * w + px) * c + k]); };
                const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
                const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
                // The added 0.5 turns the cut to a whole number into rounding.
                out[(std::size_t(y) * nw + x) * c + k] = std::uint8_t(top * (1 - fy) + bottom * fy + 0.5);
            }
        }
    }
    image.Width = nw;
    image.Height = nh;
    image.Data = std::move(out);
}

}  // namespace

// ---- stb_image path

bool stbi_glfwReadImage(const char* name, GLFWimage* image, int flags) {
    if (!image) {
        std::fprintf(stderr, "Error: glfwReadImage2(%s): GLFWimage is NULL!!\n", name ? name : "");
        return false;
    }
    int w = 0, h = 0, components = 0;
    // The 4 forces RGBA output, while components receives the channel count of the file itself,
    // which finish_decoded needs to recognise a grey picture.
    stbi_uc* pixels = name ? stbi_load(name, &w, &h, &components, 4) : nullptr;
    if (!pixels) {
        std::fprintf(stderr, "Warning texture %s not loaded: %s\n", name ? name : "", stbi_failure_reason());
        return false;
    }
    return finish_decoded(pixels, w, h, components, image, flags);
}

bool stbi_glfwReadMemoryImage(const std::uint8_t* data, int size, GLFWimage* image, int flags) {
    if (!image) {
        std::fprintf(stderr, "Error: glfwReadImage2: GLFWimage is NULL!!\n");
        return false;
    }
    DecodedPicture picture;
    // A negative size becomes 0, which the decoder refuses, instead of turning into a huge
    // unsigned length.
    if (!glfw_decode_picture(data, size > 0 ? std::size_t(size) : 0, picture)) return false;
    // Ownership passes with release, because finish_decoded frees the pixels itself.
    return finish_decoded(picture.pixels.release(), picture.width, picture.height, picture.components, image, flags);
}

void stbi_glfwFreeImage(GLFWimage* image) {
    // Swapping with an empty vector gives the memory back at once, which clear would not. The size
    // and format fields keep their values.
    if (image) std::vector<std::uint8_t>().swap(image->Data);
}

// Answers -1 when the picture cannot be decoded, 0 when the upload is refused and 1 when it is
// done.
int stbi_glfwLoadTexture2D(const char* name, int flags) {
    GLFWimage image;
    if (!stbi_glfwReadImage(name, &image, flags)) return -1;
    // The alpha map was already applied while reading, so its flag is not passed on.
    return glfwLoadTextureImage2D(&image, flags & ~GLFW_ALPHA_MAP_BIT);
}

// The pixels come from stb_image's allocator, so they go back through its own release function.
void DecodedPicture::Free::operator()(std::uint8_t* pixels) const { stbi_image_free(pixels); }

bool glfw_decode_picture(const std::uint8_t* data, std::size_t size, DecodedPicture& picture) {
    int w = 0, h = 0, components = 0;
    // stb_image takes its length as an int, so anything above 0x7FFFFFFF is refused before the
    // cast could change it.
    const bool sized = data && size > 0 && size <= std::size_t(0x7FFFFFFF);
    stbi_uc* pixels = sized ? stbi_load_from_memory(data, int(size), &w, &h, &components, 4) : nullptr;
    if (!pixels) {
        std::fprintf(stderr, "Warning texture not loaded: %s\n", sized ? stbi_failure_reason() : "no bytes");
        return false;
    }
    picture.width = w;
    picture.height = h;
    picture.components = components;
    // From here the picture owns the pixels. On failure the function returns earlier and leaves
    // picture as it was.
    picture.pixels.reset(pixels);
    return true;
}

namespace {

// Uploads decoded pixels as stbi_glfwLoadMemoryTexture2D uploads the ones it decodes.
int load_decoded_pixels(const std::uint8_t* rgba, int width, int height, int flags) {
    if (!rgba || width <= 0 || height <= 0) return -1;
    // The byte count is worked out from the sides, not received, so the caller must supply at
    // least width * height * 4 bytes; the length check in load_texture_pixels cannot notice a
    // shorter buffer.
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    return load_texture_pixels({width, height, int(GLX_RGBA), 4, rgba, bytes}, flags & ~GLFW_ALPHA_MAP_BIT);
}

}  // namespace

int stbi_glfwLoadMemoryTexture2D(const std::uint8_t* data, int size, int flags) {
    // A picture goes to the driver from the decoder's own pixels, with no second copy of
    // them beside it (4 MB for a 1024 x 1024 picture) while it uploads.
    DecodedPicture picture;
    if (!glfw_decode_picture(data, size > 0 ? std::size_t(size) : 0, picture)) return -1;
    // A grey picture used as an alpha map has its pixels rewritten, so it alone takes the way
    // through a GLFWimage.
    if (picture.components == 1 && (flags & GLFW_ALPHA_MAP_BIT)) {
        GLFWimage image;
        if (!finish_decoded(picture.pixels.release(), picture.width, picture.height, 1, &image, flags)) return -1;
        return glfwLoadTextureImage2D(&image, flags & ~GLFW_ALPHA_MAP_BIT);
    }
    // The pixels are only lent here; picture keeps them until the upload has returned.
    return load_decoded_pixels(picture.pixels.get(), picture.width, picture.height, flags);
}

int stbi_glfwLoadMemoryTexture2D_from_raw_u8vector(const std::uint8_t* address, int size, int flags) {
    return stbi_glfwLoadMemoryTexture2D(address, size, flags);
}

int glxLoadMemoryTexture2D_from_raw_u8vector(const RawU8Vector& view, int* dimensions) {
    // The size is checked before the cast to int, which could otherwise turn it negative.
    if (view.size() > std::size_t(0x7FFFFFFF)) return -1;
    return glxLoadMemoryTexture2D(view.pointer(), int(view.size()), dimensions);
}

namespace {

// Pixels for the back ends that fill their textures themselves: B, G, R, A a pixel.
bool decode_bgra(const std::uint8_t* data, int size, int& width, int& height, std::vector<std::uint8_t>& bgra) {
    GLFWimage image;
    // Flags of 0 keep a grey picture grey and opaque, as no alpha map is applied. The outputs are
    // written only after the format and length checks pass.
    if (!stbi_glfwReadMemoryImage(data, size, &image, 0) || image.Format != int(GLX_RGBA) ||
        image.Data.size() != std::size_t(image.Width) * std::size_t(image.Height) * 4)
        return false;
    // Swapping bytes 0 and 2 turns RGBA into BGRA: (10, 20, 30, 255) becomes (30, 20, 10, 255).
    for (std::size_t i = 0; i + 4 <= image.Data.size(); i += 4) std::swap(image.Data[i], image.Data[i + 2]);
    width = image.Width;
    height = image.Height;
    bgra = std::move(image.Data);
    return true;
}

}  // namespace

void glfw_install_image_loader() {
    // Three entries are handed over: encoded bytes to texture, encoded bytes to BGRA pixels, and
    // ready RGBA pixels to texture.
    glx_install_image_loader(&stbi_glfwLoadMemoryTexture2D);
    glx_install_image_decoder(&decode_bgra);
    glx_install_pixels_loader(&load_decoded_pixels);
}

// ---- upload

bool glfw_halve_image(GLFWimage& image) {
    const int w = image.Width, h = image.Height, c = image.BytesPerPixel;
    // A 1 x 1 image cannot shrink further. This false answer is what ends the mipmap loop in
    // load_texture_pixels.
    if (w < 2 && h < 2) return false;
    // Odd sides round down and their last row or column is left out: 5 becomes 2, read from
    // columns 0 to 3. A side of 1 stays 1.
    const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    std::vector<std::uint8_t> out(std::size_t(nw) * std::size_t(nh) * std::size_t(c));
    auto src = [&](int x, int y, int k) { return int(image.Data[(std::size_t(y) * w + x) * c + k]); };
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int k = 0; k < c; ++k) {
                // Averages a 2 x 2 block, or a pair once one side is down to 1, rounding to
                // nearest: 10, 11, 12 and 14 sum to 47, and (47 + 2) / 4 gives 12.
                int v;
                if (w >= 2 && h >= 2)
                    v = (src(2 * x, 2 * y, k) + src(2 * x + 1, 2 * y, k) + src(2 * x, 2 * y + 1, k) +
                         src(2 * x + 1, 2 * y + 1, k) + 2) / 4;
                else if (w >= 2)
                    v = (src(2 * x, 0, k) + src(2 * x + 1, 0, k) + 1) / 2;
                else
                    v = (src(0, 2 * y, k) + src(0, 2 * y + 1, k) + 1) / 2;
                out[(std::size_t(y) * nw + x) * c + k] = std::uint8_t(v);
            }
    image.Width = nw;
    image.Height = nh;
    image.Data = std::move(out);
    return true;
}

namespace {
// Describes the first level as it was sent, after any widening or halving. Its count rises by one
// with each upload, so two uploads of equal size can be told apart.
GlfwUploadedLevel last_uploaded_level;
}  // namespace

GlfwUploadedLevel glfw_last_uploaded_level() { return last_uploaded_level; }

namespace {

int load_texture_pixels(const PixelView& source, int flags) {
    const GlfwUploadState g = glfw_upload_state();
    if (!g.opened) return 0;
    // Negative sides are raised to 0 before the conversion, since -1 would become an enormous
    // unsigned number.
    const std::size_t needed = std::size_t(std::max(source.Width, 0)) * std::size_t(std::max(source.Height, 0)) *
                               std::size_t(std::max(source.BytesPerPixel, 0));
    if (source.Width <= 0 || source.Height <= 0 || source.size < needed) {
        std::fprintf(stderr, "GLFW ERROR: The image to upload is %dx%d but holds %zu bytes\n", source.Width, source.Height,
                    source.size);
        return 0;
    }
    const bool gl_1_0 = g.gl_major == 1 && g.gl_minor == 0;
    const bool superlow = g.get_superlow_resolution && g.get_superlow_resolution() != 0;
    const bool want_mipmaps = (flags & GLFW_BUILD_MIPMAPS_BIT) != 0;
    const bool driver_mipmaps = want_mipmaps && g.has_generate_mipmap;
    // Three cases change the pixels: alpha on OpenGL 1.0, the very low resolution setting, and
    // mipmaps the driver won't build, which are made by halving the copy in place.
    const bool need_copy = (gl_1_0 && source.Format == int(GLX_ALPHA)) || superlow || (want_mipmaps && !driver_mipmaps);

    // Only what must change the pixels gets a copy of them: the others go to the driver
    // from where they lie.
    GLFWimage copy;
    if (need_copy) {
        copy.Width = source.Width, copy.Height = source.Height;
        copy.Format = source.Format, copy.BytesPerPixel = source.BytesPerPixel;
        copy.Data.assign(source.Data, source.Data + source.size);
    }
    if (gl_1_0 && copy.Format == int(GLX_ALPHA)) widen_alpha(copy);
    // Halving comes before the first level is sent, so a 256 x 256 picture is stored as 128 x 128
    // and its mipmaps start from there. A 1 x 1 picture stays as it is.
    if (superlow) glfw_halve_image(copy);
    // The view must be taken after widening and halving, because both replace the vector that Data
    // points into.
    const PixelView copied{copy.Width, copy.Height, copy.Format, copy.BytesPerPixel, copy.Data.data(), copy.Data.size()};
    const PixelView* image = need_copy ? &copied : &source;

    int alignment = 4;
    g.get_integerv(GLX_UNPACK_ALIGNMENT, &alignment);
    // Rows are packed without padding. With the usual alignment of 4, an RGB row 3 pixels wide
    // would be read as 12 bytes instead of 9. The former value is put back at the end.
    g.pixel_storei(GLX_UNPACK_ALIGNMENT, 1);
    int generate = 0;
    if (driver_mipmaps) {
        // The texture's own setting is saved first and restored after the upload. It has to be on
        // before the first level is sent, as that is what triggers the driver's mipmaps.
        g.get_tex_parameteriv(GLX_TEXTURE_2D, GLX_GENERATE_MIPMAP, &generate);
        g.tex_parameteri(GLX_TEXTURE_2D, GLX_GENERATE_MIPMAP, 1);
    }
    // OpenGL 1.0 takes the number of components, 1 to 4, where later versions accept a format
    // name.
    const unsigned internal_format = gl_1_0 ? unsigned(image->BytesPerPixel) : unsigned(image->Format);
    int level = 0;
    g.tex_image_2d(GLX_TEXTURE_2D, level, internal_format, image->Width, image->Height, 0, unsigned(image->Format),
                   GLX_UNSIGNED_BYTE, image->Data);
    // Must stay ahead of the mipmap loop: halving replaces the copy's size and buffer, which image
    // may be describing.
    last_uploaded_level = {image->Width, image->Height, unsigned(image->Format), last_uploaded_level.count + 1};
    // Each halving gives the next level down to 1 x 1: a first level of 8 x 2 is followed by 4 x
    // 1, 2 x 1 and 1 x 1 as levels 1 to 3.
    if (want_mipmaps && !driver_mipmaps)
        while (glfw_halve_image(copy))
            g.tex_image_2d(GLX_TEXTURE_2D, ++level, internal_format, copy.Width, copy.Height, 0, unsigned(copy.Format),
                           GLX_UNSIGNED_BYTE, copy.Data.data());
    if (driver_mipmaps) g.tex_parameteri(GLX_TEXTURE_2D, GLX_GENERATE_MIPMAP, generate);
    g.pixel_storei(GLX_UNPACK_ALIGNMENT, alignment);
    return 1;
}

}  // namespace

int glfwLoadTextureImage2D(const GLFWimage* source, int flags) {
    if (!source) return 0;
    return load_texture_pixels(
        {source->Width, source->Height, source->Format, source->BytesPerPixel, source->Data.data(), source->Data.size()},
        flags);
}

// ---- TGA

bool glfw_read_tga(std::span<const std::uint8_t> bytes, GLFWimage& image, int flags, std::string& reason) {
    Reader r{bytes};
    // One check covers the 18 header bytes read below. The failing returns use the comma operator:
    // they set reason, then answer false. image is written only once the whole file has been
    // decoded.
    if (!r.has(18)) return reason = "shorter than a TGA header", false;
    const int id_length = r.u8();
    const int map_type = r.u8();
    const int type = r.u8();
    const int map_first = r.u16();
    const int map_length = r.u16();
    const int map_entry_bits = r.u8();
    r.u16();  // x origin
    r.u16();  // y origin
    const int width = r.u16();
    const int height = r.u16();
    const int depth = r.u8();
    const int descriptor = r.u8();

    // Bit 3 marks run-length coding and the rest is the kind: 1 colour-mapped, 2 true colour, 3
    // grey. Type 10 is therefore run-length true colour.
    const int base = type & ~8;
    const bool rle = (type & 8) != 0;
    if (base < 1 || base > 3) return reason = "unsupported TGA image type " + std::to_string(type), false;
    if (width <= 0 || height <= 0) return reason = "empty image", false;
    if (width > GLFW_MAX_IMAGE_SIDE || height > GLFW_MAX_IMAGE_SIDE) return reason = "image too large", false;
    if (!r.has(std::size_t(id_length))) return reason = "truncated", false;
    r.at += std::size_t(id_length);

    // The colour map, turned to RGB(A).
    std::vector<std::uint8_t> map;
    int map_components = 0;
    // The map is read even when the pixels don't use it, because the pixel data begins after it.
    if (map_type == 1) {
        if (map_entry_bits != 24 && map_entry_bits != 32) return reason = "unsupported colour map entries", false;
        if (map_first + map_length > 256) return reason = "colour map larger than 256 entries", false;
        map_components = map_entry_bits / 8;
        if (!r.has(std::size_t(map_length) * map_components)) return reason = "truncated colour map", false;
        // The table starts at index 0 so that pixel values index it directly. With map_first 16
        // and map_length 16 it has 32 entries, the first 16 being zero filler that the pixel loop
        // refuses.
        map.assign(std::size_t(map_first + map_length) * map_components, 0);
        for (int i = 0; i < map_length; ++i) {
            std::uint8_t* e = &map[std::size_t(map_first + i) * map_components];
            const std::uint8_t b = r.u8(), g = r.u8(), rr = r.u8();
            // Entries are stored blue, green, red, and turned round here once so that the pixel
            // loop can copy them whole.
            e[0] = rr, e[1] = g, e[2] = b;
            if (map_components == 4) e[3] = r.u8();
        }
    } else if (map_type != 0) {
        return reason = "unknown colour map type", false;
    }

    int in_bytes = 0, out_components = 0;
    if (base == 1) {
        if (map_type != 1 || depth != 8) return reason = "colour-mapped image without an 8-bit map", false;
        in_bytes = 1, out_components = map_components;
    } else if (base == 2) {
        if (depth != 24 && depth != 32) return reason = "unsupported pixel depth " + std::to_string(depth), false;
        in_bytes = out_components = depth / 8;
    } else {
        if (depth != 8) return reason = "unsupported grey depth " + std::to_string(depth), false;
        in_bytes = out_components = 1;
    }

    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    // A run-length packet of 1 + in_bytes bytes gives at most 128 pixels: refuse sizes the
    // data cannot hold before allocating for them.
    const std::size_t left = bytes.size() - r.at;
    // Dividing what is left avoids multiplying the pixel count by the pixel size.
    if (!rle && left / std::size_t(in_bytes) < pixels) return reason = "truncated pixel data", false;
    // With 100 bytes left and 3 bytes a pixel, 25 packets give at most 3200 pixels, so a 64 x 64
    // image (4096) is refused.
    if (rle && left / std::size_t(1 + in_bytes) * 128 < pixels) return reason = "truncated pixel data", false;

    std::vector<std::uint8_t> raw(pixels * std::size_t(in_bytes));
    if (!rle) {
        std::memcpy(raw.data(), bytes.data() + r.at, raw.size());
    } else {
        std::size_t done = 0;
        while (done < pixels) {
            if (!r.has(1)) return reason = "truncated run-length data", false;
            const int header = r.u8();
            // The low 7 bits hold the count less one: 0x83 repeats one pixel 4 times, and 0x03 is
            // followed by 4 separate pixels. The count is cut to the pixels still needed, so a
            // packet running past the end cannot write outside raw.
            const std::size_t count = std::min<std::size_t>(std::size_t(header & 0x7F) + 1, pixels - done);
            if (header & 0x80) {
                if (!r.has(std::size_t(in_bytes))) return reason = "truncated run-length data", false;
                for (std::size_t i = 0; i < count; ++i)
                    std::memcpy(&raw[(done + i) * in_bytes], bytes.data() + r.at, std::size_t(in_bytes));
                // A run stores its pixel once, so the reader moves on by one pixel however many
                // were written.
                r.at += std::size_t(in_bytes);
            } else {
                const std::size_t n = count * std::size_t(in_bytes);
                if (!r.has(n)) return reason = "truncated run-length data", false;
                std::memcpy(&raw[done * in_bytes], bytes.data() + r.at, n);
                r.at += n;
            }
            done += count;
        }
    }

    // To RGB(A), rows bottom first unless the caller asks for the top row first.
    const bool file_top_first = (descriptor & 0x20) != 0;
    const bool want_top_first = (flags & GLFW_ORIGIN_UL_BIT) != 0;
    std::vector<std::uint8_t> out(pixels * std::size_t(out_components));
    for (int y = 0; y < height; ++y) {
        // Rows keep their order when file and caller agree, and are mirrored otherwise: in an
        // image 10 rows high, row 0 goes to row 9.
        const int out_y = (file_top_first == want_top_first) ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* in = &raw[(std::size_t(y) * width + x) * in_bytes];
            std::uint8_t* o = &out[(std::size_t(out_y) * width + x) * out_components];
            if (base == 1) {
                // Both ends are checked: an index past the table would read outside it, and one
                // below map_first has no entry in the file.
                if (std::size_t(in[0]) * map_components >= map.size() || in[0] < map_first)
                    return reason = "colour index outside the map", false;
                std::memcpy(o, &map[std::size_t(in[0]) * map_components], std::size_t(map_components));
            } else if (base == 2) {
                // True-colour pixels are stored blue first, so bytes 0 and 2 change places.
                o[0] = in[2], o[1] = in[1], o[2] = in[0];
                if (out_components == 4) o[3] = in[3];
            } else {
                o[0] = in[0];
            }
        }
    }
    image.Width = width;
    image.Height = height;
    image.BytesPerPixel = out_components;
    // One component is alpha or luminance by the caller's flag alone; the bytes are the same in
    // both cases.
    image.Format = out_components == 4 ? int(GLX_RGBA)
                   : out_components == 3 ? int(GLX_RGB)
                   : (flags & GLFW_ALPHA_MAP_BIT) ? int(GLX_ALPHA)
                                                  : int(GLX_LUMINANCE);
    image.Data = std::move(out);
    if (!(flags & GLFW_NO_RESCALE_BIT)) rescale_to_power_of_two(image);
    return true;
}

bool glfwReadImage(const char* name, GLFWimage* image, int flags) {
    std::vector<std::uint8_t> bytes;
    if (!image || !name) return false;
    if (!read_file(name, bytes)) {
        std::fprintf(stderr, "GLFW ERROR: Cannot read the image %s\n", name);
        return false;
    }
    std::string reason;
    // The reader only gives a reason; the callers print it, here together with the file name.
    if (!glfw_read_tga(bytes, *image, flags, reason)) {
        std::fprintf(stderr, "GLFW ERROR: The image %s is not a readable TGA file: %s\n", name, reason.c_str());
        return false;
    }
    return true;
}

bool glfwReadMemoryImage(const std::uint8_t* data, int size, GLFWimage* image, int flags) {
    if (!image || !data || size <= 0) return false;
    std::string reason;
    if (!glfw_read_tga({data, std::size_t(size)}, *image, flags, reason)) {
        std::fprintf(stderr, "GLFW ERROR: The image is not a readable TGA file: %s\n", reason.c_str());
        return false;
    }
    return true;
}

// Both routes keep their pixels in the same vector, so one release serves both.
void glfwFreeImage(GLFWimage* image) { stbi_glfwFreeImage(image); }

bool glfwLoadTexture2D(const char* name, int flags) {
    GLFWimage image;
    if (!glfwReadImage(name, &image, flags)) return false;
    // The upload answers a number, and only 1 means the texture was filled.
    return glfwLoadTextureImage2D(&image, flags & ~GLFW_ALPHA_MAP_BIT) == 1;
}

bool glfwLoadMemoryTexture2D(const std::uint8_t* data, int size, int flags) {
    GLFWimage image;
    if (!glfwReadMemoryImage(data, size, &image, flags)) return false;
    return glfwLoadTextureImage2D(&image, flags & ~GLFW_ALPHA_MAP_BIT) == 1;
}

// ---- snapshot

bool stbi_glfwTakeTGASnapshot(const char* filename) {
    const GlfwUploadState g = glfw_upload_state();
    // Unlike flush and read_buffer, which are skipped when absent, read_pixels is required.
    if (!g.opened || !filename || !g.read_pixels) return false;
    const int w = g.width, h = g.height;
    if (w <= 0 || h <= 0) return false;
    const std::size_t row = std::size_t(w) * 3;
    std::vector<std::uint8_t> pixels(row * std::size_t(h));
    if (g.flush) g.flush();
    if (g.read_buffer) g.read_buffer(GLX_BACK);
    // Rows of RGB bytes are rarely a multiple of 4: read them packed, or every row after
    // the first would start a little further along and the picture would come out sheared.
    int alignment = 4;
    g.get_integerv(GLX_PACK_ALIGNMENT, &alignment);
    g.pixel_storei(GLX_PACK_ALIGNMENT, 1);
    g.read_pixels(0, 0, w, h, GLX_RGB, GLX_UNSIGNED_BYTE, pixels.data());
    g.pixel_storei(GLX_PACK_ALIGNMENT, alignment);
    if (g.read_buffer) g.read_buffer(GLX_BACK);
    // The frame comes bottom row first; the writer wants the top row first.
    std::vector<std::uint8_t> top_first(pixels.size());
    // Row 0 of the output is row h - 1 of the frame, copied a whole row at a time.
    for (int y = 0; y < h; ++y)
        std::memcpy(&top_first[std::size_t(y) * row], &pixels[std::size_t(h - 1 - y) * row], row);
    return stbi_write_tga(filename, w, h, 3, top_first.data()) != 0;
}

}  // namespace korvel
