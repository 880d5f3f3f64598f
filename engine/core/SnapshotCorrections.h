#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/LatLng.h"

/// The user's alignment of the panorama over a photo, as the photo's sidecar
/// keeps it and the photo renderer reports it: angles in degrees, the eye
/// height in metres. In force only while valid, which read from a file
/// means: with a valid position.
class SnapshotCorrections {
public:
    SnapshotCorrections() = default;
    SnapshotCorrections(float azimuth, float altitude, float fieldOfView, float horizonRotation,
                        float elevationOffset, const LatLng& position)
        : valid_(true), azimuth_(azimuth), altitude_(altitude), fieldOfView_(fieldOfView),
          horizonRotation_(horizonRotation), elevationOffset_(elevationOffset),
          position_(position) {}

    bool isValid() const { return valid_; }
    float azimuth() const { return azimuth_; }
    float altitude() const { return altitude_; }
    /// The horizontal field of view.
    float fieldOfView() const { return fieldOfView_; }
    float horizonRotation() const { return horizonRotation_; }
    float elevationOffset() const { return elevationOffset_; }
    const LatLng& position() const { return position_; }

    nlohmann::json toJson() const;
    /// Not valid unless the value holds a valid "coords" position.
    static SnapshotCorrections fromJson(const nlohmann::json& value);
    std::string debugText() const;

private:
    bool valid_ = false;
    float azimuth_ = 0.0f;
    float altitude_ = 0.0f;
    float fieldOfView_ = 45.0f;
    float horizonRotation_ = 0.0f;
    float elevationOffset_ = 0.0f;
    LatLng position_;
};
