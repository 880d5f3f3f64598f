#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/DateTime.h"
#include "core/LatLng.h"
#include "core/SnapshotCorrections.h"

class ViewPoint;

/// The JSON sidecar kept beside every photo ("<photo file name>.json"): where
/// and when the photo was taken, how the camera pointed, the visibility
/// settings and hidden peaks, and the user's alignment corrections.
///
/// The file is compact JSON with the keys of every object in ascending byte
/// order and floats widened to double, so its bytes are those of Python's
/// json.dumps(sort_keys=True, separators=(',', ':')) of the same object.
class SnapshotMetadata {
public:
    /// View direction and optics of the photo, all in degrees but the zoom.
    class Camera {
    public:
        Camera() = default;
        Camera(float azimuth, float altitude, float fieldOfView, float zoom, float horizonRotation)
            : azimuth_(azimuth), altitude_(altitude), fieldOfView_(fieldOfView), zoom_(zoom),
              horizonRotation_(horizonRotation) {}

        float azimuth() const { return azimuth_; }
        float altitude() const { return altitude_; }
        float fieldOfView() const { return fieldOfView_; }
        float zoom() const { return zoom_; }
        float horizonRotation() const { return horizonRotation_; }
        /// The photo came without a heading: no direction, roll or zoom.
        bool isNeutral() const;

        nlohmann::json toJson() const;
        /// A value that is not an object gives the defaults.
        static Camera fromJson(const nlohmann::json& value);
        std::string debugText() const;

    private:
        float azimuth_ = 0.0f;
        float altitude_ = 0.0f;
        float fieldOfView_ = 45.0f;
        float zoom_ = 1.0f;
        float horizonRotation_ = 0.0f;
    };

    /// The visibility settings in force for the photo and the ids of the
    /// points of interest the user hid on it.
    class Visibility {
    public:
        static constexpr std::int32_t kDefaultRange = 312474;

        Visibility() = default;
        Visibility(std::int32_t range, std::int32_t minimalElevation)
            : range_(range), minimalElevation_(minimalElevation) {}

        std::int32_t range() const { return range_; }
        void setRange(std::int32_t metres) { range_ = metres; }
        std::int32_t minimalElevation() const { return minimalElevation_; }
        void setMinimalElevation(std::int32_t metres) { minimalElevation_ = metres; }
        const std::vector<std::int32_t>& hiddenPois() const { return hiddenPois_; }
        void clearHiddenPois() { hiddenPois_.clear(); }
        void addHiddenPoi(std::int32_t id) { hiddenPois_.push_back(id); }

        nlohmann::json toJson() const;
        /// A value that is not an object gives the defaults.
        static Visibility fromJson(const nlohmann::json& value);
        std::string debugText() const;

    private:
        std::int32_t range_ = kDefaultRange;
        std::int32_t minimalElevation_ = 0;
        std::vector<std::int32_t> hiddenPois_;
    };

    /// The user's alignment of the panorama over the photo (one record with
    /// the photo renderer's).
    using Corrections = SnapshotCorrections;

    SnapshotMetadata(std::shared_ptr<ViewPoint> viewPoint, const Camera& camera,
                     const Visibility& visibility, std::shared_ptr<DateTime> dateTime);
    SnapshotMetadata(std::shared_ptr<ViewPoint> viewPoint, const Camera& camera,
                     const Visibility& visibility, const Corrections& corrections,
                     std::shared_ptr<DateTime> dateTime);

    /// Never empty (an unreadable "vp" gives an invalid viewpoint).
    std::shared_ptr<ViewPoint> viewPoint() const { return viewPoint_; }
    std::shared_ptr<DateTime> dateTime() const { return dateTime_; }
    void setDateTime(std::shared_ptr<DateTime> dateTime) { dateTime_ = std::move(dateTime); }
    const Camera& camera() const { return camera_; }
    Visibility& visibility() { return visibility_; }
    const Visibility& visibility() const { return visibility_; }
    Corrections& corrections() { return corrections_; }
    const Corrections& corrections() const { return corrections_; }
    void setCorrections(const Corrections& corrections) { corrections_ = corrections; }
    void resetCorrections() { corrections_ = Corrections(); }

    /// The stored viewpoint itself without valid corrections; otherwise a
    /// copy moved to the corrected position and eye height. The stored
    /// viewpoint is never changed.
    std::shared_ptr<ViewPoint> correctedViewPoint() const;

    std::shared_ptr<nlohmann::json> toJson() const;
    /// The file's bytes (`compactSortedJson`): invalid UTF-8 in a name is
    /// replaced by U+FFFD, so a name from outside never makes saving fail.
    std::string toJsonText() const;
    /// Reads "vp" and "camera" (both required), then "datetime",
    /// "visibility" and "corrections"; throws the JSON library's errors for
    /// a missing required member or a member of the wrong type.
    static std::shared_ptr<SnapshotMetadata> fromJson(const nlohmann::json& value);
    /// Parses the text and reads it; throws as `fromJson` and on bad JSON.
    static std::shared_ptr<SnapshotMetadata> fromJsonText(const std::string& text);

    std::string debugText() const;

private:
    std::shared_ptr<ViewPoint> viewPoint_;
    std::shared_ptr<DateTime> dateTime_;
    Camera camera_;
    Visibility visibility_;
    Corrections corrections_;
};

/// The sidecar path of a photo: its full path followed by ".json".
std::string sidecarPathFor(const std::string& imagePath);

/// Reads a sidecar file: empty when it cannot be opened; throws as
/// `SnapshotMetadata::fromJsonText` when its content is unusable.
std::shared_ptr<SnapshotMetadata> readSidecarFile(const std::string& path);

/// Writes the sidecar as a whole file through a temporary file and a
/// rename, so a failed write (full disk, read-only folder) leaves the old
/// sidecar intact. False, logged at error level, when the file could not be
/// written.
bool writeSidecarFile(const SnapshotMetadata& metadata, const std::string& path);

/// Sets the sidecar's capture date and keeps every other member as it is
/// (members this engine does not read included), written the same safe way.
/// False when the file cannot be read as a JSON object or written.
bool addSidecarDate(const std::string& path, const DateTime& date);
