// A growable byte buffer with a read position: the streaming decoder's input (the file's
// bytes as they arrive) and output (decoded samples waiting for a flush).
//
// Writes always copy: a file that adopted the caller's bytes would keep a pointer into
// a piece the file service frees as soon as the callback returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace korvel {

class MemoryFile {
public:
    std::size_t index() const { return index_; }
    std::size_t index_write() const { return index_write_; }
    std::size_t size() const { return size_; }
    std::size_t unread_size() const { return index_write_ - index_; }
    std::span<const std::uint8_t> unread() const { return {buffer_.get() + index_, unread_size()}; }
    void rewind() { index_ = 0; }
    void mark_read() { index_ = index_write_; }
    void mark_read(std::size_t n) { index_ += n < unread_size() ? n : unread_size(); }

    // Appends a copy of the bytes, growing to at least index_write + n (at most double the
    // size) when needed. Answers false (and changes nothing) when memory ran out.
    bool write(std::span<const std::uint8_t> bytes);

    // Makes room before decoding into the free space: with no buffer, or less free space
    // than data held, grows to size + index_write (at least `initial`). False when memory
    // ran out; the file is then unchanged.
    bool grow(std::size_t initial);
    std::span<std::uint8_t> free_space() { return {buffer_.get() + index_write_, size_ - index_write_}; }
    void advance_write(std::size_t n) { index_write_ += n; }

    // A new buffer of new_size bytes holding the data from `drop` to index_write; index
    // and index_write fall by drop. False when the allocation failed (nothing changes).
    bool reallocate(std::size_t new_size, std::size_t drop);

    // Everything read: back to empty. Otherwise the unread bytes move to the front.
    void compact();

    // Copies at most count whole elements of elem bytes and advances the read position.
    std::size_t read(void* destination, std::size_t elem, std::size_t count);

private:
    // Left uninitialised: only bytes below index_write are ever read, and zeroing each new
    // buffer (the decoder's output grows to a megabyte) cost more than filling it.
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t size_ = 0;
    std::size_t index_ = 0;
    std::size_t index_write_ = 0;
};

}  // namespace korvel
