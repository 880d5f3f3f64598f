#pragma once

#include <cstdint>

#include "core/ObserverList.h"

/// A one-shot action that fires once its armed delay has passed, counted in
/// frame seconds (the delayed location start after an old GPS viewpoint).
class DelayedAction {
public:
    /// Arms the action: it fires with `argument` at the first step whose
    /// accumulated seconds exceed `delay`.
    void arm(double delay, bool argument) {
        armed_ = true;
        elapsed_ = 0.0;
        delay_ = delay;
        argument_ = argument;
    }

    /// Advances by the frame's seconds; fires the observers once when due.
    void step(double seconds) {
        if (!armed_)
            return;
        elapsed_ += seconds;
        if (elapsed_ > delay_) {
            armed_ = false;
            observers.fire(argument_);
        }
    }

    /// Cancels a pending action without firing it.
    void disarm() noexcept { armed_ = false; }

    bool isArmed() const noexcept { return armed_; }
    double elapsed() const noexcept { return elapsed_; }
    double delay() const noexcept { return delay_; }

    ObserverList<bool> observers;

private:
    bool armed_ = false;
    double elapsed_ = 0.0;
    double delay_ = 0.0;
    bool argument_ = false;
};

/// The light/dark blend after a theme change: a cosine-eased value from
/// `from` to `to` over `duration` seconds after `delay`.
class ThemeFade {
public:
    enum State : std::uint32_t { Idle = 0, StartRequested = 1, Running = 2, Finished = 3 };

    /// Starts a fade towards dark (0 -> 1) or light (1 -> 0). A fade already
    /// under way restarts towards the new end.
    void start(bool dark, float duration = 0.05f, float delay = 0.0f) {
        from_ = dark ? 0.0f : 1.0f;
        to_ = dark ? 1.0f : 0.0f;
        duration_ = duration;
        delay_ = delay;
        if (state_ == StartRequested || state_ == Running) {
            state_ = Running;
            elapsed_ = 0.0f;
        } else {
            state_ = StartRequested;
        }
    }

    /// Advances the fade. Returns true when it produced a new value (states
    /// 1 and 2), which the caller then applies.
    bool step(double seconds);

    /// The eased blend value of the current progress.
    float value() const;

    bool isActive() const noexcept { return state_ == StartRequested || state_ == Running; }
    State state() const noexcept { return state_; }
    float progress() const noexcept { return progress_; }

    /// Fired with true when a fade ends.
    ObserverList<bool> finished;

private:
    float from_ = 0.0f;
    float to_ = 0.0f;
    float elapsed_ = 0.0f;
    float duration_ = 1.0f;
    float delay_ = 0.0f;
    float progress_ = 1.0f;
    State state_ = Idle;
};
