/*
 * Advances the theme fade once per frame and eases its progress into a blend value.
 */
#include "core/FrameTimers.h"

#include <cmath>
#include <numbers>

bool ThemeFade::step(double seconds) {
    if (state_ == StartRequested) {
        elapsed_ = 0.0f;
        progress_ = 0.0f;
        state_ = Running;
    } else if (state_ == Running) {
        elapsed_ += static_cast<float>(seconds);
    } else {
        return false;
    }
    // The first running frame only starts the clock; later frames advance it.
    if (state_ == Running) {
        if (elapsed_ < delay_) {
            progress_ = 0.0f;
        } else if (elapsed_ > delay_ + duration_) {
            progress_ = 1.0f;
            // The state changes before the observers run, so one that calls start() requests a new
            // fade that stays in force.
            state_ = Finished;
            finished.fire(true);
        } else {
            // A zero duration would divide 0 by 0 when elapsed equals the delay.
            progress_ = duration_ == 0.0f ? 1.0f : (elapsed_ - delay_) / duration_;
        }
    }
    return true;
}

float ThemeFade::value() const {
    // Progress 0.25 gives e of about 0.146, and 0.5 gives exactly half way.
    const float e = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * progress_);
    return from_ * (1.0f - e) + to_ * e;
}
