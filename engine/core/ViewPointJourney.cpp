#include "core/ViewPointJourney.h"

#include <cmath>

#include <fmt/format.h>

#include "core/Geodesy.h"

ViewPointJourney::ViewPointJourney(std::shared_ptr<ViewPoint> target, const WorldMeters& from,
                                   const WorldMeters& to, PointF direction, int travelMode)
    : target_(std::move(target)),
      from_(from),
      to_(to),
      direction_(direction),
      travelMode_(travelMode) {}

void ViewPointJourney::setElevations(float start, float destination) noexcept {
    startElevation_ = start;
    destinationElevation_ = destination;
    hasElevations_ = true;
}

float ViewPointJourney::horizontalDistance() const noexcept {
    return static_cast<float>(distanceMeters(metersToLatLng(from_), metersToLatLng(to_)));
}

float ViewPointJourney::travelDistance() const noexcept {
    const float climb = hasElevations_ ? destinationElevation_ - startElevation_ : 0.0f;
    return std::hypot(climb, horizontalDistance());
}

float ViewPointJourney::duration() const noexcept {
    const float d = travelDistance();
    return (d > 139500.0f ? 6.0f : 2.0f + 4.0f * d / 139500.0f) * 1.2f;
}

std::string ViewPointJourney::toString() const {
    static constexpr const char* kModes[] = {"walk", "fly", "teleport"};
    const char* mode = travelMode_ >= Walk && travelMode_ <= Teleport ? kModes[travelMode_] : "?";
    return fmt::format("{} to {} d={:.0f}m t={:.1f}s", mode, target_ ? target_->debugText() : "-",
                       horizontalDistance(), duration());
}
