// The WAVE parser on arbitrary bytes: it must refuse or accept without reading past them,
// and what it accepts must be whole frames inside the input.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/wave.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto parsed = korvel::parse_wave(bytes);
    if (auto* w = std::get_if<korvel::WaveData>(&parsed)) {
        std::size_t frame = std::size_t(w->channels) * (w->bits / 8);
        if (w->samples.size() % frame != 0) std::abort();
        if (w->samples.data() < data || w->samples.data() + w->samples.size() > data + size) std::abort();
    }
    return 0;
}
