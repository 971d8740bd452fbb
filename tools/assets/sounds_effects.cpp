// The sound effects: interface clicks and chimes, screen transitions, medals and trophies,
// and the marbles' own sounds (contacts, take-offs, travel, fire, ice, explosions). Names
// ending in "lp" or "lpb", the burning loops, and every sound the game plays looping, are
// mixed as loops of whole periods so that their end joins their start.
//
// Lengths the game relies on: a sound whose gain or pitch follows an envelope over its
// played fraction lasts exactly one second (the envelopes are written for one second), and
// a jingle that holds the music down lasts as long as its hold.
#include <cmath>
#include <functional>
#include <initializer_list>

#include "sound_synth.hpp"

namespace korvel::gen {
namespace {

using namespace synth;

std::uint32_t seed_of(std::string_view name) { return hash_name(name, 0x50d0u); }

// A major pentatonic scale from C5: the bright notes the interface chimes use.
double pentatonic(int step) {
    static const int degrees[5] = {0, 2, 4, 7, 9};
    const int octave = step >= 0 ? step / 5 : (step - 4) / 5;
    return midi_hz(72 + 12 * octave + degrees[((step % 5) + 5) % 5]);
}

// Noise for a loop: made longer than the loop, its extra tail faded into its head, so that
// the loop's end runs on into its start.
Mono fold(Mono x, double seconds) {
    const std::size_t n = frames_of(seconds);
    if (x.size() <= n) return x;
    const std::size_t tail = x.size() - n;
    for (std::size_t i = 0; i < tail && i < n; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(tail);
        x[i] = x[i] * k + x[n + i] * (1 - k);
    }
    x.resize(n);
    return x;
}

// Crackles for a loop: the pops that run past the end wrap round to the start when added
// to a loop mix, instead of being cut off there.
Mono loop_crackle(double seconds, float density, float tone_hz, std::uint32_t seed) {
    return crackle(seconds + 0.01, density, tone_hz, seed);
}

// Noise in a band whose centre wanders with `centre(t)`, for a loop: `centre` must make whole
// cycles of the loop, so that the band is where it started when the loop joins.
Mono wandering_noise(double seconds, float q, const std::function<float(double)>& centre, std::uint32_t seed) {
    Mono x(frames_of(seconds + 0.5));
    Rng rng(seed);
    for (float& v : x) v = rng.real() * 2 - 1;
    bandpass(x, q, centre);
    return fold(std::move(x), seconds);
}

// A glassy ringing for a loop: each partial is rounded to whole cycles of the loop, and so is
// its slow tremolo.
Mono ringing(double seconds, std::initializer_list<double> partials, double tremolo_hz) {
    Mono x(frames_of(seconds), 0.0f);
    const double pulse = std::round(tremolo_hz * seconds) / seconds;
    double weight = 1.0, phase = 0.0;
    for (double hz : partials) {
        const double f = std::round(hz * seconds) / seconds;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double tremolo = 0.7 + 0.3 * std::sin(6.283185307 * pulse * t + phase);
            x[i] += static_cast<float>(weight * tremolo * std::sin(6.283185307 * f * t));
        }
        weight *= 0.55, phase += 2.1;
    }
    return x;
}

Sound finish(Mix& mix, float room, float wet, float quality = 0.3f, bool loop = false) {
    if (wet > 0) mix.reverb(room, wet);
    if (!loop) mix.fade(0.0, 0.06);  // a sound cut short would end in a click
    mix.normalise(0.8f);
    return mix.sound(quality);
}

// ---- interface ------------------------------------------------------------------------

// Envelope sounds: the game reads their gain curves over the played fraction.
constexpr double envelope_seconds = 1.0;

// A tone of three steady partials held at its level for its first half second, then dying
// out by the end of its second.
Mono held_letter(double hz) {
    Mono body = ringing(envelope_seconds, {hz, hz * 2.0, hz * 3.0}, 0.0);
    envelope(body, 0.01, 0.45);
    return body;
}

Sound ui_click(std::string_view name, int channels, double hz, double seconds, double total = 0.0) {
    Mix mix(channels, total > 0 ? total : seconds + 0.3);
    Mono tock = glass_click(hz * 0.5, 0.12, seed_of(name));
    lowpass(tock, 3000);
    mix.add(tock, 0.0, 0.8f);
    mix.add(bell(hz, seconds, 0.6f), 0.005, 0.6f);
    return finish(mix, 0.3f, 0.25f);
}

Sound blip(int channels, double from, double to, double seconds, double total = 0.0) {
    Mix mix(channels, total > 0 ? total : seconds + 0.25);
    Mono z = zap(from, to, seconds);
    lowpass(z, 4000);
    mix.add(z, 0.0, 0.5f);
    mix.add(chime(to, seconds * 2), 0.0, 0.35f);
    return finish(mix, 0.3f, 0.2f);
}

Sound whoosh(std::string_view name, int channels, double seconds, float from, float to, float q = 2.5f, double total = 0.0) {
    Mix mix(channels, total > 0 ? total : seconds + 0.4);
    Mono n = noise_sweep(seconds, from, to, q, seed_of(name));
    envelope(n, seconds * 0.35, seconds * 0.5);
    if (channels == 2) {
        mix.add(n, 0.0, 0.8f, -0.4f);
        Mono m = noise_sweep(seconds, from * 1.1f, to * 1.1f, q, seed_of(name) + 1);
        envelope(m, seconds * 0.35, seconds * 0.5);
        mix.add(m, 0.03, 0.8f, 0.4f);
    } else {
        mix.add(n, 0.0, 1.0f);
    }
    return finish(mix, 0.5f, 0.3f);
}

// An arpeggio of chimes rising through a chord, with a pad under it.
Sound arpeggio(std::string_view name, int channels, const std::vector<int>& notes, double step, double tail, bool with_pad) {
    const double seconds = step * notes.size() + tail;
    Mix mix(channels, seconds);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const float pan = channels == 2 ? -0.6f + 1.2f * static_cast<float>(i) / std::max<std::size_t>(1, notes.size() - 1) : 0.0f;
        mix.add(bell(midi_hz(notes[i]), tail + step, 0.9f), step * i, 0.55f, pan);
    }
    if (with_pad) {
        std::vector<double> chord;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, notes.size()); ++i) chord.push_back(midi_hz(notes[i] - 12));
        mix.add(pad(chord, seconds, 0.2, tail * 0.8, 1800, seed_of(name)), 0.0, 0.5f);
    }
    return finish(mix, 0.75f, 0.4f, 0.35f);
}

