// Small sets of indices held in one unsigned word: bit i stands for member i. Marble
// colours, sender slots and the like never need more than 64 members.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace korvel {

using BitSet = std::uint64_t;

inline constexpr BitSet two_pow(int n) {
    assert(n >= 0 && n < 64);
    return BitSet(1) << n;
}
inline constexpr BitSet bit_set(BitSet s, int i) { return s | two_pow(i); }
inline constexpr BitSet bit_reset(BitSet s, int i) { return s & ~two_pow(i); }
inline constexpr bool is_bit_set(BitSet s, int i) { return (s & two_pow(i)) != 0; }
inline constexpr int bit_count(BitSet s) { return std::popcount(s); }

inline constexpr BitSet index_list_to_bitfield(std::span<const int> indices) {
    BitSet s = 0;
    for (int i : indices) s = bit_set(s, i);
    return s;
}
inline constexpr BitSet index_list_to_bitfield(std::initializer_list<int> indices) {
    return index_list_to_bitfield(std::span<const int>(indices.begin(), indices.size()));
}

// Folds f(accumulator, index) over the members, lowest first.
template <class T, class F>
constexpr T bitset_foldl(F f, T init, BitSet s) {
    while (s != 0) {
        init = f(init, std::countr_zero(s));
        s &= s - 1;
    }
    return init;
}

template <class F>
constexpr void bitset_for_each(F f, BitSet s) {
    while (s != 0) {
        f(std::countr_zero(s));
        s &= s - 1;
    }
}

// The index of the n-th member counted from the lowest and from 1 (n <= 1 gives the
// lowest); nothing when s has fewer than n members.
inline constexpr std::optional<int> nth_bit_set(BitSet s, int n) {
    for (; n > 1 && s != 0; --n) s &= s - 1;
    if (s == 0) return std::nullopt;
    return std::countr_zero(s);
}

}  // namespace korvel
