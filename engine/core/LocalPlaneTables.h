#pragma once

#include <array>
#include <cstdint>

#include "core/LatLng.h"
#include "core/PointF.h"
#include "core/WorldMeters.h"

/// Lookup tables of the local metric plane around an origin latitude. They
/// replace per-point ellipsoid trigonometry in the elevation and POI loops by
/// two linear interpolations at 256 m spacing. Offsets on the plane are
/// (south, east) metres; world-metre offsets are (dY, dX).
///
/// Built once per origin and immutable afterwards, so worker threads read
/// them without a lock. Lookups beyond the reach of the tables (about ±320 km)
/// are clamped to the table ends instead of reading past them.
struct LocalPlaneTables {
    /// The scale is looked up at the world-metre south offset, which is the
    /// local one plus the curvature drop (up to about 90 km at ±320 km east
    /// near 85°), so it reaches further than the drop table.
    static constexpr int kScaleEntries = 3500;
    static constexpr int kDropEntries = 1250;
    static constexpr float kSpacing = 256.0f;

    /// Origin latitude φ0 in degrees.
    double originLatitude = 0.0;
    /// longitudeScale at north-south offset 256·k - 448000 m (entry 1750 is the
    /// origin, lower entries lie to the north).
    std::array<float, kScaleEntries> scale{};
    /// North component (whole metres, truncated) of the ENU offset of the point
    /// 256·j m due east of the origin: how far the plane's east axis leaves
    /// the parallel.
    std::array<int32_t, kDropEntries> drop{};

    static LocalPlaneTables build(double originLatitude);

    /// Longitude scale at the north-south offset s (metres south).
    float scaleAt(float south) const noexcept;
    /// Curvature drop at the east-west offset e (metres east).
    float dropAt(float east) const noexcept;
};

/// The local plane and the world metres: a local point (south s, east e)
/// lies at dY = s + drop(e) (the plane's east axis leaves the parallel
/// southward by the curvature drop) and dX = e / scale(dY) (the east distance
/// in degrees of longitude at the latitude of dY, as world metres). Both
/// pairs below are inverses of each other up to float rounding, so terrain,
/// peaks and labels placed through either direction land on each other.

/// Local (south, east) → world-metre offset (dY, dX), through the tables.
WorldMeters tableLocalToProjected(const LocalPlaneTables& tables, PointF offset) noexcept;
/// World-metre offset (dY, dX) → local (south, east), through the tables.
PointF tableProjectedToLocal(const LocalPlaneTables& tables, const WorldMeters& offset) noexcept;

/// The same two conversions computed with the ellipsoid geodesy.
WorldMeters localToProjectedExact(PointF offset, float originLatitude) noexcept;
PointF projectedToLocalExact(const WorldMeters& offset, float originLatitude) noexcept;

/// Origin plus local (south, east) offset.
LatLng localToLatLng(const LatLng& origin, PointF offset) noexcept;
/// Origin plus a point given as (east, south).
LatLng localPointToLatLng(const LatLng& origin, PointF point) noexcept;

/// The corners of the box as local (south, east) offsets around the origin
/// (given in world metres), in the order north-west, north-east, south-west,
/// south-east.
std::array<PointF, 4> boundsToLocalCorners(const WorldMeters& originWorld,
                                           const LatLngBounds& bounds,
                                           double originLatitude) noexcept;
