/*
 * Turns interleaved float samples into a complete Ogg Vorbis stream held in memory. Samples go
 * through the Vorbis analysis state, which cuts them into blocks; each block becomes packets by
 * way of the bitrate manager, and the Ogg stream gathers packets into pages that are appended to
 * the result. The three header packets have to enter the stream before any audio, and the encoding
 * loop runs until a page with the end-of-stream mark has been written.
 */
#include <vorbis/vorbisenc.h>

#include <stdexcept>

#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::gen {
namespace {

void write_page(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> encode_ogg(const Sound& sound, std::string_view name) {
    const int channels = sound.channels;
    if (channels < 1 || channels > 2) throw std::runtime_error("unsupported channel count for " + std::string(name));
    vorbis_info info;
    vorbis_info_init(&info);
    // A refusal must still clear the info structure before throwing, since nothing else releases
    // it.
    if (vorbis_encode_init_vbr(&info, channels, assets::sound_sample_rate, sound.quality) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("the Vorbis encoder refused the settings of " + std::string(name));
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", std::string(name).c_str());

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The mask keeps the serial number non-negative when it becomes an int.
    ogg_stream_init(&stream, static_cast<int>(hash_name(name) & 0x7fffffff));

    std::vector<std::uint8_t> out;
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    // Flushing forces the headers out even if the page is not full, so the first audio packet
    // starts on a fresh page, as Vorbis in Ogg requires.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) write_page(out, page);

    const std::size_t frames = sound.samples.size() / static_cast<std::size_t>(channels);
    constexpr std::size_t chunk = 4096;
    std::size_t done = 0;
    bool end_of_stream = false;
    while (!end_of_stream) {
        const std::size_t n = std::min(chunk, frames - done);
        // Reached once all frames are in, or at once for an empty sound. Writing zero samples
        // tells the encoder that the input has ended, which makes it mark its last packet as the
        // end of the stream; without it the outer loop would not finish.
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    const float v = sound.samples[(done + i) * channels + c];
                    buffer[c][i] = std::max(-1.0f, std::min(1.0f, v));
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (!end_of_stream && ogg_stream_pageout(&stream, &page) != 0) {
                    write_page(out, page);
                    if (ogg_page_eos(&page)) end_of_stream = true;
                }
            }
        }
    }
    // Torn down in reverse order of creation, because the analysis state still refers to the info
    // structure.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace korvel::gen
