/*
 * Builds sounds sample by sample: oscillators, decaying partials and filtered noise make single
 * notes, and a mixer sums those notes into one interleaved buffer. Every instrument returns its
 * own buffer and keeps nothing between calls; its random draws come from a generator made afresh,
 * so adding or reordering a draw changes the sound. The filters work in place and start from
 * silence on each call. In the mixer, notes are added before the reverb, which rewrites the buffer
 * from what it then holds, and normalising belongs after the reverb because the wet signal can
 * raise the peak.
 */
#include "sound_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace korvel::gen::synth {
namespace {

constexpr double two_pi = 6.283185307179586;

// A band-limited saw (PolyBLEP), phase in [0, 1).
inline float saw(double phase, double step) {
    // The plain ramp jumps from 1 to -1 where the phase wraps, which would alias. The correction
    // bends only the samples within one step of the jump: at phase 0 the ramp gives -1 and the
    // correction is -1, so the result is 0, the middle of the jump.
    float v = static_cast<float>(2.0 * phase - 1.0);
    auto blep = [](double t, double dt) {
        if (t < dt) {
            t /= dt;
            return t + t - t * t - 1.0;
        }
        if (t > 1.0 - dt) {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }
        return 0.0;
    };
    return v - static_cast<float>(blep(phase, step));
}

float white(Rng& rng) { return rng.real() * 2.0f - 1.0f; }

// Adds amp * e^(-rate_per_second * t) * sin(2 pi hz t) to x, with a rotating phasor: two
// multiply-adds a sample instead of a sine and an exponential.
void add_partial(Mono& x, double hz, double amp, double decay_per_second) {
    // Multiplying (re, im) by c + i s turns the phasor by one sample's angle and shrinks it by one
    // sample's decay. It starts with im at 0, so a partial always begins at zero.
    const double w = two_pi * hz / rate, shrink = std::exp(-decay_per_second / rate);
    const double c = std::cos(w) * shrink, s = std::sin(w) * shrink;
    double re = amp, im = 0.0;  // amp * e^{i phase}; sin is the imaginary part
    for (float& v : x) {
        v += static_cast<float>(im);
        const double next_re = re * c - im * s;
        im = re * s + im * c;
        re = next_re;
        if (std::abs(re) + std::abs(im) < 1e-7) break;  // silent from here on
    }
}

// A click-free start: the first `seconds` rise linearly.
void soft_start(Mono& x, double seconds) {
    // With an empty buffer or a zero time n is 0, and the loop never divides by it.
    const std::size_t n = std::min(x.size(), frames_of(seconds));
    for (std::size_t i = 0; i < n; ++i) x[i] *= static_cast<float>(i) / static_cast<float>(n);
}

}  // namespace

double midi_hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

double note_hz(std::string_view name) {
    // Semitones above C, because the octave number changes at C and not at A. "Bb3" gives 11 - 1 =
    // 10, then 12 * (3 + 1) + 10 = 58, about 233.1 Hz. A missing octave counts as 4, and a name
    // that does not start with A to G gives 440 Hz.
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') return 440.0;
    int semitone = steps[name[0] - 'A'];
    std::size_t i = 1;
    if (i < name.size() && name[i] == 'b') --semitone, ++i;
    if (i < name.size() && name[i] == '#') ++semitone, ++i;
    const int octave = i < name.size() ? name[i] - '0' : 4;
    return midi_hz(12.0 * (octave + 1) + semitone);
}

std::string_view trailing_note(std::string_view name) {
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos) return {};
    std::string_view tail = name.substr(dash + 1);
    // Only the length and the first letter decide whether the tail counts as a note. The result is
    // a view into the caller's string and must not outlive it.
    if (tail.size() < 2 || tail.size() > 4 || tail[0] < 'A' || tail[0] > 'G') return {};
    return tail;
}

// ---- instruments ------------------------------------------------------------------------

