/*
 * Moves the audio engine's reader callbacks into file service requests and submits them, with a
 * BlockingLoads guard alive during the submission when blocking is set.
 */
#include "sound/file_service.hpp"

#include <algorithm>
#include <optional>

namespace korvel {

void FileServiceSoundFiles::read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) {
    FileStream stream;
    stream.filename = filename;
    stream.buffer_size = piece_size;
    stream.process = [process = std::move(reader.process)](AssetBytes piece, std::size_t length, StreamContinue next) {
        std::span<const std::uint8_t> bytes = piece.bytes();
        // The smaller count keeps first() in range: length 100 of a 4096-byte piece passes on 100
        // bytes, length 5000 passes on all 4096.
        process(bytes.first(std::min(length, bytes.size())), [next](bool go_on) { next(go_on); });
    };
    stream.done = std::move(reader.done);
    stream.failed = std::move(reader.failed);
    // Declared outside the if so that the guard lasts through the request below.
    std::optional<Files::BlockingLoads> inline_loads;
    if (blocking) inline_loads.emplace(files_);
    files_.non_blocking_file_to_u8vector_stream(std::move(stream));
}

void FileServiceSoundFiles::read_whole(const std::string& filename, WholeReader reader, bool blocking) {
    FileLoad load;
    load.filename = filename;
    load.work = [work = std::move(reader.work)](const AssetBytes& bytes) {
        // An empty std::function throws when called, hence the test.
        if (work) work(bytes.bytes());
    };
    load.success = [done = std::move(reader.done)](AssetBytes) {
        if (done) done();
    };
    load.failed = std::move(reader.failed);
    std::optional<Files::BlockingLoads> inline_loads;
    if (blocking) inline_loads.emplace(files_);
    files_.non_blocking_file_to_u8vector(std::move(load));
}

}  // namespace korvel
