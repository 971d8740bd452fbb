#include "audio/ogg.hpp"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/al.hpp"
#include "audio/wave.hpp"

namespace korvel {

struct OggStreamDecoder::Vorbis {
    OggVorbis_File file{};
    ogg_sync_state scan{};
};

namespace {

std::size_t read_cb(void* ptr, std::size_t size, std::size_t nmemb, void* decoder) {
    return OggStreamDecoder::read_callback(ptr, size, nmemb, decoder);
}
// The input is a stream that cannot be repositioned: vorbisfile then reads it forwards.
int seek_cb(void*, ogg_int64_t, int) { return -1; }
long tell_cb(void*) { return -1; }

const ov_callbacks kCallbacks{read_cb, seek_cb, nullptr, tell_cb};

constexpr std::uint8_t kCapture[4] = {'O', 'g', 'g', 'S'};

bool is_vorbis_id_header(const ogg_page& og) {
    return og.body_len >= 7 && og.body[0] == 1 && std::memcmp(og.body + 1, "vorbis", 6) == 0;
}

// Packets that end on this page: one per lacing value below 255.
int packets_ending(const ogg_page& og) {
    int n = 0;
    int segments = og.header_len > 26 ? og.header[26] : 0;
    for (int i = 0; i < segments && 27 + i < og.header_len; ++i)
        if (og.header[27 + i] < 255) ++n;
    return n;
}

}  // namespace

std::size_t OggStreamDecoder::read_callback(void* destination, std::size_t elem, std::size_t count, void* decoder) {
    return static_cast<OggStreamDecoder*>(decoder)->read_visible(destination, elem, count);
}

OggStreamDecoder::OggStreamDecoder() : vorbis_(std::make_unique<Vorbis>()) {
    ogg_sync_init(&vorbis_->scan);
}

OggStreamDecoder::~OggStreamDecoder() {
    if (ogg_open_) ov_clear(&vorbis_->file);
    ogg_sync_clear(&vorbis_->scan);
}

std::size_t OggStreamDecoder::window() const {
    if (final_) return input_.index_write();
    std::size_t end = std::min(gate_, scanned_);
    return end > base_ ? std::min(end - base_, input_.index_write()) : 0;
}

std::size_t OggStreamDecoder::read_visible(void* destination, std::size_t elem, std::size_t count) {
    if (elem == 0) return 0;
    std::size_t limit = window();
    std::size_t left = limit > input_.index() ? limit - input_.index() : 0;
    return input_.read(destination, elem, std::min(count, left / elem));
}

void OggStreamDecoder::scan(std::span<const std::uint8_t> bytes) {
    ogg_sync_state& sync = vorbis_->scan;
    // The scan copy is fed in bounded slices so that a whole file does not double at once.
    constexpr std::size_t slice = 1 << 16;
    for (std::size_t at = 0; at < bytes.size(); at += slice) {
        std::size_t n = std::min(slice, bytes.size() - at);
        char* buffer = ogg_sync_buffer(&sync, long(n));
        if (!buffer) {
            // Out of memory: no more page boundaries are learnt, so the rest waits for the end.
            return;
        }
        std::memcpy(buffer, bytes.data() + at, n);
        ogg_sync_wrote(&sync, long(n));
        for (;;) {
            ogg_page og;
            long r = ogg_sync_pageseek(&sync, &og);
            if (r == 0) break;
            if (r < 0) {  // junk before a page, which vorbisfile skips as well
                scanned_ += std::size_t(-r);
                continue;
            }
            std::size_t page_start = scanned_;
            scanned_ += std::size_t(r);
            int serial = ogg_page_serialno(&og);
            bool bos = ogg_page_bos(&og) != 0;
            if (bos) {
                if (gate_ == SIZE_MAX) {
                    gate_ = page_start;
                    gate_has_vorbis_ = false;
                }
                if (is_vorbis_id_header(og)) {
                    pending_.emplace_back(serial, 0);
                    gate_has_vorbis_ = true;
                }
            }
            for (std::size_t i = 0; i < pending_.size();) {
                if (pending_[i].first == serial) pending_[i].second += packets_ending(og);
                // Identification, comment and setup: the three headers of a Vorbis stream.
                if (pending_[i].second >= 3) pending_.erase(pending_.begin() + std::ptrdiff_t(i));
                else ++i;
            }
            if (gate_ != SIZE_MAX && pending_.empty() && (gate_has_vorbis_ || !bos)) gate_ = SIZE_MAX;
        }
    }
}

void OggStreamDecoder::compact_input() {
    base_ += input_.index();
    input_.compact();
}

void OggStreamDecoder::try_open() {
    auto head = input_.unread();
    if (head.empty()) return;  // nothing to tell the kind by (an empty file is no Ogg)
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
    // visible input has doubled: feeding a file byte by byte stays linear.
    std::size_t have = window();
    if (!final_ && (have == 0 || have < 2 * last_attempt_)) return;
    input_.rewind();
    if (ov_open_callbacks(this, &vorbis_->file, nullptr, 0, kCallbacks) == 0) {
        ogg_open_ = true;
        if (vorbis_info* info = ov_info(&vorbis_->file, -1)) {
            channels_ = info->channels;
            rate_ = info->rate;
        }
        // Only mono and stereo can be played: more channels are refused at the flush, so
        // decoding them (up to 255 at once) would only spend time and memory.
        if (channels_ < 1 || channels_ > 2) failed_ = true;
        return;
    }
    // A failed open has already cleared the decoder state; keep every byte for the retry.
    vorbis_->file = OggVorbis_File{};
    input_.rewind();
    last_attempt_ = std::max<std::size_t>(have, 1);
}

void OggStreamDecoder::append(std::span<const std::uint8_t> pcm, int channels) {
    if (channels == channels_ || channels < 1 || channels_ < 1) {
        output_.advance_write(pcm.size());
        return;
    }
    // Converted in place frame by frame: mono to more channels writes ahead of what it reads,
    // so that direction goes through a copy.
    std::vector<std::int16_t> in(pcm.size() / 2);
    std::memcpy(in.data(), pcm.data(), in.size() * 2);
    std::size_t frames = in.size() / std::size_t(channels);
    std::vector<std::int16_t> out(frames * std::size_t(channels_));
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int16_t* src = in.data() + f * std::size_t(channels);
        std::int16_t* dst = out.data() + f * std::size_t(channels_);
        if (channels_ == 1) {
            long sum = 0;
            for (int c = 0; c < channels; ++c) sum += src[c];
            dst[0] = std::int16_t(sum / channels);
        } else {
            for (int c = 0; c < channels_; ++c) dst[c] = src[std::min(c, channels - 1)];
        }
    }
    std::size_t bytes = out.size() * 2;
    if (bytes > output_.free_space().size()) {
        if (!output_.reallocate(output_.index_write() + bytes, 0)) return;  // out of memory: this part is lost
    }
    std::memcpy(output_.free_space().data(), out.data(), bytes);
    output_.advance_write(bytes);
}