Mono bell(double hz, double seconds, float brightness) {
    Mono x(frames_of(seconds), 0.0f);
    // Inharmonic partials of a struck bar, each dying faster the higher it is.
    const std::array<std::pair<double, double>, 6> partials{{{1.0, 1.0}, {2.0, 0.45}, {2.76, 0.5}, {5.4, 0.25}, {8.93, 0.12}, {13.3, 0.06}}};
    for (const auto& [ratio, amp] : partials) {
        // Partials near or above half the sample rate would fold back as false tones. The limit is
        // 19845 Hz: a 2000 Hz bell keeps the partial at 8.93 (17860 Hz) and drops the one at 13.3.
        if (hz * ratio > rate * 0.45) continue;
        // Brightness scales the overtones only; the fundamental keeps its level.
        const double a = amp * (ratio > 1.5 ? brightness : 1.0);
        // The decay is relative to the length: the fundamental's rate is 2.3 * 2.5 / seconds, so
        // about 0.3% of it is left at the end whatever the duration.
        add_partial(x, hz * ratio, a * 0.55, (1.2 + ratio * 1.1) / seconds * 2.5);
    }
    soft_start(x, 1.0 / 800.0);
    return x;
}

Mono chime(double hz, double seconds) {
    Mono x(frames_of(seconds), 0.0f);
    // The fundamental still has e^-3, about 5%, of its level at the end; the two upper partials
    // fade three and nearly five times as fast.
    add_partial(x, hz, 0.6, 3.0 / seconds);
    if (hz * 3.0 < rate * 0.45) add_partial(x, hz * 3.0, 0.24, 9.0 / seconds);
    if (hz * 4.2 < rate * 0.45) add_partial(x, hz * 4.2, 0.15, 14.0 / seconds);
    soft_start(x, 0.001);
    return x;
}

Mono pluck(double hz, double seconds, std::uint32_t seed, float damping) {
    Mono x(frames_of(seconds));
    // The delay line holds one period of noise, and going round it repeatedly gives the pitch: 440
    // Hz makes a line of 100 samples. At least two are needed so that a sample has a distinct
    // neighbour to be averaged with.
    const std::size_t period = std::max<std::size_t>(2, static_cast<std::size_t>(rate / hz));
    std::vector<float> line(period);
    Rng rng(seed);
    for (auto& v : line) v = white(rng);
    std::size_t at = 0;
    for (float& out : x) {
        const std::size_t next = (at + 1) % period;
        const float v = line[at];
        // Averaging neighbours takes away high frequencies first, so the noise mellows into a tone
        // as it rings. A damping below 1 also makes every round lose level; above 1 the line could
        // grow.
        line[at] = damping * 0.5f * (line[at] + line[next]);
        out = v;
        at = next;
    }
    lowpass(x, static_cast<float>(hz * 6));
    return x;
}

Mono pad(const std::vector<double>& hz, double seconds, double attack, double release, float cutoff, std::uint32_t seed) {
    Mono x(frames_of(seconds), 0.0f);
    Rng rng(seed);
    for (double f : hz) {
        for (int voice = 0; voice < 3; ++voice) {
            // The three voices sit 0.4% below, on and 0.4% above the note, each with a random
            // offset of up to 0.15%, so they beat slowly against each other.
            const double detune = 1.0 + (voice - 1) * 0.004 + rng.range(-0.0015f, 0.0015f);
            const double step = f * detune / rate;
            double phase = rng.real();
            for (float& v : x) {
                // Dividing by the number of notes keeps a large chord as loud as a small one: all
                // voices together reach about 0.66 before filtering.
                v += saw(phase, step) * 0.22f / static_cast<float>(hz.size());
                phase += step;
                if (phase >= 1.0) phase -= 1.0;
            }
        }
    }
    // Two gentle one-pole filters in a row give a steeper slope than one.
    lowpass(x, cutoff);
    lowpass(x, cutoff * 1.5f);
    envelope(x, attack, release);
    return x;
}

Mono bass(double hz, double seconds) {
    Mono x(frames_of(seconds));
    double phase = 0;
    const double step = hz / rate;
    for (float& v : x) {
        v = static_cast<float>(0.75 * std::sin(two_pi * phase) + 0.3 * saw(phase, step));
        phase += step;
        if (phase >= 1) phase -= 1;
    }
    lowpass(x, static_cast<float>(hz * 5));
    // The release is capped at a share of the note, so a short note is not all fade: 0.1 s gets
    // 0.03 s and not 0.08 s.
    envelope(x, 0.005, std::min(0.08, seconds * 0.3));
    return x;
}

