// Image files into textures, frames into image files. JPEG and PNG (and what else
// stb_image reads) decode to RGBA, four bytes a pixel, whatever the file holds; TGA files
// have a reader of their own; uploads go through the drawing interface entries the
// window layer took, with the mipmap and super-low-resolution rules; snapshots are TGA.
//
// Failures print one line and answer false (or -1 for "did not decode"); a texture that
// failed keeps what it had. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/window/byte_view.hpp"

namespace korvel {

struct GLFWimage {
    int Width = 0, Height = 0;
    int Format = 0;         // GLX_ALPHA, GLX_LUMINANCE, GLX_RGB or GLX_RGBA
    int BytesPerPixel = 0;  // Data holds Width * Height * BytesPerPixel bytes, rows first to last
    std::vector<std::uint8_t> Data;
};

// ---- stb_image path: every image comes out RGBA, 4 bytes a pixel. With
// GLFW_ALPHA_MAP_BIT a one-component (grey) file becomes white with the grey as alpha.
bool stbi_glfwReadImage(const char* name, GLFWimage* image, int flags);
bool stbi_glfwReadMemoryImage(const std::uint8_t* data, int size, GLFWimage* image, int flags);
void stbi_glfwFreeImage(GLFWimage* image);
// Decode and upload into the bound texture: 1 done, 0 no window, -1 did not decode.
int stbi_glfwLoadTexture2D(const char* name, int flags);
int stbi_glfwLoadMemoryTexture2D(const std::uint8_t* data, int size, int flags);
int stbi_glfwLoadMemoryTexture2D_from_raw_u8vector(const std::uint8_t* address, int size, int flags);
// The running back end's glxLoadMemoryTexture2D over the bytes of a view; dimensions (two
// ints: width, height) as that back end wants them.
int glxLoadMemoryTexture2D_from_raw_u8vector(const RawU8Vector& view, int* dimensions);

// ---- the window layer's own operations
// Uploads into the bound texture: 1, or 0 without an open window. The image is not changed.
int glfwLoadTextureImage2D(const GLFWimage* image, int flags);
// The first level of the last upload, as the driver got it (halved at the lowest texture
// detail); all 0 before any. The count grows by one with each upload.
struct GlfwUploadedLevel {
    int width = 0, height = 0;
    unsigned format = 0;
    unsigned long count = 0;
};
GlfwUploadedLevel glfw_last_uploaded_level();
// TGA images (types 1, 2, 3 and their run-length forms 9, 10, 11).
bool glfwReadImage(const char* name, GLFWimage* image, int flags);
bool glfwReadMemoryImage(const std::uint8_t* data, int size, GLFWimage* image, int flags);
void glfwFreeImage(GLFWimage* image);
bool glfwLoadTexture2D(const char* name, int flags);
bool glfwLoadMemoryTexture2D(const std::uint8_t* data, int size, int flags);

// Writes the back buffer of the whole window to a 3-component TGA file, top row first as
// the player saw it. False without a window or when the file cannot be written.
bool stbi_glfwTakeTGASnapshot(const char* filename);

// ---- the rules
// Halves an image in place: each component the rounded mean of its 2x2 block (of 2 when
// one side is 1); an odd last row or column is dropped. False when both sides are below 2.
bool glfw_halve_image(GLFWimage& image);
// Reads a TGA image; on failure answers false with the reason.
bool glfw_read_tga(std::span<const std::uint8_t> bytes, GLFWimage& image, int flags, std::string& reason);
// The largest side a TGA image may claim; larger ones are refused before any allocation.
inline constexpr int GLFW_MAX_IMAGE_SIDE = 16384;

// ---- decoding apart from the upload
// The pixels stbi_glfwLoadMemoryTexture2D would upload for these bytes: RGBA, 4 bytes a
// pixel, first row first. Decoding touches nothing but the bytes and the answer, so any
// thread may decode; the upload (glxLoadPixelsTexture2D) stays on the drawing thread.
struct DecodedPicture {
    struct Free {
        void operator()(std::uint8_t* pixels) const;
    };
    int width = 0, height = 0;
    int components = 0;  // in the file; the pixels have 4 whatever it has
    std::unique_ptr<std::uint8_t, Free> pixels;
    std::size_t size() const { return std::size_t(width) * std::size_t(height) * 4; }
};
// False (with one line saying why) when the bytes do not decode.
bool glfw_decode_picture(const std::uint8_t* data, std::size_t size, DecodedPicture& picture);

// Installs stbi_glfwLoadMemoryTexture2D as the decoder behind glxLoadMemoryTexture2D, and
// the upload of decoded pixels behind glxLoadPixelsTexture2D.
void glfw_install_image_loader();

}  // namespace korvel
