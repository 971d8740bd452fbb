/*
 * Makes byte views and checks every range except one given as a bare address, whose length cannot
 * be known here. Views built from a vector or from another view carry the owner along, so a
 * sub-view may outlive the view it came from.
 */
#include "platform/window/byte_view.hpp"

#include <string>

#include "foundation/error.hpp"

namespace korvel {

std::uint8_t RawU8Vector::ref(std::int64_t i) const {
    if (i < 0 || std::uint64_t(i) >= size_)
        throw Error("(Argument 2) RAW-U8VECTOR Out of range " + std::to_string(i));
    return pointer_[i];
}

RawU8Vector make_raw_u8vector(std::shared_ptr<const std::vector<std::uint8_t>> object, std::size_t offset,
                              std::size_t size) {
    if (!object) throw Error("(Argument 1) RAW-U8VECTOR expected, got: #f");
    // Compared by subtraction so that a huge size cannot wrap round: offset 4 in 10 bytes leaves
    // 6, and a size of 7 throws.
    if (offset > object->size() || size > object->size() - offset)
        throw Error("(Argument 3) RAW-U8VECTOR Out of range " + std::to_string(offset) + "+" + std::to_string(size));
    // Taken before object is moved from on the next line.
    const std::uint8_t* p = object->data() + offset;
    return RawU8Vector(p, size, std::move(object));
}

RawU8Vector make_raw_u8vector_from_unsigned_int8_pointer(const std::uint8_t* address, std::size_t offset,
                                                         std::size_t size) {
    return RawU8Vector(address + offset, size, nullptr);
}

RawU8Vector subraw_u8vector(const RawU8Vector& view, std::size_t start, std::size_t end) {
    if (start > end || end > view.size())
        throw Error("(Argument 2) RAW-U8VECTOR Out of range " + std::to_string(start) + ".." + std::to_string(end));
    return RawU8Vector(view.pointer() + start, end - start, view.obj());
}

std::vector<std::uint8_t> raw_u8vector_to_u8vector(const RawU8Vector& view) {
    return std::vector<std::uint8_t>(view.pointer(), view.pointer() + view.size());
}

}  // namespace korvel
