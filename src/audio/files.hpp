// Where the engine reads sound files: the file service hands a file over in pieces, on
// the main thread, and waits for the receiver's go-ahead between pieces; or hands a whole
// file to work done away from the main thread (decoding), then reports on the main thread.
// The game plugs its file service in here; tests use MemorySoundFiles.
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

    struct WholeReader {
        // The whole file, on a worker thread where the reader has one (in the caller's
        // thread when blocking); the bytes are only valid during the call. It must touch
        // nothing the main thread uses.
        std::function<void(std::span<const std::uint8_t> bytes)> work;
        std::function<void()> done;    // on the main thread, after work
        std::function<void()> failed;  // on the main thread: the file is missing or unreadable
    };

    virtual ~SoundFiles() = default;

    // Reads the file in pieces of piece_size bytes. Blocking: every callback has run
    // before the call returns. Otherwise the callbacks come on later frames.
    virtual void read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) = 0;

    // Reads the whole file for work, then calls done (see WholeReader); blocking as for
    // read_stream. This default has no worker: it gathers the pieces of read_stream and
    // runs the work where the last one arrives.
    virtual void read_whole(const std::string& filename, WholeReader reader, bool blocking);
};

}  // namespace korvel