Sound fanfare(std::string_view name, int channels, int root, int level) {
    // A rising call on bright leads, answered by a held chord with bells.
    const double beat = 0.16;
    Mix mix(channels, 2.6 + level * 0.6);
    const std::vector<int> call{0, 4, 7, 12, 7, 12, 16};
    const std::size_t notes = 4 + static_cast<std::size_t>(level);
    for (std::size_t i = 0; i < std::min(notes, call.size()); ++i) {
        mix.add(lead(midi_hz(root + call[i]), beat * 1.8, 2600), beat * i, 0.35f, channels == 2 ? (i % 2 ? 0.3f : -0.3f) : 0.0f);
    }
    const double at = beat * std::min(notes, call.size());
    std::vector<double> chord{midi_hz(root), midi_hz(root + 4), midi_hz(root + 7), midi_hz(root + 12)};
    mix.add(pad(chord, 1.8 + level * 0.5, 0.02, 1.0, 3200, seed_of(name)), at, 0.7f);
    for (int k = 0; k < 3 + level; ++k) mix.add(bell(midi_hz(root + 24 + call[static_cast<std::size_t>(k) % call.size()]), 1.5, 1.0f), at + k * 0.09, 0.3f, 0.4f - 0.2f * k);
    return finish(mix, 0.8f, 0.4f, 0.4f);
}

Sound choir(std::string_view name, int channels, const std::vector<int>& notes, double seconds, int vowel) {
    Mix mix(channels, seconds + 0.8);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const float pan = channels == 2 ? (static_cast<float>(i) / std::max<std::size_t>(1, notes.size() - 1)) * 1.2f - 0.6f : 0.0f;
        mix.add(vox(midi_hz(notes[i]), seconds, vowel, seed_of(name) + static_cast<std::uint32_t>(i)), 0.02 * i, 0.5f, pan);
    }
    return finish(mix, 0.85f, 0.45f, 0.35f);
}

Sound alert(int channels, double hz, int pulses, double spacing) {
    Mix mix(channels, spacing * pulses + 0.35);
    for (int p = 0; p < pulses; ++p) {
        Mono beep = zap(hz, hz * 1.01, spacing * 0.6);
        lowpass(beep, 3500);
        mix.add(beep, spacing * p, 0.6f);
        mix.add(chime(hz * 2, 0.3), spacing * p, 0.25f);
    }
    return finish(mix, 0.2f, 0.15f);
}

// ---- marbles -----------------------------------------------------------------------------

Sound explosion(std::string_view name, int channels, float size) {
    Mix mix(channels, 1.8);
    Mono burst = noise_sweep(1.4, 3000.0f, 150.0f, 0.8f, seed_of(name));
    decay(burst, 1.2 * size);
    mix.add(burst, 0.0, 0.9f);
    Mono boom = zap(110.0 * size, 38.0, 0.9);
    decay(boom, 0.8);
    mix.add(boom, 0.0, 0.8f);
    mix.add(crackle(1.2, 60.0f, 2500.0f, seed_of(name) + 1), 0.08, 0.35f);
    return finish(mix, 0.5f, 0.25f);
}

// A burning loop: a roar of low noise, crackles, and for the steaming and acid burns a hiss
// above them.
struct Burn {
    float roar_hz = 420.0f;
    float roar = 0.7f;
    float crackles = 45.0f;  // a second
    float crackle_hz = 1800.0f;
    float crackle = 0.6f;
    float hiss_hz = 6000.0f;
    float hiss_q = 1.2f;
    float hiss = 0.0f;
};

Sound burn_loop(std::string_view name, int channels, double seconds, const Burn& burn) {
    Mix mix(channels, seconds, true);
    Rng rng(seed_of(name));
    // The roar is one continuous band that wraps with the loop.
    Mono roar(frames_of(seconds));
    for (float& v : roar) v = rng.real() * 2 - 1;
    bandpass(roar, 0.9f, [hz = burn.roar_hz](double) { return hz; });
    // Joining the end of the noise to its start over 50 ms hides the seam.
    const std::size_t blend = frames_of(0.05);
    for (std::size_t i = 0; i < blend; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(blend);
        roar[i] = roar[i] * k + roar[roar.size() - blend + i] * (1 - k);
    }
    roar.resize(roar.size() - blend);
    Mono wrapped(frames_of(seconds), 0.0f);
    for (std::size_t i = 0; i < wrapped.size(); ++i) wrapped[i] = roar[i % roar.size()];
    mix.add(wrapped, 0.0, burn.roar);
    mix.add(loop_crackle(seconds, burn.crackles, burn.crackle_hz, seed_of(name) + 2), 0.0, burn.crackle);
    if (burn.hiss > 0) {
        mix.add(fold(noise_sweep(seconds + 0.3, burn.hiss_hz, burn.hiss_hz, burn.hiss_q, seed_of(name) + 3), seconds), 0.0, burn.hiss);
    }
    return finish(mix, 0.3f, 0.15f, 0.3f, true);
}

Sound fire_loop(std::string_view name, int channels, double seconds, bool steam) {
    return burn_loop(name, channels, seconds, steam ? Burn{.crackles = 30.0f, .crackle_hz = 4000.0f, .hiss = 0.35f} : Burn{});
}

Sound crackle_loop(std::string_view name, int channels, double seconds, float density, float tone) {
    Mix mix(channels, seconds, true);
    mix.add(loop_crackle(seconds, density, tone, seed_of(name)), 0.0, 1.0f);
    mix.add(fold(noise_sweep(seconds + 0.3, 7000.0f, 7000.0f, 3.0f, seed_of(name) + 1), seconds), 0.0, 0.12f);
    return finish(mix, 0.4f, 0.2f, 0.3f, true);
}

