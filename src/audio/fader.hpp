// Faders shape a source's gain over its life: an optional rise over in_delay, an optional
// time-out, and a fall to 0 over out_delay after the time-out or an abort, after which
// the source ends. A FaderMaker is shared by every source it serves; each source keeps a
// Fader of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/message.hpp"

namespace korvel {

struct AudioFader {
    std::optional<double> in_delay{};   // rise from 0 to 1 over this many seconds
    std::function<double(double)> in_tweak{};   // shapes the rise: ratio in [0, 1] → factor
    std::optional<double> timeout{};    // seconds before the fall starts by itself
    std::optional<double> out_delay{};  // fall to 0 over this many seconds (at once when absent)
    std::function<double(double)> out_tweak{};  // shapes the fall: elapsed ratio → remaining part
};

using FaderMaker = std::shared_ptr<const AudioFader>;

inline FaderMaker make_fader(AudioFader options) { return std::make_shared<const AudioFader>(std::move(options)); }

class Fader {
public:
    explicit Fader(FaderMaker maker);

    // One source update: answers the gain factor in [0, 1]. Sets `ended` once the fall has
    // reached 0 (faded out or aborted).
    double step(const std::vector<AudioMessage>& messages, double dt, bool& ended);

    double factor() const { return factor_; }
    bool is_falling() const { return falling_; }

private:
    FaderMaker maker_;
    double factor_ = 1.0;
    double rise_time_ = 0.0;
    double countdown_ = 0.0;
    bool falling_ = false;
    double fall_from_ = 1.0;
    double fall_time_ = 0.0;
};

}  // namespace korvel
