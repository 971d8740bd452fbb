// Sound files held in memory, delivered the way the file service delivers them: one
// piece per read each tick() (or everything at once for a blocking read). Serves tests,
// benchmarks and tools.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/files.hpp"

namespace korvel {

class MemorySoundFiles : public SoundFiles {
public:
    MemorySoundFiles() = default;
    ~MemorySoundFiles() override;  // lets held work go and waits for every worker
    MemorySoundFiles(const MemorySoundFiles&) = delete;
    MemorySoundFiles& operator=(const MemorySoundFiles&) = delete;

    void add(const std::string& filename, std::vector<std::uint8_t> bytes);
    void remove(const std::string& filename);

    void read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) override;

    // With threads on, a whole read that does not block does its work on a thread of its
    // own, as the file service's workers do, and its done comes at a tick() after the work
    // has ended. Off (the default), whole reads come in pieces as streams do.
    void set_threads(bool on) { threads_on_ = on; }
    void read_whole(const std::string& filename, WholeReader reader, bool blocking) override;
    // While held, the threads wait before their work: a test can ask for a sound whose
    // decoding has not ended.
    void hold_work(bool held);
    // Whole reads whose work has not ended yet.
    int work_unfinished() const;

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

    bool threads_on_ = false;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable released_;
    bool held_ = false;
    int unfinished_ = 0;
    std::vector<std::function<void()>> finished_;  // dones waiting for the next tick
};

}  // namespace korvel
