// The TGA reader takes files from outside: any bytes must give an image or a refusal,
// never a crash, a read past the input or an allocation the input cannot justify.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/images.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int flags = data[0] & 0x0F;  // the four upload flags
    korvel::GLFWimage image;
    std::string reason;
    if (korvel::glfw_read_tga({data + 1, size - 1}, image, flags, reason)) {
        const std::size_t n = std::size_t(image.Width) * std::size_t(image.Height) * std::size_t(image.BytesPerPixel);
        if (image.Data.size() != n) __builtin_trap();
    }
    return 0;
}
