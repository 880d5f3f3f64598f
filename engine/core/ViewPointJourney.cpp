/*
 * Measures a trip between two world positions and turns it into debug text. The horizontal
 * distance and the height difference give the travel distance, and that alone sets the duration.
 * Nothing is cached, so setting the elevations later can change both figures.
 */
#include "core/ViewPointJourney.h"

#include <cmath>

#include <fmt/format.h>

#include <sstream>

#include "core/UnitTexts.h"

ViewPointJourney::ViewPointJourney(std::shared_ptr<ViewPoint> target, const WorldMeters& from,
                                   const WorldMeters& to, PointF localTarget, int travelMode)
    : target_(std::move(target)),
      from_(from),
      to_(to),
      localTarget_(localTarget),
      travelMode_(travelMode) {}

void ViewPointJourney::setElevations(float start, float destination) noexcept {
    startElevation_ = start;
    destinationElevation_ = destination;
    hasElevations_ = true;
}

namespace {

/// Default stream formatting of a float (six significant digits, shortest form).
std::string streamed(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

/// A world position to the nearest metre, east component first: "x/y".
std::string worldText(const WorldMeters& p) {
    return fmt::format("{}/{}", std::llround(p.x), std::llround(p.y));
}

}  // namespace

float ViewPointJourney::horizontalDistance() const noexcept {
    return static_cast<float>(std::hypot(to_.y - from_.y, to_.x - from_.x));
}

// The sign of the climb is lost in the square, so going up or down counts alike: 300 m of height
// over 400 m of ground gives 500 m.
float ViewPointJourney::travelDistance() const noexcept {
    const float climb = startElevation_ - destinationElevation_;
    const float h = horizontalDistance();
    return std::sqrt(climb * climb + h * h);
}

// A trip of no length still takes 2.4 s, and 69750 m gives (2 + 2) × 1.2 = 4.8 s. The ramp reaches
// 6 exactly at 139500 m, so the time does not jump where the cap sets in.
float ViewPointJourney::duration() const noexcept {
    const float d = travelDistance();
    const float base = d > 139500.0f ? 6.0f : 2.0f + 4.0f * d / 139500.0f;
    return static_cast<float>(static_cast<double>(base) * 1.2);
}

const std::string& ViewPointJourney::travelModeName(int mode) {
    static const std::string kNames[] = {"Walk", "Fly", "Teleport", ""};
    // The names stand in the order of TravelMode; slot 3 is the empty text for values outside it.
    return kNames[mode >= Walk && mode <= Teleport ? mode : 3];
}

std::string ViewPointJourney::toString() const {
    std::string text = "journey: " + travelModeName(travelMode_) + " to " +
                       (target_ ? target_->displayText(CoordinateFormat(1)) : std::string()) +
                       " (travel: " + worldText(from_) + " -> " + worldText(to_) + " (" +
                       localTarget_.toString() + ")";
    // Here the difference is destination minus start, so a climb from 400 to 1000 shows as Δ600m.
    if (hasElevations_)
        text += ", " + streamed(destinationElevation_) + "m, \u0394" +
                streamed(destinationElevation_ - startElevation_) + "m";
    else
        text += ", elev not set";
    const float d = travelDistance();
    text += ", dist: " + formatDistanceFine(static_cast<int>(d)) +
            ", azi:" + streamed(localTarget_.azimuth()) + ", time:" + streamed(duration()) + ")";
    return text;
}
