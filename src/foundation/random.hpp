// MRG32k3a, our own: std:: distributions differ between standard libraries, and marble
// sending must be repeatable everywhere for a given seed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/bits.hpp"
#include "foundation/error.hpp"
#include "foundation/maths.hpp"

namespace korvel {

class Random {
public:
    // The default source starts from this fixed state and is never reseeded.
    Random() = default;
    explicit Random(std::uint64_t seed) { reseed(seed); }

    void reseed(std::uint64_t seed);
    // Uniform in the open interval (0, 1).
    double real();
    // Uniform integer in [0, n); 0 for n <= 0.
    std::int64_t integer(std::int64_t n);

private:
    double s10 = 12345, s11 = 12345, s12 = 12345, s20 = 12345, s21 = 12345, s22 = 12345;
};

// The one shared default generator of the game.
Random& default_random();

// ---- Random makers ------------------------------------------------------------------
// Each draw takes the generator it draws from; the forms without one use the default
// generator. Code that must repeat for a seed (marble sending) passes its own.

// a + (b - a)·r with r uniform in (0, 1).
inline double random_interval(Random& r, double a, double b) { return a + (b - a) * r.real(); }
inline double random_interval(double a, double b) { return random_interval(default_random(), a, b); }

// One element, chosen uniformly; an empty list is an error.
template <class T>
const T& random_from_list(Random& r, std::span<const T> list) {
    if (list.empty()) throw Error("random-from-list: empty list");
    return list[std::size_t(r.integer(std::int64_t(list.size())))];
}
template <class T>
const T& random_from_list(Random& r, const std::vector<T>& list) {
    return random_from_list(r, std::span<const T>(list));
}
template <class T>
const T& random_from_list(const std::vector<T>& list) {
    return random_from_list(default_random(), std::span<const T>(list));
}

// A member of s chosen uniformly; nothing for the empty set.
std::optional<int> random_bit(Random& r, BitSet s);
inline std::optional<int> random_bit(BitSet s) { return random_bit(default_random(), s); }

// The members of s in random order. Each step draws one of the remaining members as
// random_bit does and puts it in front of those drawn before.
std::vector<int> bitfield_to_permutation(Random& r, BitSet s);
inline std::vector<int> bitfield_to_permutation(BitSet s) { return bitfield_to_permutation(default_random(), s); }
// The same for a set given as a list of indices (duplicates count once; any size).
std::vector<int> index_list_permutation(Random& r, std::span<const int> indices);
inline std::vector<int> index_list_permutation(std::span<const int> indices) {
    return index_list_permutation(default_random(), indices);
}
// The positions 0 .. n-1 in random order, drawn exactly as bitfield_to_permutation would.
std::vector<int> position_permutation(Random& r, std::size_t n);

// The elements of list in random order.
template <class T>
std::vector<T> list_permutation(Random& r, const std::vector<T>& list) {
    std::vector<T> out;
    out.reserve(list.size());
    for (int i : position_permutation(r, list.size())) out.push_back(list[std::size_t(i)]);
    return out;
}
template <class T>
std::vector<T> list_permutation(const std::vector<T>& list) {
    return list_permutation(default_random(), list);
}

// Uniform inside the unit sphere, by rejection from the cube.
Vec3 random_vector_inside_unit_sphere(Random& r);
inline Vec3 random_vector_inside_unit_sphere() { return random_vector_inside_unit_sphere(default_random()); }
// Uniform on the unit sphere: a point drawn inside it, away from the centre, normalized.
Vec3 random_vector_on_unit_sphere(Random& r);
inline Vec3 random_vector_on_unit_sphere() { return random_vector_on_unit_sphere(default_random()); }

}  // namespace korvel