// A hum whose partials make whole cycles in the loop, pulsing like something spinning.
Sound spin_loop(int channels, double base_hz, double seconds, double pulse_hz) {
    Mix mix(channels, seconds, true);
    const double hz = std::round(base_hz * seconds) / seconds, pulse = std::round(pulse_hz * seconds) / seconds;
    Mono x(frames_of(seconds));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        const double swell = 0.65 + 0.35 * std::sin(6.283185307 * pulse * t);
        x[i] = static_cast<float>(swell * (0.6 * std::sin(6.283185307 * hz * t) + 0.25 * std::sin(6.283185307 * hz * 2 * t) +
                                           0.12 * std::sin(6.283185307 * hz * 3 * t)));
    }
    mix.add(x, 0.0, 1.0f);
    return finish(mix, 0.0f, 0.0f, 0.3f, true);
}

Sound buzz_loop(int channels, double seconds) {
    Mix mix(channels, seconds, true);
    const double hz = std::round(120.0 * seconds) / seconds;
    // Two periods through the filter, keeping the second: the filter has settled by then, so
    // the kept period ends the way it starts instead of with the filter's start-up.
    const std::size_t n = frames_of(seconds);
    Mono x(2 * n);
    Rng rng(7);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i % n) / rate;
        const double phase = std::fmod(hz * t, 1.0);
        x[i] = static_cast<float>((2 * phase - 1) * 0.5 + 0.3 * std::sin(6.283185307 * hz * 4 * t) + 0.15 * (rng.real() * 2 - 1));
    }
    lowpass(x, 5000);
    x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    mix.add(x, 0.0, 1.0f);
    mix.add(loop_crackle(seconds, 40.0f, 5000.0f, 11), 0.0, 0.5f);
    return finish(mix, 0.0f, 0.0f, 0.3f, true);
}

Sound travel(std::string_view name, int channels, double hz, double seconds, bool icy) {
    Mix mix(channels, seconds + 0.3);
    Mono tone = zap(hz * 0.9, hz * 1.25, seconds);
    lowpass(tone, 2500);
    envelope(tone, seconds * 0.3, seconds * 0.6);
    mix.add(tone, 0.0, 0.4f);
    Mono air = noise_sweep(seconds, icy ? 3000.0f : 800.0f, icy ? 9000.0f : 3000.0f, 3.0f, seed_of(name));
    envelope(air, seconds * 0.4, seconds * 0.5);
    mix.add(air, 0.0, icy ? 0.5f : 0.35f);
    if (icy) mix.add(chime(hz * 4, seconds), 0.1, 0.25f);
    return finish(mix, 0.4f, 0.25f);
}

// Voices entering one after another on the notes of a chord, held over a pad, all fading
// out by the end.
Sound medal_voices(std::string_view name, int channels, const std::vector<int>& notes, double seconds) {
    Mix mix(channels, seconds);
    const double release = std::min(1.6, seconds * 0.3);
    const double entries = std::max(0.5, seconds - release - 1.2);  // the last voice enters here
    const double spacing = notes.size() > 1 ? entries / static_cast<double>(notes.size() - 1) : 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double at = spacing * static_cast<double>(i);
        Mono voice = vox(midi_hz(notes[i]), seconds - at, static_cast<int>(i % 2), seed_of(name) + static_cast<std::uint32_t>(i));
        envelope(voice, 0.2, release);
        const float pan = channels == 2 ? -0.5f + static_cast<float>(i) / std::max<float>(1.0f, static_cast<float>(notes.size() - 1)) : 0.0f;
        mix.add(voice, at, 0.4f, pan);
    }
    mix.add(pad({midi_hz(notes[0] - 12), midi_hz(notes[1] - 12), midi_hz(notes[0] - 5)}, seconds, 0.6, release, 1500, seed_of(name)), 0.0, 0.3f);
    mix.fade(0.0, release);
    return finish(mix, 0.85f, 0.45f, 0.35f);
}

// A witch's letter: a whispered vowel over a sustained shimmer on the letter's note. It is
// a one-second loop (the game swells it in, then keeps it looping quietly under the word),
// so every partial makes whole cycles and the tremolo and the whisper wrap around.
Sound letter_witch(std::string_view name, int channels, double hz) {
    const double seconds = envelope_seconds;
    Mix mix(channels, seconds, true);
    const double f = std::round(hz * seconds) / seconds;
    Mono shimmer(frames_of(seconds));
    for (std::size_t i = 0; i < shimmer.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tremolo = 0.75 + 0.25 * std::sin(6.283185307 * 6.0 * t);
        shimmer[i] = static_cast<float>(tremolo * (0.55 * std::sin(6.283185307 * f * t) + 0.2 * std::sin(6.283185307 * 2 * f * t + 0.7) +
                                                   0.08 * std::sin(6.283185307 * 3 * f * t + 1.9)));
    }
    mix.add(shimmer, 0.0, 0.5f);
    // The whisper: noise through the formants of an "o", breathing twice a second. The noise
    // is made one second longer and folded, so its end runs on into its start.
    Rng rng(seed_of(name));
    Mono breath(frames_of(seconds * 2));
    for (float& v : breath) v = rng.real() * 2 - 1;
    Mono whisper(breath.size(), 0.0f);
    for (float formant : {450.0f, 800.0f, 2830.0f}) {
        Mono band = breath;
        bandpass(band, 6.0f, [formant](double) { return formant; });
        for (std::size_t i = 0; i < band.size(); ++i) whisper[i] += band[i] * (formant < 1000 ? 0.5f : 0.2f);
    }
    const std::size_t n = frames_of(seconds);
    Mono folded(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(n);
        const double t = static_cast<double>(i) / rate;
        const float breathe = static_cast<float>(0.6 + 0.4 * std::sin(6.283185307 * 2.0 * t));
        folded[i] = (whisper[i + n] * k + whisper[i] * (1 - k)) * breathe;
    }
    mix.add(folded, 0.0, 0.5f, channels == 2 ? -0.2f : 0.0f);
    return finish(mix, 0.6f, 0.35f, 0.3f, true);
}