Mono lead(double hz, double seconds, float cutoff) {
    Mono x(frames_of(seconds));
    // The second saw starts a quarter cycle ahead and runs 0.5% sharp, so the pair drifts in and
    // out of phase, about 2.2 times a second at 440 Hz.
    double phase = 0, phase2 = 0.25;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        // The vibrato grows to its full 0.4% over the first third of a second, so the note starts
        // on a steady pitch.
        const double vibrato = 1.0 + 0.004 * std::sin(two_pi * 5.5 * t) * std::min(1.0, t * 3);
        const double step = hz * vibrato / rate;
        x[i] = 0.5f * saw(phase, step) + 0.35f * saw(phase2, step * 1.005);
        phase += step, phase2 += step * 1.005;
        if (phase >= 1) phase -= 1;
        if (phase2 >= 1) phase2 -= 1;
    }
    lowpass(x, cutoff);
    envelope(x, 0.01, std::min(0.12, seconds * 0.4));
    return x;
}

Mono vox(double hz, double seconds, int vowel, std::uint32_t seed) {
    // Formants (Hz) of the vowels, for a voice of middle height.
    static const float formants[4][3] = {{800, 1150, 2900}, {450, 800, 2830}, {325, 700, 2700}, {400, 1700, 2600}};
    // A vowel number out of range takes the nearest valid row.
    const auto& f = formants[std::clamp(vowel, 0, 3)];
    Mono source(frames_of(seconds));
    Rng rng(seed);
    double phase = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const double t = i / rate;
        const double vibrato = 1.0 + 0.006 * std::sin(two_pi * 5.0 * t + 1.0) * std::min(1.0, t * 2);
        const double step = hz * vibrato / rate;
        source[i] = saw(phase, step) + 0.05f * white(rng);
        phase += step;
        if (phase >= 1) phase -= 1;
    }
    Mono out(source.size(), 0.0f);
    for (int k = 0; k < 3; ++k) {
        // The formants are filtered side by side, each from a fresh copy, because the band-pass
        // overwrites its input. Chaining them would leave almost nothing.
        Mono band = source;
        bandpass(band, 9.0f, [&](double) { return f[k]; });
        const float weight = k == 0 ? 1.0f : (k == 1 ? 0.6f : 0.25f);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] += band[i] * weight;
    }
    envelope(out, std::min(0.25, seconds * 0.3), std::min(0.4, seconds * 0.4));
    gain(out, 2.2f);
    return out;
}

Mono kick(double seconds) {
    Mono x(frames_of(seconds));
    double phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        const double hz = 45.0 + 110.0 * std::exp(-t * 28.0);
        // The phase is summed from the momentary frequency, which falls from 155 Hz towards 45 Hz.
        // Putting a changing frequency straight into sin(2 pi hz t) would give the wrong pitch.
        phase += hz / rate;
        x[i] = static_cast<float>(std::sin(two_pi * phase) * std::exp(-t * 7.0) + 0.15 * std::exp(-t * 200.0));
    }
    return x;
}

Mono snare(double seconds, std::uint32_t seed) {
    Mono x(frames_of(seconds));
    Rng rng(seed);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        x[i] = static_cast<float>(0.8 * white(rng) * std::exp(-t * 18.0) + 0.5 * std::sin(two_pi * 190.0 * t) * std::exp(-t * 25.0));
    }
    highpass(x, 400.0f);
    return x;
}

Mono hat(double seconds, std::uint32_t seed) {
    Mono x(frames_of(seconds));
    Rng rng(seed);
    // The decay is scaled to the length, leaving e^-6, about 0.25%, at the end.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = white(rng) * static_cast<float>(std::exp(-(i / rate) * 6.0 / seconds));
    highpass(x, 7000.0f);
    return x;
}

Mono noise_sweep(double seconds, float from_hz, float to_hz, float q, std::uint32_t seed) {
    Mono x(frames_of(seconds));
    Rng rng(seed);
    for (float& v : x) v = white(rng);
    bandpass(x, q, [&](double t) {
        const double s = t / seconds;
        // Geometric interpolation spends equal time on each octave: a sweep from 200 to 3200 Hz
        // passes 800 Hz halfway. Both frequencies must be above zero.
        return static_cast<float>(from_hz * std::pow(to_hz / from_hz, s));
    });
    gain(x, 2.5f);
    return x;
}

