#pragma once

#include <string>
#include <utility>

#include "core/ObserverList.h"
#include "core/PointF.h"
#include "core/SmallMath.h"

/// Linear blend of two animated values; pairs blend per component.
inline float blendValues(float from, float to, float e) noexcept {
    return from * (1.0f - e) + to * e;
}
inline PointF blendValues(const PointF& from, const PointF& to, float e) noexcept {
    return {blendValues(from.first, to.first, e), blendValues(from.second, to.second, e)};
}

/// One eased animation of a value (a float or a pair), the record that the
/// renderers and widgets move their values with: from and to values, a delay
/// and a duration in seconds, and the state idle → starting → running →
/// finished. The owner ticks it once per frame and, while it is active,
/// applies `value()`; a finished or idle record is not ticked and writes
/// nothing. Eased with e = 0.5 − 0.5·cos(π·progress).
template <typename T>
class TimedAnimation {
public:
    enum State : int { Idle = 0, Starting = 1, Running = 2, Finished = 3 };

    TimedAnimation() = default;
    explicit TimedAnimation(std::string name) : name_(std::move(name)) {}
    TimedAnimation(const TimedAnimation&) = delete;
    TimedAnimation& operator=(const TimedAnimation&) = delete;

    /// Starts a movement from `from` to `to`. A record already starting or
    /// running keeps running: its clock restarts at 0 and its progress
    /// becomes the elapsed time over the new duration (1 for a zero
    /// duration), so the movement goes on from the current value.
    void start(const T& from, const T& to, float duration, float delay = 0.0f) {
        from_ = from;
        to_ = to;
        duration_ = duration;
        delay_ = delay;
        if (isActive()) {
            progress_ = duration == 0.0f ? 1.0f : elapsed_ / duration;
            elapsed_ = 0.0f;
            state_ = Running;
        } else {
            progress_ = 0.0f;
            state_ = Starting;
        }
    }

    /// Cancels the movement: idle, progress 0.
    void stop() noexcept {
        state_ = Idle;
        progress_ = 0.0f;
    }

    /// Advances the clock by `seconds`. Returns false (and changes nothing)
    /// unless the record was starting or running; the caller then applies
    /// `value()`. The starting tick only sets the clock to 0; the tick that
    /// passes delay + duration sets progress 1, finishes and calls the
    /// finished listeners with true.
    bool step(float seconds) {
        if (state_ == Starting) {
            elapsed_ = 0.0f;
            progress_ = 0.0f;
            state_ = Running;
        } else if (state_ == Running) {
            elapsed_ += seconds;
        } else {
            return false;
        }
        if (elapsed_ < delay_) {
            progress_ = 0.0f;
        } else if (elapsed_ > delay_ + duration_) {
            progress_ = 1.0f;
            state_ = Finished;
            finished_.fire(true);
        } else {
            progress_ = duration_ == 0.0f ? 1.0f : (elapsed_ - delay_) / duration_;
        }
        return true;
    }

    /// The eased factor of the current progress.
    float eased() const noexcept { return easeInOutCos(progress_); }
    /// from·(1 − e) + to·e.
    T value() const noexcept { return blendValues(from_, to_, eased()); }

    bool isActive() const noexcept { return state_ == Starting || state_ == Running; }
    State state() const noexcept { return state_; }
    float progress() const noexcept { return progress_; }
    float elapsed() const noexcept { return elapsed_; }
    float duration() const noexcept { return duration_; }
    float delay() const noexcept { return delay_; }
    const T& from() const noexcept { return from_; }
    const T& to() const noexcept { return to_; }
    /// Replaces the end points without touching the clock (a re-centred plane).
    void setEndPoints(const T& from, const T& to) {
        from_ = from;
        to_ = to;
    }
    const std::string& name() const noexcept { return name_; }

    /// Called with true when the movement completes.
    ObserverList<bool>& finished() noexcept { return finished_; }

private:
    T from_{};
    T to_{};
    float elapsed_ = 0.0f;
    float duration_ = 1.0f;
    float delay_ = 0.0f;
    float progress_ = 1.0f;
    ObserverList<bool> finished_;
    std::string name_;
    State state_ = Idle;
};
