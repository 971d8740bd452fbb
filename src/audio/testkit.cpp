/*
 * Makes sound data in memory and plays it through an engine on a loopback device. tone() and
 * noise() give interleaved floats, which encode_ogg() takes as they are and make_wave() takes as
 * bytes from to_pcm16(). LoopbackRig gives the engine its own clock and files; each frame moves
 * the clock, runs the file callbacks, steps the manager and then renders, so time passes only as
 * the caller asks. peak() and rms() reduce the result to one number.
 */
#include "audio/testkit.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace korvel::testkit {

namespace {
// Low byte first, as WAVE wants: 0x1234 is written as 34 12.
void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}
void put32(std::vector<std::uint8_t>& out, unsigned long v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}
// Reads exactly four characters, so w must have at least that many.
void put_word(std::vector<std::uint8_t>& out, const char* w) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(w[i]));
}
}  // namespace

std::vector<std::uint8_t> make_wave(int channels, int bits, int rate, const std::vector<std::uint8_t>& samples,
                                    long long data_size, int format_tag) {
    std::vector<std::uint8_t> out;
    put_word(out, "RIFF");
    // 36 is what lies between this field and the samples: 4 for "WAVE", 24 for the "fmt " chunk
    // and 8 for the "data" header. It follows the real sample count even when data_size is given.
    put32(out, 36 + samples.size());
    put_word(out, "WAVE");
    put_word(out, "fmt ");
    put32(out, 16);
    put16(out, unsigned(format_tag));
    put16(out, unsigned(channels));
    put32(out, unsigned(rate));
    // Bytes per second, then bytes per frame: 44100 Hz, 16-bit stereo gives 176400 and 4.
    put32(out, unsigned(rate * channels * bits / 8));
    put16(out, unsigned(channels * bits / 8));
    put16(out, unsigned(bits));
    put_word(out, "data");
    // A negative data_size means the true size; any other value is written as given, even if it
    // disagrees with the samples.
    put32(out, data_size < 0 ? samples.size() : (unsigned long)data_size);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<float> tone(double frequency, double seconds, int rate, int channels, double amplitude) {
    // A fraction of a frame is dropped. Half a second at 44100 Hz is 22050 frames, or 44100 floats
    // in stereo.
    std::size_t frames = std::size_t(seconds * rate);
    std::vector<float> out(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out[i * channels + c] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate));
    return out;
}

std::vector<float> noise(double seconds, int rate, int channels, double amplitude, unsigned seed) {
    std::size_t frames = std::size_t(seconds * rate);
    std::vector<float> out(frames * channels);
    // Unsigned 32-bit arithmetic wraps around, so one seed gives the same sequence on every run.
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // The upper 24 bits, scaled to [-1, 1); the low bits of such a generator are the least
        // random.
        double r = double(x >> 8) / double(1u << 24) * 2.0 - 1.0;
        // Half noise and half tone, so a sample stays within the amplitude. i / channels is a
        // whole-number division: the channels of a frame share the tone's phase but get different
        // noise.
        out[i] = float(amplitude * (0.5 * r + 0.5 * std::sin(2 * M_PI * 110.0 * double(i / channels) / rate)));
    }
    return out;
}

std::vector<std::uint8_t> to_pcm16(const std::vector<float>& samples) {
    std::vector<std::uint8_t> out;
    out.reserve(samples.size() * 2);
    for (float s : samples) {
        // Clamped first, so the result fits 16 bits. 0.5 becomes 16384, and -1 becomes -32767.
        int v = int(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        put16(out, unsigned(v) & 0xffff);
    }
    return out;
}

std::vector<std::uint8_t> encode_ogg(const std::vector<float>& interleaved, int channels, int rate, float quality) {
    return encode_ogg(interleaved, channels, rate, OggShape{.quality = quality});
}

std::vector<std::uint8_t> encode_ogg(const std::vector<float>& interleaved, int channels, int rate, const OggShape& shape) {
    const float quality = shape.quality;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Stops the program when the encoder refuses this mix of channels, rate and quality.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) std::abort();
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, shape.serial);  // a fixed serial keeps the bytes the same on every run
    std::vector<std::uint8_t> out;
    auto write_page = [&](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_page og;
    ogg_stream_packetin(&os, &header);
    if (shape.page_per_packet) while (ogg_stream_flush(&os, &og)) write_page(og);
    ogg_stream_packetin(&os, &comment);
    if (shape.page_per_packet) while (ogg_stream_flush(&os, &og)) write_page(og);
    // The flush after the last header makes the audio start on a fresh page, as Ogg Vorbis
    // requires.
    ogg_stream_packetin(&os, &code);
    while (ogg_stream_flush(&os, &og)) write_page(og);
    std::size_t frames = interleaved.size() / channels;
    std::size_t at = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452. The next turn has n = 0, and writing 0 frames
        // tells the encoder that the input is over. Empty input goes straight there.
        std::size_t n = std::min<std::size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(at + i) * channels + c];
            vorbis_analysis_wrote(&vd, int(n));
            at += n;
        }
        // One write can complete no block or several, so blocks are drained until none is ready.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // A flush forces a page out for each packet; pageout waits until enough data has
                // gathered for one.
                while (shape.page_per_packet ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
                    write_page(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (n == 0) {
            while (ogg_stream_flush(&os, &og)) {
                write_page(og);
                if (ogg_page_eos(&og)) eos = true;
            }
            // Ends the loop even if no page carried the end mark.
            eos = true;
        }
    }
    // The vorbis_info goes last, since the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

LoopbackRig::LoopbackRig(int rate) : rate_(rate) {
    std::shared_ptr<double> t = time_;
    // The clock holds its own share of the time value. files_ is passed by address and declared
    // before engine_, so it outlives it.
    engine_.init({.open_device = [rate]() -> std::unique_ptr<AlDevice> { return LoopbackDevice::open(rate, 2); },
                  .compute_filename = [](const std::string& name) { return "data/sounds/" + name + ".ogg"; },
                  .first_file_or_more_recent_in_debug = {},
                  .files = &files_,
                  .clock = [t] { return *t; },
                  .off = false});
}

LoopbackRig::~LoopbackRig() { engine_.terminate(); }

void LoopbackRig::add_sound(const std::string& name, std::vector<std::uint8_t> bytes) {
    // The same path that compute_filename builds, so the engine finds the file by its bare name.
    files_.add("data/sounds/" + name + ".ogg", std::move(bytes));
}

std::vector<float> LoopbackRig::frame(double dt) {
    *time_ += dt;
    // Before the manager, so data delivered in this frame can be used in it.
    files_.tick();
    engine_.manager_update();
    auto* device = dynamic_cast<LoopbackDevice*>(engine_.device());
    if (!device) return {};
    // The fraction of a sample frame is carried over. At 22050 Hz a dt of 0.01 is 220.5 frames, so
    // calls render 220, then 221.
    owed_frames_ += dt * rate_;
    int n = int(owed_frames_);
    owed_frames_ -= n;
    return device->render(n);
}

float LoopbackRig::run(double seconds, double dt) {
    float p = 0;
    // The small margin keeps rounding in t from adding a frame: 0.1 seconds at 1/60 is six frames.
    for (double t = 0; t < seconds - 1e-9; t += dt) p = std::max(p, peak(frame(dt)));
    return p;
}

float peak(const std::vector<float>& samples) {
    float p = 0;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

double rms(const std::vector<float>& samples) {
    // Avoids dividing by zero.
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return std::sqrt(sum / samples.size());
}

}  // namespace korvel::testkit
