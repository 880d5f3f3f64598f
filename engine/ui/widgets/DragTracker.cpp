/*
 * Turns touch coordinates along one axis into per-frame movement, with `update` both handing out
 * the movement and measuring the speed that `end` may turn into a fling.
 */
#include "ui/widgets/DragTracker.h"

#include <cmath>

void DragTracker::begin(float x) noexcept {
    dragging = true;
    last = x;
    velocity = flingVelocity = delta = 0;
}

void DragTracker::move(float x) noexcept {
    if (!dragging)
        return;
    delta = last - x;
    last = x;
}

float DragTracker::end(float x) noexcept {
    if (!dragging)
        return x;
    dragging = false;
    flingTime = 0;
    if (std::fabs(velocity) > 10) {
        flingVelocity = 0.8f * velocity;
        flinging = true;
        return flingVelocity;
    }
    return velocity;
}

float DragTracker::update(double seconds) noexcept {
    if (dragging) {
        const float result = delta;
        // At 1/60 s a delta of 10 from rest gives about 12.5; released then, it flings at about
        // 10.
        velocity = 0.8f * float(delta * 10 / (1 + 325 * seconds)) + 0.2f * velocity;
        delta = 0;
        return result;
    }
    // `begin` zeroes `flingVelocity` but leaves `flinging` set, hence both tests.
    if (flinging && flingVelocity != 0) {
        flingTime += seconds;
        const float r = flingVelocity * float(std::exp(-flingTime * 1000 / 325));
        if (std::fabs(r) > 0.5f) {
            delta = r;
            return r;
        }
        delta = 0;
        flinging = false;
    }
    return 0;
}
