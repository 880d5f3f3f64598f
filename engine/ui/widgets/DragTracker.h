#pragma once

/// One-axis drag state with a smoothed per-frame velocity and an
/// exponentially decaying fling after release. The slider and the panorama's
/// panning feed it coordinates along their axis and consume `update` once
/// per frame. A plain value.
struct DragTracker {
    bool dragging = false;
    bool flinging = false;
    float velocity = 0;
    float flingVelocity = 0;
    float last = 0;
    float delta = 0;
    double flingTime = 0;

    void clear() noexcept { dragging = flinging = false; }
    void stopFling() noexcept {
        delta = 0;
        flinging = false;
    }
    void begin(float x) noexcept;
    /// The newest move replaces a movement not yet consumed.
    void move(float x) noexcept;
    /// Ends the drag; a smoothed velocity above 10 continues as a fling of
    /// 0.8 of it. Returns the fling velocity, or the velocity without one.
    float end(float x) noexcept;
    /// The movement of this frame: the drag's delta, the fling's decayed
    /// step (time constant 0.325 s, ending at 0.5 or less), else 0.
    float update(double seconds) noexcept;
};
