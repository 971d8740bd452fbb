// The music and the ambiences. Each track is composed from its name: a key, a chord
// progression, a two-bar motif that the melody states, varies and answers, and layers of
// pad, bass, arpeggio and drums. Tracks are mixed as loops: notes and reverb that run past
// the end continue at the start, so the music repeats without a seam.
#include <array>
#include <cmath>

#include "sound_synth.hpp"

namespace korvel::gen {
namespace {

using namespace synth;

enum class Melody { none, bell, pluck, lead, vox };
enum class Drums { none, soft, driving };

struct Song {
    double bpm;
    int root;                   // MIDI note of the key
    std::vector<int> scale;     // semitones of the scale degrees
    std::vector<int> chords;    // scale degree of each bar's chord, repeated through the song
    int bars;
    Melody melody;
    Drums drums;
    int bass_per_bar;           // bass notes per bar (0: none)
    int arp_per_bar;            // arpeggio notes per bar (0: none)
    float pad_cutoff;
    float reverb_wet;
};

const std::vector<int> minor{0, 2, 3, 5, 7, 8, 10};
const std::vector<int> dorian{0, 2, 3, 5, 7, 9, 10};
const std::vector<int> lydian{0, 2, 4, 6, 7, 9, 11};
const std::vector<int> major{0, 2, 4, 5, 7, 9, 11};

// The MIDI note of scale degree d (any integer; 7 is the next octave).
int degree_note(const Song& s, int d) {
    const int n = static_cast<int>(s.scale.size());
    const int octave = d >= 0 ? d / n : (d - n + 1) / n;
    return s.root + 12 * octave + s.scale[static_cast<std::size_t>(d - octave * n)];
}

// A two-bar motif: (beat, length in beats, degree offset from the chord's root).
struct Note {
    double beat, length;
    int degree;
};

std::vector<Note> make_motif(Rng& rng) {
    static const std::vector<std::vector<double>> rhythms{
        {1.0, 0.5, 0.5, 1.0, 1.0, 1.5, 0.5, 2.0}, {0.5, 0.5, 1.0, 2.0, 0.5, 0.5, 1.0, 2.0},
        {1.5, 0.5, 1.0, 1.0, 1.5, 0.5, 2.0}, {2.0, 1.0, 1.0, 1.0, 1.0, 2.0}};
    const auto& rhythm = rhythms[static_cast<std::size_t>(rng.integer(static_cast<int>(rhythms.size())))];
    std::vector<Note> motif;
    double beat = 0;
    int degree = rng.integer(3) * 2;  // start on a chord tone
    for (double length : rhythm) {
        motif.push_back({beat, length * 0.95, degree});
        beat += length;
        // Steps mostly, the odd leap, drawn back towards the middle.
        const int step = rng.real() < 0.7f ? (rng.real() < 0.5f ? 1 : -1) : (rng.real() < 0.5f ? 3 : -2);
        degree = std::clamp(degree + step, -2, 7);
    }
    return motif;
}

Mono play(const Song& s, Melody m, double hz, double seconds, std::uint32_t seed) {
    switch (m) {
        case Melody::bell: return bell(hz, seconds + 1.2, 0.8f);
        case Melody::pluck: return pluck(hz, seconds + 0.8, seed, 0.997f);
        case Melody::lead: return lead(hz, seconds, 2800);
        case Melody::vox: return vox(hz, seconds + 0.3, 0, seed);
        case Melody::none: break;
    }
    (void)s;
    return {};
}

Sound render(const Song& s, std::string_view name, int channels) {
    const double beat = 60.0 / s.bpm, bar = beat * 4;
    Mix mix(channels, bar * s.bars, true);
    Rng rng(name);
    const std::uint32_t seed = hash_name(name);
    const std::vector<Note> motif = make_motif(rng), answer = make_motif(rng);

    for (int b = 0; b < s.bars; ++b) {
        const int chord = s.chords[static_cast<std::size_t>(b) % s.chords.size()];
        const double at = b * bar;
        // Pad: the bar's triad, held across the bar and into the next.
        const std::vector<double> triad{midi_hz(degree_note(s, chord) - 12), midi_hz(degree_note(s, chord + 2) - 12),
                                        midi_hz(degree_note(s, chord + 4) - 12)};
        mix.add(pad(triad, bar + 0.6, 0.35, 0.6, s.pad_cutoff, seed + b), at, 0.42f);
        // Bass on the chord's root.
        for (int k = 0; k < s.bass_per_bar; ++k) {
            const double length = bar / s.bass_per_bar;
            const int note = degree_note(s, chord) - 24 + ((k % 4 == 3 && s.bass_per_bar >= 8) ? 12 : 0);
            mix.add(bass(midi_hz(note), length * 0.9), at + k * length, 0.55f);
        }
        // Arpeggio through the chord, spread across the stereo field.
        for (int k = 0; k < s.arp_per_bar; ++k) {
            const double length = bar / s.arp_per_bar;
            static const int shape[8] = {0, 2, 4, 7, 4, 2, 4, 7};
            const int note = degree_note(s, chord + shape[k % 8]) + 12;
            Mono n = s.drums == Drums::driving ? pluck(midi_hz(note), length * 2, seed + b * 31 + k, 0.994f)
                                               : bell(midi_hz(note), length * 3, 0.5f);
            mix.add(n, at + k * length, 0.18f, k % 2 ? 0.45f : -0.45f);
        }
        // Drums.
        if (s.drums != Drums::none) {
            const bool driving = s.drums == Drums::driving;
            for (int q = 0; q < 4; ++q) {
                if (driving || q % 2 == 0) mix.add(kick(), at + q * beat, driving ? 0.75f : 0.45f);
                if (q % 2 == 1) mix.add(snare(0.25, seed + b * 4 + q), at + q * beat, driving ? 0.35f : 0.18f);
            }
            for (int e = 0; e < 8; ++e) mix.add(hat(e % 2 ? 0.05 : 0.09, seed + b * 8 + e), at + e * beat * 0.5, driving ? 0.16f : 0.08f, 0.3f);
        }
    }
    // Melody in phrases of eight bars: motif, motif again, answer, motif up a step; the
    // second half of a long song rests, so that the loop breathes.
    if (s.melody != Melody::none) {
        for (int b = 0; b + 1 < s.bars; b += 2) {
            const int phrase = (b / 2) % 4;
            if (s.bars >= 24 && (b / 8) % 2 == 1 && phrase != 3) continue;
            const auto& notes = phrase == 2 ? answer : motif;
            const int lift = phrase == 3 ? 1 : 0;
            const int chord = s.chords[static_cast<std::size_t>(b) % s.chords.size()];
            for (const auto& n : notes) {
                const int note = degree_note(s, chord + n.degree + lift) + 12;
                mix.add(play(s, s.melody, midi_hz(note), n.length * beat, seed + b * 17 + static_cast<std::uint32_t>(n.beat * 4)),
                        b * bar + n.beat * beat, s.melody == Melody::lead ? 0.3f : 0.42f, 0.1f);
            }
        }
    }
    mix.reverb(0.85f, s.reverb_wet);
    mix.normalise(0.8f);
    return mix.sound(0.3f);
}

// Noise shaped into a band that wanders, made to loop by folding its tail onto its head.
Mono looping_noise(double seconds, float q, const std::function<float(double)>& centre, std::uint32_t seed) {
    const double overlap = 0.5;
    Mono x(frames_of(seconds + overlap));
    Rng rng(seed);
    for (float& v : x) v = rng.real() * 2 - 1;
    bandpass(x, q, centre);
    const std::size_t n = frames_of(seconds), tail = x.size() - n;
    for (std::size_t i = 0; i < tail; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(tail);
        x[i] = x[i] * k + x[n + i] * (1 - k);
    }
    x.resize(n);
    return x;
}

Sound ambience(std::string_view name, int channels, double seconds, int kind) {
    Mix mix(channels, seconds, true);
    const std::uint32_t seed = hash_name(name);
    const double cycle = 1.0 / seconds;  // whole cycles per loop keep the sweeps seamless
    if (kind == 0) {  // a low, slowly breathing chord
        for (int k = 0; k < 3; ++k) {
            const double hz = std::round(midi_hz(std::array<int, 3>{45, 52, 57}[static_cast<std::size_t>(k)]) * seconds) / seconds;
            Mono tone = hum(hz, seconds, 0.4f);
            for (std::size_t i = 0; i < tone.size(); ++i) {
                tone[i] *= static_cast<float>(0.6 + 0.4 * std::sin(6.2831853 * cycle * (k + 1) * (i / rate) + k));
            }
            mix.add(tone, 0.0, 0.25f, -0.5f + 0.5f * k);
        }
        mix.add(looping_noise(seconds, 2.0f, [&](double t) { return static_cast<float>(500 + 300 * std::sin(6.2831853 * cycle * t)); }, seed), 0.0, 0.12f);
    } else if (kind == 1) {  // wind
        for (int side = 0; side < 2; ++side) {
            mix.add(looping_noise(seconds, 1.5f, [&, side](double t) {
                return static_cast<float>(700 + 500 * std::sin(6.2831853 * cycle * 2 * t + side * 2.0) + 250 * std::sin(6.2831853 * cycle * 5 * t));
            }, seed + side), 0.0, 0.6f, side ? 0.6f : -0.6f);
        }
    } else {  // machinery turning: a hum with a rotating band of noise
        const double hz = std::round(73.0 * seconds) / seconds;
        mix.add(hum(hz, seconds, 1.0f), 0.0, 0.35f);
        for (int side = 0; side < 2; ++side) {
            mix.add(looping_noise(seconds, 4.0f, [&, side](double t) {
                return static_cast<float>(1200 + 900 * std::sin(6.2831853 * cycle * 4 * t + side * 3.14159));
            }, seed + 7 + side), 0.0, 0.35f, side ? 0.7f : -0.7f);
        }
    }
    mix.reverb(0.9f, 0.35f);
    mix.normalise(0.75f);
    return mix.sound(0.25f);
}

Sound flourish(std::string_view name, int channels, int root, bool rising, double seconds) {
    Mix mix(channels, seconds);
    const std::uint32_t seed = hash_name(name);
    const int steps[] = {0, 4, 7, 12, 16, 19, 24};
    for (int k = 0; k < 7; ++k) {
        const int note = root + (rising ? steps[k] : steps[6 - k]);
        mix.add(bell(midi_hz(note), seconds * 0.6, 1.0f), 0.08 * k, 0.4f, -0.6f + 0.2f * k);
    }
    Mono air = noise_sweep(seconds * 0.7, rising ? 400.0f : 5000.0f, rising ? 5000.0f : 400.0f, 1.5f, seed);
    envelope(air, seconds * 0.3, seconds * 0.3);
    mix.add(air, 0.0, 0.4f);
    mix.add(pad({midi_hz(root - 12), midi_hz(root - 5), midi_hz(root)}, seconds, 0.2, seconds * 0.5, 2500, seed), 0.0, 0.5f);
    mix.reverb(0.85f, 0.4f);
    mix.fade(0.0, 0.08);
    mix.normalise(0.8f);
    return mix.sound(0.35f);
}

}  // namespace

void register_music(Recipes& recipes) {
    auto song = [&](const char* name, Song s) {
        recipes.sound(name, [s](std::string_view n, int channels) { return render(s, n, channels); });
    };
    // The menus: unhurried, a bell melody over pad and bass.
    song("music-menu-8-lp", {88, 50, minor, {0, 5, 2, 6}, 32, Melody::bell, Drums::soft, 2, 8, 1700, 0.4f});
    // Action: driving drums, plucked arpeggios and a bright lead.
    song("music-action-remix-2", {128, 52, minor, {0, 5, 3, 4}, 32, Melody::lead, Drums::driving, 8, 16, 2400, 0.25f});
    // Strategy: a journey in dorian, plucked melody, soft drums.
    song("music-journey-fnl-001-lp", {100, 57, dorian, {0, 3, 4, 6}, 32, Melody::pluck, Drums::soft, 4, 8, 2000, 0.35f});
    // Puzzles: calm and bright, bells in lydian, no drums.
    song("music_puzzle", {76, 60, lydian, {0, 1, 4, 0}, 24, Melody::bell, Drums::none, 1, 4, 1500, 0.45f});
    // Game over: a slow minor lament.
    song("game-over-loop", {60, 45, minor, {0, 5, 3, 4}, 4, Melody::vox, Drums::none, 1, 0, 1200, 0.5f});
    // Puzzle solved: a bright loop, and its intro, outro and cycles.
    song("enigmawin-loop-lp", {120, 60, major, {0, 4, 5, 3}, 8, Melody::bell, Drums::soft, 4, 16, 2600, 0.35f});
    // A puzzle not solved: a tense, unresolved figure.
    song("unsolved-loop-lp", {70, 47, minor, {0, 1, 0, 6}, 4, Melody::none, Drums::none, 2, 8, 1100, 0.5f});
    recipes.sound("enigmawin-intro-fx", [](std::string_view n, int c) { return flourish(n, c, 72, true, 3.0); });
    recipes.sound("enigmawin-outro-fx", [](std::string_view n, int c) { return flourish(n, c, 72, false, 3.0); });
    for (int i = 1; i <= 3; ++i) {
        recipes.sound("enigmawin-cycle-" + std::to_string(i),
                      [i](std::string_view n, int c) { return flourish(n, c, 67 + 2 * i, true, 4.0); });
    }
    recipes.sound("ambi-lp", [](std::string_view n, int c) { return ambience(n, c, 16.0, 0); });
    recipes.sound("Amb_SpiritWindLoop3", [](std::string_view n, int c) { return ambience(n, c, 12.0, 1); });
    recipes.sound("nuclear_revolutions", [](std::string_view n, int c) { return ambience(n, c, 16.0, 2); });
}

}  // namespace korvel::gen