Sound silence(int channels) {
    Mix mix(channels, 0.1);
    return mix.sound(0.1f);
}

// ---- the table ---------------------------------------------------------------------------

using Maker = std::function<Sound(std::string_view, int)>;

void add(Recipes& recipes, std::string_view name, Maker make) {
    recipes.sound(std::string(name), [make](std::string_view n, int channels) { return make(n, channels); });
}

}  // namespace

void register_effect_sounds(Recipes& recipes) {
    // Interface.
    add(recipes, "button-big-4", [](auto n, int c) { return ui_click(n, c, note_hz("C5"), 0.6); });
    add(recipes, "button-medium-3", [](auto n, int c) { return ui_click(n, c, note_hz("G5"), 0.45); });
    // Also the near-silent loop that holds the music down under a jingle: a whole second.
    add(recipes, "button-small-1b", [](auto n, int c) { return ui_click(n, c, note_hz("E6"), 0.25, 1.0); });
    add(recipes, "button-phero-1", [](auto n, int c) { return arpeggio(n, c, {84, 91}, 0.05, 0.7, false); });
    add(recipes, "mmenu_select2", [](auto n, int c) { return arpeggio(n, c, {72, 76, 79, 84}, 0.04, 0.8, true); });
    add(recipes, "mmenu-small-browse-2b", [](auto, int c) { return blip(c, 900, 1300, 0.08, envelope_seconds); });
    add(recipes, "smenu_browse_up", [](auto, int c) { return blip(c, 700, 1100, 0.1); });
    add(recipes, "smenu_browse_down", [](auto, int c) { return blip(c, 1100, 700, 0.1); });
    add(recipes, "mmenu_browse_up", [](auto, int c) { return blip(c, 800, 1250, 0.1); });
    add(recipes, "mmenu-browseup-voc2", [](auto n, int c) {
        // The browse blip, answered by a short sung "o" on its upper note.
        Mix mix(c, 0.8);
        Mono z = zap(800, 1250, 0.1);
        lowpass(z, 4000);
        mix.add(z, 0.0, 0.45f);
        mix.add(vox(pentatonic(2), 0.45, 1, seed_of(n)), 0.04, 0.5f);
        return finish(mix, 0.5f, 0.3f);
    });
    add(recipes, "puzzle-browse", [](auto, int c) { return blip(c, 600, 900, 0.12); });
    add(recipes, "cursor-bell-C-04-repitch", [](auto, int c) {
        Mix mix(c, 1.4);
        mix.add(bell(note_hz("C6"), 1.2, 1.0f), 0.0, 0.6f);
        return finish(mix, 0.6f, 0.3f);
    });
    add(recipes, "popup-final", [](auto n, int c) { return arpeggio(n, c, {79, 84}, 0.06, 0.6, false); });
    add(recipes, "popup-out2", [](auto n, int c) { return whoosh(n, c, 0.6, 5000, 900, 2.5f, envelope_seconds); });
    add(recipes, "puzzle-pic-grow", [](auto n, int c) { return arpeggio(n, c, {72, 76, 79, 83, 86, 91}, 0.06, 0.6, false); });
    add(recipes, "puzzle-slide", [](auto n, int c) { return whoosh(n, c, 0.55, 700, 3500); });
    add(recipes, "ramp-in", [](auto n, int c) {
        Mix mix(c, 1.4);
        Mono z = zap(200, 900, 1.0);
        lowpass(z, 2500);
        envelope(z, 0.6, 0.3);
        mix.add(z, 0.0, 0.5f);
        Mono air = noise_sweep(1.0, 500, 4000, 2.0f, seed_of(n));
        envelope(air, 0.6, 0.3);
        mix.add(air, 0.0, 0.5f);
        return finish(mix, 0.5f, 0.3f);
    });
    add(recipes, "new-shape", [](auto n, int c) {
        Mix mix(c, 2.4);
        Mono air = noise_sweep(1.2, 400, 5000, 2.0f, seed_of(n));
        envelope(air, 0.8, 0.3);
        mix.add(air, 0.0, 0.6f, -0.3f);
        for (int k = 0; k < 4; ++k) mix.add(bell(midi_hz(72 + 7 * k), 1.2, 0.9f), 1.0 + 0.07 * k, 0.35f, -0.4f + 0.27f * k);
        return finish(mix, 0.8f, 0.4f, 0.35f);
    });
    add(recipes, "level-up-2b-fast", [](auto n, int c) { return arpeggio(n, c, {67, 71, 74, 79, 83, 86, 91}, 0.07, 1.0, true); });
    add(recipes, "unlock-magickal", [](auto n, int c) { return arpeggio(n, c, {72, 79, 84, 88, 91, 96, 100, 103}, 0.09, 1.6, true); });
    add(recipes, "unlock-cheat-gong", [](auto n, int c) {
        Mix mix(c, 4.0);
        mix.add(gong(note_hz("A2"), 3.8, seed_of(n)), 0.0, 0.9f);
        return finish(mix, 0.85f, 0.35f, 0.35f);
    });
    add(recipes, "win-v2", [](auto n, int c) { return fanfare(n, c, 72, 2); });
    add(recipes, "trophy-level-1-rev6", [](auto n, int c) { return fanfare(n, c, 67, 1); });
    add(recipes, "trophy-level-2-rev5", [](auto n, int c) { return fanfare(n, c, 69, 2); });
    add(recipes, "trophy-level-3-rev2", [](auto n, int c) { return fanfare(n, c, 72, 3); });
    add(recipes, "start-level-v2", [](auto n, int c) {
        // A wave begins: the air gathers for three seconds, a hit, then bells ring out over a
        // chord until the music comes back 6.5 s after the start.
        Mix mix(c, 6.5);
        Mono air = noise_sweep(3.0, 200, 6000, 1.5f, seed_of(n));
        envelope(air, 2.6, 0.3);
        mix.add(air, 0.0, 0.6f);
        mix.add(pad({note_hz("D3"), note_hz("A3"), note_hz("D4")}, 3.2, 2.5, 0.6, 2500, seed_of(n)), 0.0, 0.6f);
        mix.add(kick(0.8), 3.0, 0.9f);
        for (int k = 0; k < 3; ++k) mix.add(bell(note_hz("D5") * std::pow(1.5, k), 3.0, 1.0f), 3.0 + 0.05 * k, 0.35f, -0.4f + 0.4f * k);
        mix.add(pad({note_hz("D3"), note_hz("F#3"), note_hz("A3"), note_hz("D4")}, 3.3, 0.05, 1.6, 2200, seed_of(n) + 1), 3.0, 0.45f);
        mix.fade(0.0, 0.6);
        return finish(mix, 0.8f, 0.35f, 0.35f);
    });
    for (const char* name : {"x-sm-to-mm3", "x-puzzlegame-to-pmenu", "limbo-to-game2b", "limbo-to-mmenu", "mandala-to-limbo2"}) {
        add(recipes, name, [](auto n, int c) {
            const bool deep = n.find("limbo") != std::string_view::npos;
            const double seconds = deep ? 4.2 : 3.0;
            Mix mix(c, seconds + 0.8);
            Mono air = noise_sweep(seconds, deep ? 2500.0f : 400.0f, deep ? 150.0f : 4500.0f, 1.6f, seed_of(n));
            envelope(air, seconds * 0.4, seconds * 0.5);
            mix.add(air, 0.0, 0.6f, -0.3f);
            Mono air2 = noise_sweep(seconds, deep ? 2200.0f : 500.0f, deep ? 180.0f : 4000.0f, 1.6f, seed_of(n) + 9);
            envelope(air2, seconds * 0.4, seconds * 0.5);
            mix.add(air2, 0.05, 0.6f, 0.3f);
            const double root = deep ? note_hz("A2") : note_hz("D3");
            mix.add(pad({root, root * 1.5, root * 2.0}, seconds, seconds * 0.4, seconds * 0.5, 1600, seed_of(n)), 0.0, 0.5f);
            return finish(mix, 0.85f, 0.35f, 0.35f);
        });
    }
    add(recipes, "spiroschling-5", [](auto n, int c) {
        Mix mix(c, 3.6);
        for (int k = 0; k < 6; ++k) {
            Mono air = noise_sweep(0.8, 600.0f + 300.0f * k, 3000.0f + 500.0f * k, 3.0f, seed_of(n) + k);
            envelope(air, 0.3, 0.4);
            mix.add(air, 0.4 * k, 0.5f, k % 2 ? 0.7f : -0.7f);
        }
        return finish(mix, 0.7f, 0.35f);
    });
    add(recipes, "limbo-trophy-in", [](auto n, int c) { return arpeggio(n, c, {76, 81, 88}, 0.08, 0.9, false); });
    add(recipes, "limbo-trophy-out", [](auto n, int c) { return arpeggio(n, c, {88, 81, 76}, 0.08, 0.9, false); });
    add(recipes, "limbo-trophy-change", [](auto n, int c) { return arpeggio(n, c, {81, 86}, 0.06, 0.8, false); });
    add(recipes, "mandala-bada-boom-2", [](auto n, int c) {
        Mix mix(c, 3.2);
        mix.add(kick(1.2), 0.0, 1.0f);
        Mono burst = noise_sweep(1.2, 1500, 100, 0.9f, seed_of(n));
        decay(burst, 1.0);
        mix.add(burst, 0.0, 0.7f);
        mix.add(gong(note_hz("D2"), 3.0, seed_of(n) + 1), 0.0, 0.5f);
        return finish(mix, 0.85f, 0.4f, 0.35f);
    });
    // Played with a falling envelope over most of its second: a struck, shimmering C4.
    add(recipes, "mandala-browse-c4-lp_alt", [](auto, int c) { return spin_loop(c, note_hz("C4"), envelope_seconds, 4.0); });
    add(recipes, "mandala-enter-souls-2", [](auto n, int c) { return choir(n, c, {57, 64, 69, 72, 76}, 3.5, 0); });
    add(recipes, "marble-lock-angels", [](auto n, int c) { return choir(n, c, {72, 76, 79}, 1.3, 1); });
    // The map's symbol notes. The map plays them rising over 0.9 s under an envelope that
    // has mostly fallen by then, so only what a note holds through its first half second is
    // heard: each is a held tone, where a struck bell that dies away at once lost up to 9 dB
    // more. No reverb: its tail would only lower the held part under the normalised peak.
    for (const char* name : {"mandaletter-c4", "mandaletter-f3", "mandaletter-f4"}) {
        add(recipes, name, [](auto n, int c) {
            std::string note(n.substr(n.rfind('-') + 1));
            note[0] = static_cast<char>(std::toupper(note[0]));
            Mix mix(c, envelope_seconds);
            mix.add(held_letter(note_hz(note)), 0.0, 0.8f);
            return finish(mix, 0.7f, 0.0f);
        });
    }
    add(recipes, "mandaletter-f3f4", [](auto, int c) {
        Mix mix(c, envelope_seconds);
        mix.add(held_letter(note_hz("F3")), 0.0, 0.6f);
        mix.add(held_letter(note_hz("F4")), 0.15, 0.5f);
        return finish(mix, 0.7f, 0.0f);
    });
    for (int i = 1; i <= 3; ++i) {
        add(recipes, "medalwind-" + std::to_string(i), [i](auto n, int c) { return whoosh(n, c, 0.9 + 0.2 * i, 500.0f * i, 4000.0f + 1000.0f * i); });
    }
    add(recipes, "wind-ring2", [](auto n, int c) {
        // A gust that circles once, its band rising and falling, and a bell rung as it passes.
        const double seconds = 1.4;
        Mix mix(c, 2.0);
        Rng rng(seed_of(n));
        Mono gust(frames_of(seconds));
        for (float& v : gust) v = rng.real() * 2 - 1;
        bandpass(gust, 2.2f, [seconds](double t) { return static_cast<float>(600.0 + 2600.0 * std::sin(3.14159265 * t / seconds)); });
        gain(gust, 2.5f);
        envelope(gust, seconds * 0.4, seconds * 0.5);
        mix.add(gust, 0.0, 0.8f);
        mix.add(bell(note_hz("A5"), 1.3, 0.8f), 0.55, 0.35f);
        mix.add(bell(note_hz("E6"), 1.0, 0.8f), 0.62, 0.2f);
        return finish(mix, 0.7f, 0.35f);
    });
    {
        // The medal voices: a sung phrase that climbs through its chord, one voice more for
        // each medal, held and released within the time the game keeps the music down for it.
        struct Phrase {
            const char* name;
            std::vector<int> notes;
            double seconds;
        };
        const Phrase phrases[] = {
            {"medal-diva-final-1-1", {69, 72, 76}, 3.8},           {"medal-diva-final-1-2", {71, 74, 79}, 3.8},
            {"medal-diva-final-1-3", {72, 76, 81}, 3.8},           {"medal-diva-final-2B", {67, 71, 74, 79}, 5.3},
            {"medal-diva-final-3B", {69, 72, 76, 81, 84}, 7.2},    {"medal-diva-final-4", {72, 76, 79, 84, 88, 91}, 9.6},
            {"medal-diva-final-5", {74, 77, 81, 86, 89, 93, 98}, 11.6},
            {"medal-diva-final-6", {76, 79, 83, 88, 91, 95, 100, 103}, 16.4}};
        for (const auto& phrase : phrases) {
            add(recipes, phrase.name, [notes = phrase.notes, seconds = phrase.seconds](auto n, int c) { return medal_voices(n, c, notes, seconds); });
        }
    }
    add(recipes, "velmirant_splashscreen-f3b", [](auto n, int c) {
        Mix mix(c, 6.5);
        mix.add(pad({note_hz("F2"), note_hz("C3"), note_hz("F3"), note_hz("A3")}, 5.5, 2.5, 2.0, 2200, seed_of(n)), 0.0, 0.7f);
        const int notes[] = {77, 84, 89, 93};
        for (int k = 0; k < 4; ++k) mix.add(bell(midi_hz(notes[k]), 2.5, 1.0f), 2.2 + 0.18 * k, 0.35f, -0.45f + 0.3f * k);
        return finish(mix, 0.9f, 0.4f, 0.4f);
    });
    add(recipes, "warning-energy-yellow-4", [](auto, int c) { return alert(c, 880, 2, 0.18); });
    add(recipes, "warning-energy-orange-4", [](auto, int c) { return alert(c, 740, 3, 0.15); });
    add(recipes, "warning-energy-red-4", [](auto, int c) { return alert(c, 587, 4, 0.12); });
    add(recipes, "warning-time-4-yellow", [](auto, int c) { return alert(c, 1175, 1, 0.3); });
    add(recipes, "warning-time-4-yellow-orange", [](auto, int c) { return alert(c, 1047, 2, 0.22); });
    add(recipes, "warning-time-4-orange", [](auto, int c) { return alert(c, 932, 2, 0.16); });
    add(recipes, "counter-lp-stereo", [](auto n, int c) {
        Mix mix(c, 1.0, true);
        // Ticks between the sixteenths' edges, so that the loop joins in a gap between two.
        for (int k = 0; k < 16; ++k) mix.add(glass_click(pentatonic(k % 5) * 2, 0.08, seed_of(n) + k), (k + 0.5) / 16.0, 0.5f, k % 2 ? 0.4f : -0.4f);
        return finish(mix, 0.0f, 0.0f, 0.3f, true);
    });
    for (const char* note : {"Ab1", "Bb0", "Bb1", "C1", "C2", "Eb1", "Eb2", "F0", "F1", "F2", "G1"}) {
        add(recipes, std::string("explorevox2-") + note, [](auto n, int c) {
            // Sung three octaves above the note named, where a voice can carry it.
            const double hz = note_hz(trailing_note(n)) * 8.0;
            Mix mix(c, 2.6);
            mix.add(vox(hz, 2.2, 0, seed_of(n)), 0.0, 0.6f);
            return finish(mix, 0.85f, 0.4f);
        });
    }
    add(recipes, "letter-music-2", [](auto n, int c) {
        Mix mix(c, 8.0);
        mix.add(pad({note_hz("D3"), note_hz("A3"), note_hz("F4")}, 8.0, 1.0, 2.0, 1800, seed_of(n)), 0.0, 0.6f);
        const int pattern[] = {62, 69, 74, 77, 74, 69};
        for (int k = 0; k < 24; ++k) mix.add(pluck(midi_hz(pattern[k % 6]), 0.8, seed_of(n) + k), 0.3 * k, 0.35f, k % 2 ? 0.3f : -0.3f);
        mix.fade(0.05, 1.5);
        return finish(mix, 0.8f, 0.35f, 0.35f);
    });
    for (int i = 1; i <= 6; ++i) {
        add(recipes, "letter-witch-" + std::to_string(i), [i](auto n, int c) { return letter_witch(n, c, pentatonic(i - 3)); });
    }
    add(recipes, "jcube-lo-lp", [](auto, int c) { return spin_loop(c, 55.0, 2.0, 2.0); });
    add(recipes, "jcube-med-lp", [](auto, int c) { return spin_loop(c, 110.0, 2.0, 3.0); });
    add(recipes, "jcube-hi-lp", [](auto, int c) { return spin_loop(c, 220.0, 2.0, 5.0); });
    add(recipes, "null", [](auto, int c) { return silence(c); });

    // Marbles.
    for (int i = 1; i <= 4; ++i) {
        add(recipes, "icemerge-lp-" + std::to_string(i), [i](auto n, int c) { return crackle_loop(n, c, 2.0, 20.0f + 8.0f * i, 5000.0f + 600.0f * i); });
        add(recipes, "cometmerge-" + std::to_string(i), [i](auto n, int c) { return explosion(n, c, 0.8f + 0.1f * i); });
    }
    for (int k = 1; k <= 10; ++k) {
        add(recipes, "e-trvl-new-" + std::to_string(k), [k](auto n, int c) { return travel(n, c, pentatonic(k - 6), 1.2, false); });
    }
    add(recipes, "e-travel-ice2", [](auto n, int c) { return travel(n, c, note_hz("E5"), 1.4, true); });
    add(recipes, "launch-marble", [](auto n, int c) {
        Mix mix(c, 0.8);
        Mono thump = kick(0.3);
        mix.add(thump, 0.0, 0.6f);
        Mono air = noise_sweep(0.5, 800, 3000, 2.0f, seed_of(n));
        envelope(air, 0.05, 0.35);
        mix.add(air, 0.02, 0.5f);
        return finish(mix, 0.3f, 0.2f);
    });
    add(recipes, "launcher-x", [](auto n, int c) {
        Mix mix(c, 0.6);
        mix.add(glass_click(1800, 0.12, seed_of(n)), 0.0, 0.5f);
        Mono z = zap(400, 1600, 0.3);
        lowpass(z, 3000);
        mix.add(z, 0.02, 0.35f);
        return finish(mix, 0.3f, 0.2f);
    });
    for (int level = 1; level <= 3; ++level) {
        add(recipes, "e_ignite_lvl_" + std::to_string(level) + "b", [level](auto n, int c) {
            Mix mix(c, 1.4);
            Mono flare = noise_sweep(0.9, 300.0f, 2500.0f + 800.0f * level, 1.2f, seed_of(n));
            envelope(flare, 0.05, 0.6);
            mix.add(flare, 0.0, 0.8f);
            mix.add(crackle(1.0, 40.0f * level, 1800.0f, seed_of(n) + 1), 0.05, 0.4f);
            return finish(mix, 0.4f, 0.25f);
        });
    }
    add(recipes, "e_burn_fire_1", [](auto n, int c) { return fire_loop(n, c, 3.0, false); });
    add(recipes, "e_burn_fire_2B", [](auto n, int c) { return fire_loop(n, c, 2.6, false); });
    add(recipes, "e_burn_fire_1_steam", [](auto n, int c) { return fire_loop(n, c, 3.0, true); });
    add(recipes, "e_burn_fire_2_steam", [](auto n, int c) { return fire_loop(n, c, 2.6, true); });
    add(recipes, "marble-comet-lp", [](auto n, int c) { return fire_loop(n, c, 2.0, false); });
    // Acid eats rather than roars: a thin roar under a fizz of fine crackles and a high hiss.
    add(recipes, "e-burn-acid-2", [](auto n, int c) {
        return burn_loop(n, c, 2.4, {.roar_hz = 900.0f, .roar = 0.3f, .crackles = 160.0f, .crackle_hz = 5500.0f, .crackle = 0.45f,
                                     .hiss_hz = 8500.0f, .hiss_q = 2.0f, .hiss = 0.5f});
    });
    // Steam is mostly hiss, with a low roar and a few pops left under it.
    add(recipes, "e_burn_steam", [](auto n, int c) {
        return burn_loop(n, c, 2.8, {.roar_hz = 300.0f, .roar = 0.35f, .crackles = 14.0f, .crackle_hz = 3000.0f, .crackle = 0.35f,
                                     .hiss_hz = 5000.0f, .hiss_q = 0.9f, .hiss = 0.8f});
    });
    add(recipes, "marble-comet-launchb", [](auto n, int c) {
        // A comet leaves: an ignition flare rising into a rush, trailing crackles.
        Mix mix(c, 1.6);
        Mono flare = noise_sweep(1.1, 300, 5000, 1.4f, seed_of(n));
        envelope(flare, 0.04, 0.7);
        mix.add(flare, 0.0, 0.7f);
        Mono z = zap(180, 900, 0.8);
        lowpass(z, 2200);
        envelope(z, 0.02, 0.5);
        mix.add(z, 0.0, 0.35f);
        mix.add(crackle(1.1, 70.0f, 2400.0f, seed_of(n) + 1), 0.05, 0.35f);
        return finish(mix, 0.45f, 0.25f);
    });
    add(recipes, "marble-jet-2", [](auto n, int c) {
        // A jet of flame: a hard onset of roaring noise that darkens as it fades, over a rumble.
        Mix mix(c, 1.1);
        Mono blast = noise_sweep(0.9, 1800, 500, 1.0f, seed_of(n));
        envelope(blast, 0.015, 0.6);
        mix.add(blast, 0.0, 0.8f);
        Mono rumble = zap(90, 55, 0.8);
        lowpass(rumble, 400);
        decay(rumble, 0.7);
        mix.add(rumble, 0.0, 0.5f);
        mix.add(crackle(0.6, 50.0f, 2200.0f, seed_of(n) + 1), 0.02, 0.3f);
        return finish(mix, 0.35f, 0.2f);
    });
    add(recipes, "marble-cube-land8b", [](auto n, int c) {
        Mix mix(c, 0.4);
        Mono t = glass_click(260, 0.25, seed_of(n));
        lowpass(t, 1500);
        mix.add(t, 0.0, 0.9f);
        return finish(mix, 0.2f, 0.1f);
    });
    for (int k = 1; k <= 9; ++k) {
        add(recipes, "m-contact4-" + std::to_string(k), [k](auto n, int c) {
            Mix mix(c, 0.2);
            mix.add(glass_click(1400.0 + 260.0 * k, 0.16, seed_of(n)), 0.0, 1.0f);
            return finish(mix, 0.0f, 0.0f);
        });
    }
    for (const char* note : {"Bb2", "Bb3", "Bb4", "C3", "C4", "C5", "Eb3", "Eb4", "F2", "F3", "F4", "F5"}) {
        // A falling marble's note; its gain curve is read over its one second.
        add(recipes, std::string("marblefall-") + note, [](auto n, int c) {
            Mix mix(c, envelope_seconds);
            mix.add(chime(note_hz(trailing_note(n)), 1.2), 0.0, 0.7f);
            return finish(mix, 0.5f, 0.25f);
        });
    }
    const std::pair<const char*, float> takeoffs[] = {{"mout2-l1", 0.3f}, {"mout2-l1-r2", 0.4f}, {"mout2-l2", 0.6f},
                                                      {"mout2-l3", 0.8f}, {"mout2-l4", 1.0f},    {"mout2-l5", 1.2f}};
    for (const auto& [name, strength] : takeoffs) {
        add(recipes, name, [strength = strength](auto n, int c) {
            return whoosh(n, c, 0.35 + 0.45 * strength, 400.0f + 600.0f * strength, 2000.0f + 4000.0f * strength, 2.0f);
        });
    }
    add(recipes, "marble-dissolve-2", [](auto n, int c) {
        Mix mix(c, 0.8);
        for (int k = 0; k < 6; ++k) mix.add(glass_click(900.0 + 300.0 * ((k * 7) % 5), 0.12, seed_of(n) + k), 0.05 * k, 0.35f);
        Mono air = noise_sweep(0.5, 3000, 800, 2.0f, seed_of(n));
        envelope(air, 0.02, 0.4);
        mix.add(air, 0.0, 0.4f);
        return finish(mix, 0.4f, 0.25f);
    });
    add(recipes, "marbles-dissolve-launcher", [](auto n, int c) {
        Mix mix(c, 1.0);
        Mono z = zap(1200, 300, 0.7);
        lowpass(z, 2500);
        mix.add(z, 0.0, 0.4f);
        Mono air = noise_sweep(0.7, 4000, 600, 2.0f, seed_of(n));
        envelope(air, 0.05, 0.5);
        mix.add(air, 0.0, 0.5f);
        return finish(mix, 0.4f, 0.25f);
    });
    add(recipes, "marbles-prelaunch-spark", [](auto n, int c) {
        Mix mix(c, 0.9);
        mix.add(crackle(0.7, 120.0f, 4500.0f, seed_of(n)), 0.0, 0.6f);
        Mono z = zap(600, 1800, 0.7);
        lowpass(z, 3000);
        envelope(z, 0.4, 0.2);
        mix.add(z, 0.0, 0.3f);
        return finish(mix, 0.3f, 0.2f);
    });
    for (int k = 1; k <= 3; ++k) {
        add(recipes, "marble-ice-pick-" + std::to_string(k), [k](auto n, int c) {
            Mix mix(c, 0.45);
            mix.add(glass_click(3000.0 + 500.0 * k, 0.2, seed_of(n)), 0.0, 0.7f);
            mix.add(crackle(0.3, 60.0f, 6000.0f, seed_of(n) + 1), 0.01, 0.4f);
            return finish(mix, 0.4f, 0.2f);
        });
    }
    add(recipes, "marble-freezeb", [](auto n, int c) {
        // A marble freezes: cracks run over it in quick glassy clicks, frost hisses upward and
        // settles on a high chime.
        Mix mix(c, 1.3);
        for (int k = 0; k < 8; ++k) {
            mix.add(glass_click(2400.0 + 350.0 * ((k * 5) % 7), 0.18, seed_of(n) + k), 0.025 * k, 0.45f - 0.03f * k);
        }
        Mono frost = noise_sweep(0.7, 2500, 8000, 2.5f, seed_of(n) + 20);
        envelope(frost, 0.05, 0.5);
        mix.add(frost, 0.0, 0.35f);
        mix.add(chime(note_hz("B6"), 0.9), 0.18, 0.3f);
        return finish(mix, 0.6f, 0.3f);
    });
    add(recipes, "marble-freeze-lpb", [](auto n, int c) {
        // Held while a marble stays frozen: sparse ice crackles and a cold hiss over a ringing.
        const double seconds = 2.0;
        Mix mix(c, seconds, true);
        mix.add(loop_crackle(seconds, 14.0f, 6500.0f, seed_of(n)), 0.0, 0.7f);
        mix.add(fold(noise_sweep(seconds + 0.3, 7500.0f, 7500.0f, 3.0f, seed_of(n) + 1), seconds), 0.0, 0.12f);
        mix.add(ringing(seconds, {note_hz("E6"), note_hz("B6")}, 1.5), 0.0, 0.25f);
        return finish(mix, 0.5f, 0.25f, 0.3f, true);
    });
    add(recipes, "ice-wind-st2-lp", [](auto n, int c) {
        // An icy wind: high bands of noise that wander and gust in whole cycles of the loop,
        // over a faint ringing.
        const double seconds = 4.0;
        Mix mix(c, seconds, true);
        Mono wind = wandering_noise(seconds, 2.0f, [](double t) {
            return static_cast<float>(2400.0 + 1000.0 * std::sin(6.283185307 * 0.5 * t) + 500.0 * std::sin(6.283185307 * 0.75 * t + 1.0));
        }, seed_of(n));
        for (std::size_t i = 0; i < wind.size(); ++i) wind[i] *= static_cast<float>(0.7 + 0.3 * std::sin(6.283185307 * 0.5 * (static_cast<double>(i) / rate)));
        mix.add(wind, 0.0, 0.6f);
        mix.add(wandering_noise(seconds, 4.0f, [](double t) { return static_cast<float>(5200.0 + 1400.0 * std::sin(6.283185307 * 0.25 * t + 2.0)); },
                                seed_of(n) + 1),
                0.0, 0.3f);
        mix.add(ringing(seconds, {note_hz("E6"), note_hz("A6")}, 0.5), 0.0, 0.12f);
        return finish(mix, 0.8f, 0.35f, 0.3f, true);
    });
    add(recipes, "spark-loop-3-lp", [](auto, int c) { return buzz_loop(c, 1.0); });
    add(recipes, "spark-pretrig-2", [](auto n, int c) {
        Mix mix(c, 0.6);
        mix.add(crackle(0.4, 150.0f, 5000.0f, seed_of(n)), 0.0, 0.6f);
        Mono z = zap(2000, 500, 0.25);
        mix.add(z, 0.0, 0.35f);
        return finish(mix, 0.3f, 0.15f);
    });
}

}  // namespace korvel::gen
