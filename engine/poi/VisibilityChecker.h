#pragma once

#include <cstdint>

#include "astro/AstroManager.h"
#include "core/PointF.h"

class POI;
class RectDataSet;
class RectDemData;

/// Outcome of a line-of-sight or required-height test.
struct VisibilityResult {
    enum Status : int32_t { Visible = 0, Hidden = 1, DataEnds = 2, NotComputed = 3 };

    /// Highest terrain found at the target (refined tests only).
    int16_t visibleElevation = -1000;
    float sampleElevation = 0.0f;
    float sampleDistance = 0.0f;
    /// Where the target was seen, or the blocking sample.
    PointF position{0.0f, 0.0f};
    /// Metres the eye must rise above the ground (0x7fff beyond 20000 m).
    int16_t requiredHeight = 5000;
    /// Foot of the visible slope in front of the target.
    int16_t referenceElevation = 0;
    int32_t status = NotComputed;
};

/// Sight lines over the elevation grids around the viewpoint, finest grid
/// first: a near field in steps of a fortieth of the distance, then along
/// the grid's radial distance table (bicubic, the terrain as it is: a near
/// ridge hides what it hides), then one sample per
/// cell of the
/// finest grid, then cells 512..1022 of each coarser grid. Earth curvature
/// and refraction come from the shared drop table.
///
/// Holds only the pointer to the grids and reads them; grids are read the
/// way the silhouette worker reads them: only after the loader announced
/// them, and the POI manager discards a result whose grids changed under it.
class VisibilityChecker {
public:
    /// Distance at which the near-field table ends and whole cells begin.
    static constexpr float kNearFieldEnd = 3727.7695f;
    /// The sight line's first samples, from the eye's foot out to where the
    /// near-field table's steps are as fine as a fortieth of the distance.
    static constexpr float kFineNearStart = 2.0f;
    static constexpr float kFineNearEnd = 400.0f;

    explicit VisibilityChecker(const RectDataSet* terrain) noexcept : terrain_(terrain) {}
    virtual ~VisibilityChecker() = default;

    /// Whether a terrain sample above the sight line is part of the target
    /// itself; updates `top` (the highest sample near the target so far).
    virtual bool belongsToTarget(float& top, float sampleDistance, float targetDistance,
                                 float sampleElevation) const = 0;

    /// `relativeHeight`: the target above the eye after the curvature drop;
    /// `eyeHeight`: the eye in absolute metres.
    VisibilityResult lineOfSight(PointF observer, PointF target, float relativeHeight,
                                 float eyeHeight, bool refine) const;

    /// Highest of seven samples on the sight line around the target (-1.5 to
    /// 1.5 cells); writes that point to `out`. -1000 when no grid covers it.
    float highestNearTarget(PointF target, PointF direction, PointF& out,
                            float targetDistance) const;

    /// Apparent drop below the eye's horizontal plane at the distance.
    static float drop(float distance) noexcept;

protected:
    const RectDataSet* terrain_;
};

class PlainVisibilityChecker final : public VisibilityChecker {
public:
    using VisibilityChecker::VisibilityChecker;
    bool belongsToTarget(float&, float, float, float) const override { return false; }
};

/// The ground-level and required-height tests of a point of interest.
class POIVisibilityChecker : public VisibilityChecker {
public:
    using VisibilityChecker::VisibilityChecker;

    /// Nearer than this a point is never tested.
    static constexpr int32_t kMinimalDistance = 279;
    static constexpr float kMaxRequiredHeight = 20000.0f;

    /// From the eye at `eyeHeight` (absolute metres). Points of type 3 and
    /// above take the terrain elevation at their position first.
    VisibilityResult groundTest(POI& poi, PointF observer, float eyeHeight) const;
    /// How high the eye must rise above `groundElevation` to see the point.
    VisibilityResult heightTest(const POI& poi, PointF observer, float groundElevation) const;
};

/// Peaks: a rising flank within 1400 m of the summit, less than 15 m below
/// the highest sample so far, belongs to the peak.
class PeakVisibilityChecker final : public POIVisibilityChecker {
public:
    using POIVisibilityChecker::POIVisibilityChecker;
    bool belongsToTarget(float& top, float sampleDistance, float targetDistance,
                         float sampleElevation) const override;
};

/// Volcanoes: within 2500 m and 400 m of the top.
class VolcanoVisibilityChecker final : public POIVisibilityChecker {
public:
    using POIVisibilityChecker::POIVisibilityChecker;
    bool belongsToTarget(float& top, float sampleDistance, float targetDistance,
                         float sampleElevation) const override;
};

/// Sun and moon behind the terrain: the astronomy manager's horizon test.
class AstroVisibilityChecker final : public VisibilityChecker, public HorizonTest {
public:
    static constexpr float kTargetDistance = 312474.56f;

    using VisibilityChecker::VisibilityChecker;
    bool belongsToTarget(float&, float, float, float) const override { return false; }

    /// Direction as azimuth and altitude in radians.
    VisibilityResult isVisible(double azimuth, double altitude, PointF observer,
                               float eyeHeight) const;
    /// True when the terrain hides the direction (status 1).
    bool isHidden(double azimuth, double altitude, const PointF& observer, float height) override;
};
