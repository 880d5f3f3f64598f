/*
 * Moves label opacity over time and rocks amenity icons. Fade requests start a timed animation,
 * animate copies its value into alpha, and a changed alpha sets the dirty flag that asks for a
 * redraw.
 */
#include "ui/labels/UiPOI.h"

#include <cmath>
#include <numbers>

#include "poi/POI.h"
#include "poi/POIMark.h"

UiPOI::UiPOI(std::shared_ptr<POI> poi_, bool active_) : poi(std::move(poi_)), active(active_) {}

void UiPOI::animate(double seconds) {
    if (!fade.step(static_cast<float>(seconds)))
        return;
    const float value = fade.value();
    if (value != alpha) {
        alpha = value;
        dirty = true;
    }
}

void UiPOI::turnTo(float target, float delay) {
    if (!fade.isActive()) {
        fade.start(alpha, target, kFadeSeconds, delay);
        return;
    }
    // Repeated requests for the same target leave the running fade alone, so asking every frame
    // does not restart its delay.
    if (fade.to() == target)
        return;
    // Reversal of a running fade: from where it is now, without the delay.
    fade.start(alpha, target, kFadeSeconds, 0.0f);
}

void UiPOI::fadeIn() { turnTo(1.0f, kFadeInDelay); }

void UiPOI::fadeOut() { turnTo(0.0f, 0.0f); }

void UiPOI::animateAlpha(bool force, float target, float duration, float delay) {
    if (alpha == target && !force)
        return;
    if (duration <= 0.0f) {
        // Without the stop, a fade still running would overwrite alpha at the next animate.
        fade.stop();
        alpha = target;
        dirty = true;
        return;
    }
    fade.start(alpha, target, duration, delay);
}

bool UiPeakLabel::hasActiveMark() const {
    const auto mark = poi ? poi->mark() : nullptr;
    return mark && mark->isActive();
}

void UiPOIAmenity::animate(double seconds) {
    UiPOI::animate(seconds);
    if (wiggle.step(static_cast<float>(seconds)) || wiggle.isActive())
        dirty = true;
}

void UiPOIAmenity::startWiggle(float duration) { wiggle.start(0.0f, 1.0f, duration, 0.0f); }

float UiPOIAmenity::wiggleAngle() const {
    if (!wiggle.isActive())
        return 0.0f;
    const double v = wiggle.value();
    constexpr double pi = std::numbers::pi;
    // The first sine is an envelope that is zero at both ends, the second makes the five swings.
    // At v = 0.45 they give 0.988 and 1, so about 9.9 degrees or 0.172 radians.
    return static_cast<float>(10.0 * std::sin(pi * v) * std::sin(10.0 * pi * v) * 0.017453292);
}
