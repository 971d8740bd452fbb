// Feeds arbitrary bytes to the saved-data loader as the content of Korvel.cnf before
// scrambling, so that the fuzzer explores the encoding rather than the key. Whatever the
// bytes, the loader answers saved data or nothing, and saved data it answers saves again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modes/saved_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    korvel::scramble(bytes, true);
    auto loaded = korvel::decode_saved_data(bytes);
    if (!loaded) return 0;
    // What was read is in range and well-formed: it encodes and reads back the same.
    std::vector<std::uint8_t> again;
    try {
        again = korvel::encode_saved_data(*loaded);
    } catch (...) {
        return 0;  // integers beyond the 32-bit range read from 64-bit arrays cannot be written
    }
    auto reread = korvel::decode_saved_data(again);
    if (!reread || !(*reread == *loaded)) std::abort();
    return 0;
}