void OggStreamDecoder::decode() {
    while (!failed_ && !cut_) {
        if (output_.unread_size() >= (whole_limit_ ? whole_limit_ : decode_ahead_)) {
            // A whole sound ends here; a stream goes on once the samples have been taken.
            cut_ = whole_limit_ != 0;
            break;
        }
        if (!output_.grow(kOutputStart)) break;  // out of memory: what was decoded stays
        auto space = output_.free_space();
        int bitstream = 0;
        long got = ov_read(&vorbis_->file, reinterpret_cast<char*>(space.data()), int(std::min<std::size_t>(space.size(), 1 << 20)),
                           0, 2, 1, &bitstream);
        if (got == OV_HOLE) continue;  // a gap in the data; decoding goes on after it
        if (got == 0) break;           // no more data for now, or the end
        if (got < 0) {
            // A damaged stream: it ends here, at the same point however the file was cut.
            failed_ = true;
            break;
        }
        vorbis_info* info = ov_info(&vorbis_->file, -1);
        try {
            append(space.first(std::size_t(got)), info ? info->channels : channels_);
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    compact_input();
}

void OggStreamDecoder::stream(std::span<const std::uint8_t> bytes) {
    if (!input_.write(bytes)) return;
    if (kind_ != Kind::other) scan(bytes);
    if (!ogg_open_ && kind_ != Kind::other) try_open();
    if (ogg_open_) decode();
}

OggStreamDecoder::Pcm OggStreamDecoder::decoded() {
    if (final_ && kind_ != Kind::other && !ogg_open_) try_open();
    if (ogg_open_) decode();
    Pcm pcm;
    if (!ogg_open_) return pcm;
    pcm.channels = channels_;
    pcm.rate = rate_;
    pcm.bytes = output_.unread();
    return pcm;
}

void OggStreamDecoder::take() {
    output_.mark_read();
    output_.compact();
}

int OggStreamDecoder::flush(ALuint buffer, std::size_t at_most) {
    Pcm pcm = decoded();

    if (!ogg_open_) return alutLoadWAVFromBuffer(input_.unread(), buffer);
    if (pcm.channels < 1 || pcm.channels > 2) {
        std::fprintf(stderr, "Error alutLoadOGG: Incompatible format (%d channels) :(\n", pcm.channels);
        take();
        return -1;
    }
    const std::size_t frame = std::size_t(pcm.channels) * 2;
    const std::size_t n = pcm.bytes.size() <= at_most ? pcm.bytes.size() : std::max(frame, at_most / frame * frame);
    if (cut_ && n == pcm.bytes.size()) std::fprintf(stderr, "Error alutLoadOGG: Sound cut after %zu bytes of samples\n", n);
    alBufferData(buffer, pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.bytes.data(), ALsizei(n), ALsizei(pcm.rate));
    output_.mark_read(n);
    output_.compact();
    return al_check({"alutStreamMemoryOGG_Flush", "alBufferData"}) ? 0 : -1;
}

bool alutLoadMemoryOGG(ALuint buffer, std::span<const std::uint8_t> bytes) {
    OggStreamDecoder decoder;
    decoder.decode_whole();
    decoder.stream(bytes);
    decoder.finish();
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
