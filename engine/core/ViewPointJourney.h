#pragma once

#include <memory>
#include <string>

#include "core/PointF.h"
#include "core/ViewPoint.h"
#include "core/WorldMeters.h"

/// The observer's trip to a viewpoint: the target, the start and end world
/// positions, the destination on the re-centred local plane, how it travels,
/// and the eye elevation at the start and the terrain elevation at the
/// destination once known. The renderer's fly-to reads its distance and
/// duration from it. A plain value held by shared pointer.
class POI;

class ViewPointJourney {
public:
    enum TravelMode : int { Walk = 0, Fly = 1, Teleport = 2 };

    ViewPointJourney(std::shared_ptr<ViewPoint> target, const WorldMeters& from,
                     const WorldMeters& to, PointF direction, int travelMode);

    std::shared_ptr<ViewPoint> target() const { return target_; }
    const WorldMeters& fromPosition() const noexcept { return from_; }
    const WorldMeters& toPosition() const noexcept { return to_; }
    /// The destination on the local plane re-centred on the target, (south, east).
    PointF direction() const noexcept { return direction_; }
    int travelMode() const noexcept { return travelMode_; }

    void setElevations(float start, float destination) noexcept;
    bool hasElevations() const noexcept { return hasElevations_; }
    /// The eye elevation at the start; -1 until set.
    float startElevation() const noexcept { return startElevation_; }
    /// The terrain elevation at the destination; -1 until set.
    float destinationElevation() const noexcept { return destinationElevation_; }

    /// Ground distance between start and end, metres.
    float horizontalDistance() const noexcept;
    /// Length of (elevation difference, ground distance), metres; the
    /// elevation difference counts once both elevations are known.
    float travelDistance() const noexcept;
    /// Flight time in seconds: 1.2 × (2 + 4·d / 139500), at most 1.2 × 6,
    /// d being the travel distance.
    float duration() const noexcept;

    /// The POI nearest to the target once the POI manager found it; may be empty.
    std::shared_ptr<POI> closestPoi() const { return closestPoi_; }
    void setClosestPoi(std::shared_ptr<POI> poi) { closestPoi_ = std::move(poi); }

    /// "walk|fly|teleport to <target> d=<metres>m t=<seconds>s".
    std::string toString() const;

private:
    std::shared_ptr<ViewPoint> target_;
    WorldMeters from_;
    WorldMeters to_;
    PointF direction_;
    int travelMode_;
    bool hasElevations_ = false;
    float startElevation_ = -1.0f;
    float destinationElevation_ = -1.0f;
    std::shared_ptr<POI> closestPoi_;
};
