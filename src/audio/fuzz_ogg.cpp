// The streaming decoder on arbitrary bytes cut into pieces: the first byte chooses the
// piece size. Decoding must never crash, and cutting must not change what is decoded,
// chained streams included. Both decodings are compared part by part as they go, so the
// memory held is a few of the decoder's bounded parts whatever the input decodes to.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "audio/ogg.hpp"

namespace {

// One decoding of the input, given part by part.
class Decoding {
public:
    Decoding(std::span<const std::uint8_t> bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}

    // The next decoded bytes, appended to `out`; false at the end.
    bool next(std::vector<std::uint8_t>& out) {
        for (;;) {
            auto pcm = decoder_.decoded();
            if (!pcm.bytes.empty()) {
                out.insert(out.end(), pcm.bytes.begin(), pcm.bytes.end());
                decoder_.take();
                return true;
            }
            if (ended_) return false;
            if (at_ < bytes_.size()) {
                std::size_t n = std::min(piece_, bytes_.size() - at_);
                decoder_.stream(bytes_.subspan(at_, n));
                at_ += n;
            } else {
                decoder_.finish();
                ended_ = true;
            }
        }
    }

private:
    korvel::OggStreamDecoder decoder_;
    std::span<const std::uint8_t> bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

}  // namespace

// Each input allocates the decoders' state afresh, half a megabyte and more, in over a
// thousand blocks, and frees it all before the next. With the address checker's default
// quarantine of 256 MB every block came from memory not touched for hundreds of inputs, and
// faulting those pages in took most of each run's time. 64 MB still holds everything one
// input frees, the only lifetime a use after free could cross here, for a hundred inputs.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=64"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t piece = std::size_t(data[0]) * 37 + 1;
    std::span<const std::uint8_t> bytes(data + 1, size - 1);
    Decoding whole(bytes, bytes.size() + 1);
    std::vector<std::uint8_t> a, b;
    if (piece >= bytes.size()) {
        // One piece holds the whole input: the cut decoding would make the same calls.
        while (whole.next(a)) a.clear();
        return 0;
    }
    Decoding cut(bytes, piece);
    // Bytes one decoding has given and the other not yet: one of the two is empty.
    bool more_a = true, more_b = true;
    while (more_a || more_b) {
        // The decoding that is behind goes on.
        if (more_a && (a.empty() || !more_b)) more_a = whole.next(a);
        else more_b = cut.next(b);
        std::size_t same = std::min(a.size(), b.size());
        if (same && std::memcmp(a.data(), b.data(), same) != 0) std::abort();
        a.erase(a.begin(), a.begin() + std::ptrdiff_t(same));
        b.erase(b.begin(), b.begin() + std::ptrdiff_t(same));
        // One decoding ended where the other has more.
        if ((!more_a && !b.empty()) || (!more_b && !a.empty())) std::abort();
    }
    return 0;
}
