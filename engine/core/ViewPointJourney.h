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
                     const WorldMeters& to, PointF localTarget, int travelMode);

    std::shared_ptr<ViewPoint> target() const { return target_; }
    const WorldMeters& fromPosition() const noexcept { return from_; }
    const WorldMeters& toPosition() const noexcept { return to_; }
    /// Where the camera ends on the renderer's local plane, (south, east):
    /// for a walk the start position plus the offset; (0, 0) for a flight
    /// or a teleport, whose plane is re-centred on the target.
    PointF localTarget() const noexcept { return localTarget_; }
    int travelMode() const noexcept { return travelMode_; }

    void setElevations(float start, float destination) noexcept;
    bool hasElevations() const noexcept { return hasElevations_; }
    /// The eye elevation at the start; -1 until set.
    float startElevation() const noexcept { return startElevation_; }
    /// The terrain elevation at the destination; -1 until set.
    float destinationElevation() const noexcept { return destinationElevation_; }

    /// Straight length of the world offset from start to end, metres.
    float horizontalDistance() const noexcept;
    /// Length of (start − destination elevation, horizontal distance),
    /// metres; the elevations are both −1, so count nothing, until set.
    float travelDistance() const noexcept;
    /// Flight time in seconds: 1.2 × (2 + 4·d / 139500), at most 1.2 × 6,
    /// d being the travel distance.
    float duration() const noexcept;
    /// "Walk", "Fly" or "Teleport"; empty for any other value.
    static const std::string& travelModeName(int mode);

    /// The POI nearest to the target once the POI manager found it; may be empty.
    std::shared_ptr<POI> closestPoi() const { return closestPoi_; }
    void setClosestPoi(std::shared_ptr<POI> poi) { closestPoi_ = std::move(poi); }

    /// The debug text: "journey: <mode> to <target> (travel: <x/y> -> <x/y>
    /// (<local east/south>), <elevation>m, Δ<climb>m, dist: <km>, azi:<rad>,
    /// time:<s>)", with ", elev not set" until the elevations are known.
    std::string toString() const;

private:
    std::shared_ptr<ViewPoint> target_;
    WorldMeters from_;
    WorldMeters to_;
    PointF localTarget_;
    int travelMode_;
    bool hasElevations_ = false;
    float startElevation_ = -1.0f;
    float destinationElevation_ = -1.0f;
    std::shared_ptr<POI> closestPoi_;
};
