/*
 * Computes a source's gain factor step by step: a rise towards 1, an optional countdown, then a
 * fall to 0 that sets ended. An abort message or the expired countdown starts the fall, and once
 * falling it never rises again.
 */
#include "audio/fader.hpp"

#include <algorithm>

namespace korvel {

Fader::Fader(FaderMaker maker) : maker_(std::move(maker)) {
    if (!maker_) maker_ = make_fader({});
    if (maker_->in_delay && *maker_->in_delay > 0.0) factor_ = 0.0;
    if (maker_->timeout) countdown_ = *maker_->timeout;
}

double Fader::step(const std::vector<AudioMessage>& messages, double dt, bool& ended) {
    const AudioFader& f = *maker_;
    bool start_fall = false;
    for (AudioMessage m : messages)
        if (m == AudioMessage::abort) start_fall = true;
    if (f.timeout && !falling_) {
        countdown_ -= dt;
        if (countdown_ <= 0.0) start_fall = true;
    }
    if (start_fall && !falling_) {
        falling_ = true;
        // The fall scales the level reached so far, so an abort during the rise makes no jump:
        // from 0.5 with an out_delay of 2 and no out_tweak, one second later gives 0.5 * 0.5 =
        // 0.25.
        fall_from_ = factor_;
        fall_time_ = 0.0;
    } else if (falling_) {
        fall_time_ += dt;
    } else if (factor_ < 1.0) {
        rise_time_ += dt;
        double r = f.in_delay && *f.in_delay > 0.0 ? std::clamp(rise_time_ / *f.in_delay, 0.0, 1.0) : 1.0;
        factor_ = f.in_tweak ? std::clamp(f.in_tweak(r), 0.0, 1.0) : r;
        if (r >= 1.0) factor_ = 1.0;
    }
    if (falling_) {
        double r = f.out_delay && *f.out_delay > 0.0 ? std::clamp(fall_time_ / *f.out_delay, 0.0, 1.0) : 1.0;
        double remaining = f.out_tweak ? std::clamp(f.out_tweak(r), 0.0, 1.0) : 1.0 - r;
        if (r >= 1.0) remaining = 0.0;
        factor_ = fall_from_ * remaining;
        if (factor_ <= 0.0) {
            factor_ = 0.0;
            ended = true;
        }
    }
    return factor_;
}

}  // namespace korvel
