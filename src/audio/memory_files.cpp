/*
 * Serves sound files from a map in memory, either in pieces or whole. Blocking reads finish inside
 * the call; other piecewise reads wait in a list that tick advances by at most one piece each.
 * With threads on, a non-blocking whole read gets its own worker thread, which queues the final
 * callback for tick to run. The mutex guards the state shared with workers: the hold flag, the
 * unfinished count and that queue.
 */
#include "audio/memory_files.hpp"

#include <algorithm>

namespace korvel {

void MemorySoundFiles::add(const std::string& filename, std::vector<std::uint8_t> bytes) {
    files_[filename] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

void MemorySoundFiles::remove(const std::string& filename) { files_.erase(filename); }

int MemorySoundFiles::reads_active() const {
    return int(std::count_if(reads_.begin(), reads_.end(), [](const auto& r) { return !r->finished; }));
}

// Delivers one piece, or the end of the read after its last piece.
void MemorySoundFiles::deliver(const std::shared_ptr<Read>& read) {
    if (!read->bytes) {
        read->finished = true;
        if (read->reader.failed) read->reader.failed();
        return;
    }
    // An empty file still comes as one empty piece before its done.
    bool all_sent = read->bytes->empty() ? read->sent_empty : read->at >= read->bytes->size();
    if (all_sent) {
        read->finished = true;
        if (read->reader.done) read->reader.done();
        return;
    }
    std::size_t n = std::min(read->piece_size, read->bytes->size() - read->at);
    std::span<const std::uint8_t> piece(read->bytes->data() + read->at, n);
    read->at += n;
    read->sent_empty = true;
    // Cleared before process runs, because the receiver may call next inside it; clearing
    // afterwards would wipe out that go-ahead and stall the read.
    read->ready = false;
    // Weak, so a receiver that stores next does not keep alive the read that owns it.
    std::weak_ptr<Read> weak = read;
    read->reader.process(piece, [weak](bool go_on) {
        auto r = weak.lock();
        if (!r) return;
        if (go_on) r->ready = true;
        else r->finished = true;
    });
}

void MemorySoundFiles::read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) {
    ++started_;
    auto read = std::make_shared<Read>();
    auto it = files_.find(filename);
    if (it != files_.end()) read->bytes = it->second;
    read->piece_size = std::max<std::size_t>(piece_size, 1);
    read->reader = std::move(reader);
    if (blocking) {
        // Inline, as the file service does for blocking loads: a piece follows the
        // previous one at once, unless the receiver cancelled.
        while (!read->finished) {
            deliver(read);
            read->ready = true;
        }
        return;
    }
    reads_.push_back(read);
}

MemorySoundFiles::~MemorySoundFiles() {
    // Workers still held would never end, and the joins below would wait forever.
    hold_work(false);
    for (auto& w : workers_) w.join();
}

void MemorySoundFiles::hold_work(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    released_.notify_all();
}

int MemorySoundFiles::work_unfinished() const {
    std::lock_guard lock(mutex_);
    return unfinished_;
}

void MemorySoundFiles::read_whole(const std::string& filename, WholeReader reader, bool blocking) {
    // The base version goes through read_stream, which counts the read itself, so the increment
    // below serves the worker path alone.
    if (!threads_on_ || blocking) return SoundFiles::read_whole(filename, std::move(reader), blocking);
    ++started_;
    auto it = files_.find(filename);
    std::shared_ptr<const std::vector<std::uint8_t>> bytes = it != files_.end() ? it->second : nullptr;
    {
        std::lock_guard lock(mutex_);
        ++unfinished_;
    }
    // The captured shared pointer keeps the bytes alive if the file is removed or replaced
    // meanwhile.
    workers_.emplace_back([this, bytes, reader = std::move(reader)] {
        {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return !held_; });
        }
        if (bytes && reader.work) reader.work(*bytes);
        // The count falls and the callback is queued under one lock, so when work_unfinished
        // answers 0 every callback is already there for the next tick.
        std::lock_guard lock(mutex_);
        --unfinished_;
        finished_.push_back(bytes ? reader.done : reader.failed);
    });
}

void MemorySoundFiles::tick() {
    std::vector<std::function<void()>> finished;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but run without it, since a callback may start another
        // read_whole, which locks the same mutex.
        finished.swap(finished_);
    }
    for (auto& f : finished)
        if (f) f();
    // Iterates over a copy because a callback may start a read and grow the list; that read first
    // moves on the next tick.
    auto due = reads_;
    for (const auto& r : due)
        if (!r->finished && r->ready) deliver(r);
    std::erase_if(reads_, [](const auto& r) { return r->finished; });
}

}  // namespace korvel