Mono zap(double from_hz, double to_hz, double seconds) {
    Mono x(frames_of(seconds));
    double phase = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double s = (i / rate) / seconds;
        const double hz = from_hz * std::pow(to_hz / from_hz, s);
        phase += hz / rate;
        // The phase is not wrapped here, so the saw, which needs it in [0, 1), gets only its
        // fractional part.
        x[i] = static_cast<float>(std::sin(two_pi * phase) * 0.7 + 0.3 * saw(phase - std::floor(phase), hz / rate));
    }
    envelope(x, 0.005, seconds * 0.3);
    return x;
}

Mono crackle(double seconds, float density, float tone_hz, std::uint32_t seed) {
    Mono x(frames_of(seconds), 0.0f);
    Rng rng(seed);
    const auto pops = static_cast<std::size_t>(seconds * density);
    for (std::size_t p = 0; p < pops; ++p) {
        const std::size_t at = static_cast<std::size_t>(rng.real() * x.size());
        // Squaring the draw makes quiet pops more common than loud ones, within 0.2 to 1.
        const float amp = 0.2f + 0.8f * std::pow(rng.real(), 2.0f);
        const double hz = tone_hz * (0.6 + 0.8 * rng.real());
        // 400 samples are about 9 ms, by which time the tone has fallen to roughly 0.03%, so
        // cutting it there is not heard. The second test stops pops that start near the end of the
        // buffer.
        for (std::size_t i = 0; i < 400 && at + i < x.size(); ++i) {
            const double t = i / rate;
            x[at + i] += amp * static_cast<float>(std::sin(two_pi * hz * t) * std::exp(-t * 900.0) + 0.3 * white(rng) * std::exp(-t * 1500.0));
        }
    }
    return x;
}

Mono glass_click(double hz, double seconds, std::uint32_t seed) {
    Mono x(frames_of(seconds), 0.0f);
    // These decay rates are fixed, so a shorter duration cuts the tail off and does not speed up
    // the fade.
    add_partial(x, hz, 0.7, 40.0);
    if (hz * 2.4 < rate * 0.45) add_partial(x, hz * 2.4, 0.35, 70.0);
    if (hz * 4.1 < rate * 0.45) add_partial(x, hz * 4.1, 0.175, 110.0);
    Rng rng(seed);
    // The partials start from zero; this burst starts at full level and supplies the click itself.
    for (std::size_t i = 0; i < std::min<std::size_t>(x.size(), 400); ++i) x[i] += 0.4f * white(rng) * static_cast<float>(std::exp(-(i / rate) * 2500.0));
    return x;
}

Mono gong(double hz, double seconds, std::uint32_t seed) {
    Mono x(frames_of(seconds));
    Rng rng(seed);
    const std::array<double, 7> ratios{1.0, 1.47, 2.09, 2.56, 3.2, 4.15, 5.43};
    std::array<double, 7> beat{};
    for (auto& b : beat) b = rng.range(0.3f, 1.5f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        double v = 0;
        for (std::size_t k = 0; k < ratios.size(); ++k) {
            // Higher partials are both quieter and shorter-lived: over the whole length the lowest
            // falls to about 17%, while the highest starts at 1 / 4.6 and dies away almost
            // completely.
            const double amp = std::exp(-t * (0.6 + k * 0.5) / seconds * 3.0) / (1.0 + k * 0.6);
            v += amp * std::sin(two_pi * hz * ratios[k] * t) * (0.8 + 0.2 * std::sin(two_pi * beat[k] * t));
        }
        // The 1/300 s ramp applies to the tones only, so the noise of the strike keeps its sharp
        // front.
        x[i] = static_cast<float>(v * 0.45 * std::min(1.0, t * 300.0) + 0.3 * white(rng) * std::exp(-t * 60.0));
    }
    return x;
}

