// Byte views over memory that no std::vector of ours owns: the embedded pack, entries of
// it, decoded data. A view is a pointer, a size and an owner that keeps the memory alive;
// sub-views share the memory and nothing is copied. Every access is bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace korvel {

class RawU8Vector {
public:
    RawU8Vector() = default;
    // The lower-level maker: trusts that pointer..pointer+size is readable while owner lives.
    RawU8Vector(const std::uint8_t* pointer, std::size_t size, std::shared_ptr<const void> owner)
        : pointer_(pointer), size_(size), owner_(std::move(owner)) {}

    const std::uint8_t* pointer() const { return pointer_; }
    std::size_t size() const { return size_; }
    // What keeps the bytes alive: null for static memory such as embedded resources.
    const std::shared_ptr<const void>& obj() const { return owner_; }
    std::span<const std::uint8_t> bytes() const { return {pointer_, size_}; }

    // The byte at i; throws korvel::Error "(Argument 2) RAW-U8VECTOR Out of range <i>".
    std::uint8_t ref(std::int64_t i) const;

    friend bool operator==(const RawU8Vector& a, const RawU8Vector& b) {
        return a.pointer_ == b.pointer_ && a.size_ == b.size_;
    }

private:
    const std::uint8_t* pointer_ = nullptr;
    std::size_t size_ = 0;
    std::shared_ptr<const void> owner_;
};

// A view of size bytes starting offset bytes into object, which it keeps alive. Throws
// korvel::Error when the range does not lie inside the object.
RawU8Vector make_raw_u8vector(std::shared_ptr<const std::vector<std::uint8_t>> object, std::size_t offset,
                              std::size_t size);
// A view starting at address + offset; the caller answers for the memory's lifetime.
RawU8Vector make_raw_u8vector_from_unsigned_int8_pointer(const std::uint8_t* address, std::size_t offset,
                                                         std::size_t size);
// The bytes start .. end-1 of view, sharing its memory and its owner. Throws korvel::Error
// unless start <= end <= view.size().
RawU8Vector subraw_u8vector(const RawU8Vector& view, std::size_t start, std::size_t end);
// A fresh copy of the viewed bytes.
std::vector<std::uint8_t> raw_u8vector_to_u8vector(const RawU8Vector& view);
inline std::uint8_t raw_u8vector_ref(const RawU8Vector& view, std::int64_t i) { return view.ref(i); }

}  // namespace korvel
