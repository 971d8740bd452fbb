// A small synthesiser for the generated sounds: instruments that render one note into a mono
// buffer, a mixer that places notes in time and space, filters, and a reverb. Everything is
// deterministic (noise comes from seeded generators), so a sound's bytes never change.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::gen::synth {

inline constexpr double rate = 44100.0;
using Mono = std::vector<float>;

inline std::size_t frames_of(double seconds) { return static_cast<std::size_t>(seconds * rate + 0.5); }

// Frequency of a MIDI note number, and of a note name such as "C4", "Bb2" or "F#3".
double midi_hz(double midi);
double note_hz(std::string_view name);
// The note name at the end of a sound name ("marblefall-Bb3" -> "Bb3"), or "" when none.
std::string_view trailing_note(std::string_view name);

// ---- instruments: each renders one note (mono, peak about 1) -------------------------------
Mono bell(double hz, double seconds, float brightness = 1.0f);
Mono chime(double hz, double seconds);
Mono pluck(double hz, double seconds, std::uint32_t seed, float damping = 0.996f);
Mono pad(const std::vector<double>& hz, double seconds, double attack, double release, float cutoff, std::uint32_t seed);
Mono bass(double hz, double seconds);
Mono lead(double hz, double seconds, float cutoff);
Mono vox(double hz, double seconds, int vowel, std::uint32_t seed);  // vowel 0 "a", 1 "o", 2 "u", 3 "e"
Mono kick(double seconds = 0.45);
Mono snare(double seconds, std::uint32_t seed);
Mono hat(double seconds, std::uint32_t seed);
Mono noise_sweep(double seconds, float from_hz, float to_hz, float q, std::uint32_t seed);
Mono zap(double from_hz, double to_hz, double seconds);
Mono crackle(double seconds, float density, float tone_hz, std::uint32_t seed);
Mono glass_click(double hz, double seconds, std::uint32_t seed);
Mono gong(double hz, double seconds, std::uint32_t seed);
Mono hum(double hz, double seconds, float roughness);

// ---- shaping --------------------------------------------------------------------------------
void lowpass(Mono& x, float cutoff_hz);
void highpass(Mono& x, float cutoff_hz);
// A resonant band-pass (state-variable filter) whose centre follows `centre(t)`.
void bandpass(Mono& x, float q, const std::function<float(double)>& centre);
// Attack and release ramps (seconds), and an exponential decay to -60 dB over `seconds`.
void envelope(Mono& x, double attack, double release);
void decay(Mono& x, double seconds);
void gain(Mono& x, float g);

// ---- mixing ---------------------------------------------------------------------------------
class Mix {
public:
    Mix(int channels, double seconds, bool loop = false);
    // Adds a note at `at` seconds; pan from -1 (left) to 1 (right). In a loop, what runs past
    // the end continues at the start, so the loop joins without a gap or a click.
    void add(const Mono& note, double at, float gain = 1.0f, float pan = 0.0f);
    // A reverb (parallel combs into all-passes); in a loop it is primed with the loop itself
    // so that the tail at the start matches the end.
    void reverb(float room, float wet);
    // Scales to the given peak (and soft-limits anything above it).
    void normalise(float peak = 0.89f);
    void fade(double in, double out);
    Sound sound(float quality) const;
    std::size_t frames() const { return frames_; }
    int channels() const { return channels_; }

private:
    int channels_;
    std::size_t frames_;
    bool loop_;
    std::vector<float> data_;
};

}  // namespace korvel::gen::synth