Mono hum(double hz, double seconds, float roughness) {
    Mono x(frames_of(seconds));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = i / rate;
        // The third tone, at 3.01 times the pitch, is not a whole multiple and so drifts against
        // the other two, while a 1.5 Hz sine makes it swell. Roughness scales this part alone.
        x[i] = static_cast<float>(0.6 * std::sin(two_pi * hz * t) + 0.3 * std::sin(two_pi * hz * 2.0 * t + 0.5) +
                                  roughness * 0.2 * std::sin(two_pi * hz * 3.01 * t) * std::sin(two_pi * 1.5 * t));
    }
    return x;
}

// ---- shaping ----------------------------------------------------------------------------

void lowpass(Mono& x, float cutoff_hz) {
    // The share of the distance to the input that the output covers per sample: 1000 Hz gives
    // about 0.133. The cap keeps the cutoff below half the sample rate.
    const float a = 1.0f - static_cast<float>(std::exp(-two_pi * std::min<double>(cutoff_hz, rate * 0.45) / rate));
    float y = 0;
    for (float& v : x) v = y += a * (v - y);
}

void highpass(Mono& x, float cutoff_hz) {
    const float a = 1.0f - static_cast<float>(std::exp(-two_pi * std::min<double>(cutoff_hz, rate * 0.45) / rate));
    float low = 0;
    // Tracks the slow part of the signal with a one-pole low-pass and subtracts it, leaving the
    // fast part.
    for (float& v : x) {
        low += a * (v - low);
        v -= low;
    }
}

void bandpass(Mono& x, float q, const std::function<float(double)>& centre) {
    float low = 0, band = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Kept in the range where this filter is stable.
        const double hz = std::clamp<double>(centre(i / rate), 20.0, rate * 0.2);
        const float f = static_cast<float>(2.0 * std::sin(3.141592653589793 * hz / rate));
        // The band's own output is fed back as damping, divided by q: a larger q damps less and
        // rings in a narrower band. q must be above zero.
        const float high = x[i] - low - band / q;
        band += f * high;
        low += f * band;
        x[i] = band;
    }
}

void envelope(Mono& x, double attack, double release) {
    const std::size_t a = frames_of(attack), r = frames_of(release);
    // The slope follows the requested time even when the buffer is shorter, so a short note may
    // never reach full level. Where attack and release overlap, their factors multiply. A ramp of
    // zero frames is skipped, so there is no division by zero.
    for (std::size_t i = 0; i < std::min(a, x.size()); ++i) x[i] *= static_cast<float>(i) / static_cast<float>(a);
    for (std::size_t i = 0; i < std::min(r, x.size()); ++i) x[x.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(r);
}

void decay(Mono& x, double seconds) {
    // A fall to 1/1000 of the amplitude is -60 dB, hence ln 1000 spread over the frames. The time
    // must be above zero.
    const double k = std::log(1000.0) / (seconds * rate);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] *= static_cast<float>(std::exp(-k * i));
}

void gain(Mono& x, float g) {
    for (float& v : x) v *= g;
}

// ---- mixing ------------------------------------------------------------------------------

Mix::Mix(int channels, double seconds, bool loop)
    : channels_(channels), frames_(std::max<std::size_t>(1, frames_of(seconds))), loop_(loop),
      data_(frames_ * static_cast<std::size_t>(channels), 0.0f) {}

void Mix::add(const Mono& note, double at, float g, float pan) {
    const auto start = static_cast<std::ptrdiff_t>(std::llround(at * rate));
    // Equal-power panning.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
    // The factor of sqrt 2 makes a centred note keep gain g on both sides (cos 45° * 1.414 = 1); a
    // note hard left gets 1.414 g there and nothing on the right. A mono mix ignores the pan.
    const float left = channels_ == 1 ? g : g * std::cos(angle) * 1.41421356f;
    const float right = g * std::sin(angle) * 1.41421356f;
    for (std::size_t i = 0; i < note.size(); ++i) {
        std::ptrdiff_t f = start + static_cast<std::ptrdiff_t>(i);
        if (loop_) {
            // The remainder keeps the sign of a negative position, so a second step is needed: in
            // a loop of 100 frames, -30 stays -30 and then becomes 70.
            f %= static_cast<std::ptrdiff_t>(frames_);
            if (f < 0) f += static_cast<std::ptrdiff_t>(frames_);
        } else if (f < 0 || f >= static_cast<std::ptrdiff_t>(frames_)) {
            continue;
        }
        const std::size_t at_frame = static_cast<std::size_t>(f) * channels_;
        data_[at_frame] += note[i] * left;
        if (channels_ == 2) data_[at_frame + 1] += note[i] * right;
    }
}

