/*
 * Carries a photo's alignment to and from its sidecar JSON and into a debug text. Writing and
 * reading share the same short keys, so a key changed on one side must change on the other.
 * Reading is lenient about absent numbers but strict about the position, which alone decides
 * whether the result is valid.
 */
#include "core/SnapshotCorrections.h"

#include <nlohmann/json.hpp>

#include "core/SidecarJson.h"

using nlohmann::json;
using sidecar_json::floatOr;
using sidecar_json::floatText;

json SnapshotCorrections::toJson() const {
    return json{{"azi", azimuth_},
                {"alt", altitude_},
                {"fovx", fieldOfView_},
                {"horzrot", horizonRotation_},
                {"elevoff", elevationOffset_},
                {"coords", *position_.toJson(false)}};
}

SnapshotCorrections SnapshotCorrections::fromJson(const json& value) {
    if (!value.is_object())
        return {};
    const float azimuth = floatOr(value, "azi", 0.0f);
    const float altitude = floatOr(value, "alt", 0.0f);
    // The fallback matches the member's initial value, so a sidecar without the key reads like a
    // fresh record.
    const float fieldOfView = floatOr(value, "fovx", 45.0f);
    const float horizonRotation = floatOr(value, "horzrot", 0.0f);
    const float elevationOffset = floatOr(value, "elevoff", 0.0f);
    const auto coords = value.find("coords");
    const LatLng position = coords == value.end() ? LatLng() : LatLng::fromJson(*coords);
    // Without a usable position the angles already read are dropped as well, and the caller gets
    // the default, invalid record.
    if (!position.isValid())
        return {};
    return {azimuth, altitude, fieldOfView, horizonRotation, elevationOffset, position};
}

std::string SnapshotCorrections::debugText() const {
    if (!valid_)
        return {};
    return "azi: " + floatText(azimuth_) + ", alt: " + floatText(altitude_) +
           ", fovx: " + floatText(fieldOfView_) + ", horzrot: " + floatText(horizonRotation_) +
           ", elevoff:  " + floatText(elevationOffset_) + ", coords:  " + position_.toString(1);
}
