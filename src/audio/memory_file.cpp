#include "audio/memory_file.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvel {

bool MemoryFile::reallocate(std::size_t new_size, std::size_t drop) {
    drop = std::min(drop, index_write_);
    new_size = std::max(new_size, index_write_ - drop);
    std::unique_ptr<std::uint8_t[]> next;
    try {
        next = std::make_unique_for_overwrite<std::uint8_t[]>(new_size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (index_write_ > drop) std::memcpy(next.get(), buffer_.get() + drop, index_write_ - drop);
    buffer_ = std::move(next);
    size_ = new_size;
    index_ = index_ > drop ? index_ - drop : 0;
    index_write_ -= drop;
    return true;
}

bool MemoryFile::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    std::size_t need = index_write_ + bytes.size();
    if (need > size_) {
        // Room for as much again: a file arriving in many small pieces is then copied a
        // bounded number of times per byte, not once per piece. When the doubled size
        // cannot be had, the exact one may still fit.
        if (!reallocate(std::max(need, 2 * size_), 0) && !reallocate(need, 0)) return false;
    }
    std::memcpy(buffer_.get() + index_write_, bytes.data(), bytes.size());
    index_write_ += bytes.size();
    return true;
}

bool MemoryFile::grow(std::size_t initial) {
    if (!buffer_) return reallocate(std::max<std::size_t>(initial, 1), 0);
    if (size_ - index_write_ < index_write_) return reallocate(size_ + index_write_, 0);
    return true;
}

void MemoryFile::compact() {
    if (index_ == index_write_) {
        index_ = index_write_ = 0;
        return;
    }
    if (index_ == 0) return;
    std::memmove(buffer_.get(), buffer_.get() + index_, index_write_ - index_);
    index_write_ -= index_;
    index_ = 0;
}

std::size_t MemoryFile::read(void* destination, std::size_t elem, std::size_t count) {
    if (elem == 0) return 0;
    std::size_t n = std::min(count, unread_size() / elem);
    if (n) std::memcpy(destination, buffer_.get() + index_, n * elem);
    index_ += n * elem;
    return n;
}

}  // namespace korvel
