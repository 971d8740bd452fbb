// The streaming decoder on arbitrary bytes cut into pieces: the first byte chooses the
// piece size. Decoding must never crash, and cutting must not change what is decoded,
// chained streams included.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "audio/ogg.hpp"

namespace {
std::vector<std::uint8_t> decode(std::span<const std::uint8_t> bytes, std::size_t piece) {
    korvel::OggStreamDecoder decoder;
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        decoder.stream(bytes.subspan(at, std::min(piece, bytes.size() - at)));
        auto pcm = decoder.decoded();
        out.insert(out.end(), pcm.bytes.begin(), pcm.bytes.end());
        decoder.take();
    }
    decoder.finish();
    auto pcm = decoder.decoded();
    out.insert(out.end(), pcm.bytes.begin(), pcm.bytes.end());
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t piece = std::size_t(data[0]) * 37 + 1;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    auto whole = decode(bytes, bytes.size() + 1);
    auto cut = decode(bytes, piece);
    if (whole != cut) std::abort();
    return 0;
}
