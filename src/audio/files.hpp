// Where the engine reads sound files: the file service hands a file over in pieces, on
// the main thread, and waits for the receiver's go-ahead between pieces. The game plugs
// its file service in here; tests use MemorySoundFiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace korvel {

class SoundFiles {
public:
    // Let the next piece come (true) or end the read without further calls (false).
    using Continue = std::function<void(bool)>;
    struct Reader {
        // One piece; the bytes are only valid during the call.
        std::function<void(std::span<const std::uint8_t> piece, Continue next)> process;
        std::function<void()> done;    // after the last piece
        std::function<void()> failed;  // the file is missing or unreadable
    };

    virtual ~SoundFiles() = default;

    // Reads the file in pieces of piece_size bytes. Blocking: every callback has run
    // before the call returns. Otherwise the callbacks come on later frames.
    virtual void read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) = 0;
};

}  // namespace korvel
