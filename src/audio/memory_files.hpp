// Sound files held in memory, delivered the way the file service delivers them: one
// piece per read each tick() (or everything at once for a blocking read). Serves tests,
// benchmarks and tools.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "audio/files.hpp"

namespace korvel {

class MemorySoundFiles : public SoundFiles {
public:
    void add(const std::string& filename, std::vector<std::uint8_t> bytes);
    void remove(const std::string& filename);

    void read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) override;

    // Runs the callbacks that are due: the next piece of every read that was let go on,
    // a done or a failed. Callbacks that become due during tick() wait for the next one.
    void tick();

    // Reads started, and reads not yet finished, cancelled or failed.
    int reads_started() const { return started_; }
    int reads_active() const;

private:
    struct Read {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        std::size_t piece_size = 0;
        std::size_t at = 0;
        Reader reader;
        bool ready = true;     // the next piece may come
        bool finished = false;
        bool sent_empty = false;
    };
    void deliver(const std::shared_ptr<Read>& read);

    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> files_;
    std::vector<std::shared_ptr<Read>> reads_;
    int started_ = 0;
};

}  // namespace korvel
