#include "audio/ogg.hpp"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/al.hpp"
#include "audio/wave.hpp"

namespace korvel {

struct OggStreamDecoder::Vorbis {
    OggVorbis_File file{};
};

namespace {

std::size_t read_cb(void* ptr, std::size_t size, std::size_t nmemb, void* source) {
    return static_cast<MemoryFile*>(source)->read(ptr, size, nmemb);
}
// The input is a stream that cannot be repositioned: vorbisfile then reads it forwards.
int seek_cb(void*, ogg_int64_t, int) { return -1; }
long tell_cb(void*) { return -1; }

const ov_callbacks kCallbacks{read_cb, seek_cb, nullptr, tell_cb};

constexpr std::uint8_t kCapture[4] = {'O', 'g', 'g', 'S'};

}  // namespace

OggStreamDecoder::OggStreamDecoder() : vorbis_(std::make_unique<Vorbis>()) {}

OggStreamDecoder::~OggStreamDecoder() {
    if (ogg_open_) ov_clear(&vorbis_->file);
}

void OggStreamDecoder::try_open(bool final_attempt) {
    auto head = input_.unread();
    if (kind_ == Kind::unknown) {
        std::size_t n = std::min<std::size_t>(head.size(), 4);
        if (std::memcmp(head.data(), kCapture, n) != 0) {
            kind_ = Kind::other;
            input_.rewind();  // the WAVE parser sees the whole file at flush time
            return;
        }
        if (n == 4) kind_ = Kind::ogg;
    }
    if (kind_ != Kind::ogg) return;
    // Every failed open re-reads the input from its start, so retries wait until the
    // input has doubled: feeding a file byte by byte stays linear.
    std::size_t have = input_.index_write();
    if (!final_attempt && have < 2 * last_attempt_) return;
    input_.rewind();
    if (ov_open_callbacks(&input_, &vorbis_->file, nullptr, 0, kCallbacks) == 0) {
        ogg_open_ = true;
        return;
    }
    // A failed open has already cleared the decoder state; keep every byte for the retry.
    vorbis_->file = OggVorbis_File{};
    input_.rewind();
    last_attempt_ = have;
}

void OggStreamDecoder::decode() {
    for (;;) {
        if (!output_.grow(kOutputStart)) break;  // out of memory: what was decoded stays
        auto space = output_.free_space();
        int bitstream = 0;
        long got = ov_read(&vorbis_->file, reinterpret_cast<char*>(space.data()), int(std::min<std::size_t>(space.size(), 1 << 20)),
                           0, 2, 1, &bitstream);
        if (got == OV_HOLE) continue;  // a gap in the data; decoding goes on after it
        if (got <= 0) break;           // no more data for now, or the end
        output_.advance_write(std::size_t(got));
    }
    input_.compact();
}

void OggStreamDecoder::stream(std::span<const std::uint8_t> bytes) {
    if (!input_.write(bytes)) return;
    if (!ogg_open_ && kind_ != Kind::other) try_open(false);
    if (ogg_open_) decode();
}

OggStreamDecoder::Pcm OggStreamDecoder::decoded() {
    if (!ogg_open_ && kind_ == Kind::ogg) {
        try_open(true);
        if (ogg_open_) decode();
    }
    Pcm pcm;
    if (!ogg_open_) return pcm;
    if (vorbis_info* info = ov_info(&vorbis_->file, -1)) {
        pcm.channels = info->channels;
        pcm.rate = info->rate;
    }
    pcm.bytes = output_.unread();
    return pcm;
}

void OggStreamDecoder::take() {
    output_.mark_read();
    output_.compact();
}

int OggStreamDecoder::flush(ALuint buffer) {
    Pcm pcm = decoded();
    if (!ogg_open_) return alutLoadWAVFromBuffer(input_.unread(), buffer);
    if (pcm.channels < 1 || pcm.channels > 2) {
        std::fprintf(stderr, "Error alutLoadOGG: Incompatible format (%d channels) :(\n", pcm.channels);
        take();
        return -1;
    }
    alBufferData(buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.bytes.data(), ALsizei(pcm.bytes.size()),
                 ALsizei(pcm.rate));
    take();
    return al_check({"alutStreamMemoryOGG_Flush", "alBufferData"}) ? 0 : -1;
}

bool alutLoadMemoryOGG(ALuint buffer, std::span<const std::uint8_t> bytes) {
    OggStreamDecoder decoder;
    decoder.stream(bytes);
    return decoder.flush(buffer) == 0;
}

int alutLoadOGG(const std::string& filename, ALuint buffer) {
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Error alutLoadOGG: Can't open %s\n", filename.c_str());
        return -1;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return alutLoadMemoryOGG(buffer, bytes) ? 0 : -1;
}

}  // namespace korvel
