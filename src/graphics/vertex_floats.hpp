// A growing array of vertex floats whose new room is not filled: the arrays a frame
// collects (sparks, batched sprites) are written whole right after they grow, and a
// std::vector would clear every float first, a second pass over the frame's vertices.
// The room is kept when cleared, so a frame like the last allocates nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace korvel {

class VertexFloats {
public:
    // Room for n more floats at the end, unset until the caller writes them; answers where
    // the first goes. Pointers into the array are invalid after the next grow.
    float* grow(std::size_t n) {
        if (size_ + n > capacity_) reserve_more(size_ + n);
        float* at = data_.get() + size_;
        size_ += n;
        return at;
    }
    void clear() { size_ = 0; }
    const float* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    float operator[](std::size_t i) const { return data_[i]; }

private:
    void reserve_more(std::size_t least) {
        std::size_t capacity = capacity_ < 256 ? 256 : capacity_;
        while (capacity < least) capacity *= 2;
        std::unique_ptr<float[]> data(new float[capacity]);
        if (size_) std::memcpy(data.get(), data_.get(), size_ * sizeof(float));
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<float[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace korvel