void Mix::reverb(float room, float wet) {
    // Comb lengths (samples) chosen mutually prime; the right channel's are a little longer
    // so that the two sides decorrelate.
    static const int combs[4] = {1557, 1617, 1491, 1422};
    static const int allpasses[2] = {225, 556};
    for (int c = 0; c < channels_; ++c) {
        std::vector<std::vector<float>> comb(4), allpass(2);
        std::array<std::size_t, 4> ci{};
        std::array<std::size_t, 2> ai{};
        std::array<float, 4> damp_state{};
        for (int k = 0; k < 4; ++k) comb[k].assign(static_cast<std::size_t>(combs[k] + c * 23), 0.0f);
        for (int k = 0; k < 2; ++k) allpass[k].assign(static_cast<std::size_t>(allpasses[k] + c * 11), 0.0f);
        // Runs from 0.7 to 0.98. It has to stay below 1, or the combs would never die away.
        const float feedback = 0.7f + 0.28f * std::clamp(room, 0.0f, 1.0f);
        std::vector<float> dry(frames_);
        // The dry signal is copied first because the recording pass overwrites the buffer, and in
        // a loop both passes need the same input.
        for (std::size_t i = 0; i < frames_; ++i) dry[i] = data_[i * channels_ + c];
        auto run = [&](bool record) {
            for (std::size_t i = 0; i < frames_; ++i) {
                const float in = dry[i] * 0.25f;
                float out = 0;
                for (int k = 0; k < 4; ++k) {
                    float& cell = comb[k][ci[k]];
                    // A low-pass inside the feedback path makes the high frequencies of the tail
                    // die sooner than the low ones.
                    damp_state[k] = cell * 0.7f + damp_state[k] * 0.3f;
                    out += cell;
                    cell = in + damp_state[k] * feedback;
                    ci[k] = (ci[k] + 1) % comb[k].size();
                }
                for (int k = 0; k < 2; ++k) {
                    float& cell = allpass[k][ai[k]];
                    const float buffered = cell;
                    cell = out + buffered * 0.5f;
                    out = buffered - out;
                    ai[k] = (ai[k] + 1) % allpass[k].size();
                }
                // The dry signal stays at full level and the wet part is added on top, so the peak
                // can rise.
                if (record) data_[i * channels_ + c] = dry[i] + wet * out;
            }
        };
        // A loop's reverb is primed by one pass over the loop, so the tail it records at the
        // start is the one its end leaves behind.
        if (loop_) run(false);
        // The delay lines and their positions carry over from the priming pass. A mix that does
        // not loop is not lengthened, so its duration must leave room for the tail.
        run(true);
    }
}

void Mix::normalise(float peak) {
    float top = 0;
    for (float v : data_) top = std::max(top, std::abs(v));
    // Silence is left as it is, since dividing by its peak would give a huge or infinite factor.
    if (top <= 1e-9f) return;
    const float k = peak / top;
    for (float& v : data_) v *= k;
}

void Mix::fade(double in, double out) {
    const std::size_t a = frames_of(in), r = frames_of(out);
    for (std::size_t i = 0; i < frames_; ++i) {
        float k = 1.0f;
        if (i < a) k = static_cast<float>(i) / static_cast<float>(a);
        // Where the two fades overlap the smaller factor wins; they do not multiply. The
        // constructor guarantees at least one frame, so the subtraction cannot wrap round.
        if (frames_ - 1 - i < r) k = std::min(k, static_cast<float>(frames_ - 1 - i) / static_cast<float>(r));
        for (int c = 0; c < channels_; ++c) data_[i * channels_ + c] *= k;
    }
}

Sound Mix::sound(float quality) const {
    Sound s;
    s.channels = channels_;
    // The samples are copied, so the mix can still be changed afterwards.
    s.samples = data_;
    s.quality = quality;
    return s;
}

}  // namespace korvel::gen::synth
