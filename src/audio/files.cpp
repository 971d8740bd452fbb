/*
 * Builds whole-file reading on read_stream by gathering the pieces in one buffer and running work,
 * then done, after the last piece.
 */
#include "audio/files.hpp"

#include <memory>
#include <vector>

namespace korvel {

void SoundFiles::read_whole(const std::string& filename, WholeReader reader, bool blocking) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // The done and failed callbacks both need the reader, so they share one copy that lives as
    // long as either.
    auto whole = std::make_shared<WholeReader>(std::move(reader));
    Reader pieces;
    pieces.process = [bytes](std::span<const std::uint8_t> piece, Continue next) {
        bytes->insert(bytes->end(), piece.begin(), piece.end());
        next(true);
    };
    pieces.done = [bytes, whole] {
        if (whole->work) whole->work(*bytes);
        if (whole->done) whole->done();
    };
    pieces.failed = [whole] {
        if (whole->failed) whole->failed();
    };
    read_stream(filename, 40960, std::move(pieces), blocking);
}

}  // namespace korvel
