#include "core/LocalPlaneTables.h"

#include <cmath>

#include "core/Geodesy.h"

namespace {

/// North component of the ENU offset of the point `east` metres due east of
/// (φ, 0): the amount by which the plane's east axis leaves the parallel.
double curvatureNorth(double originLatitude, double east) noexcept {
    const LatLng origin(originLatitude, 0.0);
    return enuOffset(destinationPoint(origin, east, 90.0), origin).north;
}

/// Linear interpolation between entries i and i+1 with weight f, the products
/// summed in double and rounded once.
float lerp(float a, float b, float f) noexcept {
    return static_cast<float>(static_cast<double>(a) * (1.0f - f) + static_cast<double>(b) * f);
}

}  // namespace

LocalPlaneTables LocalPlaneTables::build(double originLatitude) {
    LocalPlaneTables tables;
    tables.originLatitude = originLatitude;
    for (int k = 0; k < kScaleEntries; ++k) {
        // North-south offsets are world metres, so the entry latitude uses the
        // same metres per degree (C / 360) as the exact conversions; with any
        // other degree length the two forms drift apart by tens of metres at
        // the far end of the table.
        const double latitude =
            originLatitude + (256.0 * (kScaleEntries / 2) - 256.0 * k) * kDegreesPerMeter;
        tables.scale[k] = static_cast<float>(longitudeScale(latitude));
    }
    for (int j = 0; j < kDropEntries; ++j) {
        tables.drop[j] =
            static_cast<int32_t>(std::trunc(curvatureNorth(originLatitude, 256.0 * j)));
    }
    return tables;
}

float LocalPlaneTables::scaleAt(float south) const noexcept {
    const float u = south * (1.0f / 256.0f) + static_cast<float>(kScaleEntries / 2);
    // Clamp to the table instead of interpolating past its ends (NaN too).
    if (!(u > 0.0f)) {
        return scale.front();
    }
    if (!(u < static_cast<float>(kScaleEntries - 1))) {
        return scale.back();
    }
    const int i = static_cast<int>(std::floor(u));
    const float f = u - static_cast<float>(i);
    return lerp(scale[i], scale[i + 1], f);
}

float LocalPlaneTables::dropAt(float east) const noexcept {
    const float v = std::fabs(east * (1.0f / 256.0f));
    if (!(v < static_cast<float>(kDropEntries - 1))) {
        return std::isnan(v) ? 0.0f : static_cast<float>(drop.back());
    }
    const int j = static_cast<int>(v);
    const float g = v - static_cast<float>(j);
    return lerp(static_cast<float>(drop[j]), static_cast<float>(drop[j + 1]), g);
}

WorldMeters tableLocalToProjected(const LocalPlaneTables& tables, PointF offset) noexcept {
    const float s = offset.first;
    const float e = offset.second;
    const double dY = static_cast<double>(s) + tables.dropAt(e);
    // The scale of the point's own latitude, as the inverse takes it.
    const float scale = tables.scaleAt(static_cast<float>(dY));
    const double dX = e / scale;
    return {dY, dX};
}

PointF tableProjectedToLocal(const LocalPlaneTables& tables, const WorldMeters& offset) noexcept {
    const float scale = tables.scaleAt(static_cast<float>(offset.y));
    const float e = static_cast<float>(offset.x * scale);
    const float drop = tables.dropAt(e);
    return {static_cast<float>(offset.y - drop), e};
}

WorldMeters localToProjectedExact(PointF offset, float originLatitude) noexcept {
    const double phi = originLatitude;
    const double e = offset.second;
    // The east axis of the plane leaves the parallel southward by the drop,
    // and the east distance is scaled by the degree length at the latitude
    // the point ends up on. Taking the scale there (not at the undropped
    // south offset) is what makes projectedToLocalExact an exact inverse.
    const double y = offset.first + curvatureNorth(phi, e);
    return {y, e / longitudeScale(phi - y * kDegreesPerMeter)};
}

PointF projectedToLocalExact(const WorldMeters& offset, float originLatitude) noexcept {
    const double phi = originLatitude;
    const double scale = longitudeScale(phi - offset.y * kDegreesPerMeter);
    const double e = offset.x * scale;
    return {static_cast<float>(offset.y - curvatureNorth(phi, e)), static_cast<float>(e)};
}

LatLng localToLatLng(const LatLng& origin, PointF offset) noexcept {
    const WorldMeters d = localToProjectedExact(offset, static_cast<float>(origin.latitude));
    const double y = (180.0 - origin.latitude) * kEarthCircumference / 360.0 + d.y;
    const double x = (origin.longitude + 180.0) * kEarthCircumference / 360.0 + d.x;
    return {180.0 - y * kDegreesPerMeter, x * kDegreesPerMeter - 180.0};
}

LatLng localPointToLatLng(const LatLng& origin, PointF point) noexcept {
    return localToLatLng(origin, PointF(point.second, point.first));
}

std::array<PointF, 4> boundsToLocalCorners(const WorldMeters& originWorld,
                                           const LatLngBounds& bounds,
                                           double originLatitude) noexcept {
    const LatLng corners[4] = {{bounds.north, bounds.west},
                               {bounds.north, bounds.east},
                               {bounds.south, bounds.west},
                               {bounds.south, bounds.east}};
    std::array<PointF, 4> result;
    for (int i = 0; i < 4; ++i) {
        const WorldMeters c = latLngToMeters(corners[i]);
        const double dY = c.y - originWorld.y;
        const double e =
            (c.x - originWorld.x) * longitudeScale(originLatitude - dY * kDegreesPerMeter);
        const double s = dY - curvatureNorth(originLatitude, e);
        result[i] = PointF(static_cast<float>(s), static_cast<float>(e));
    }
    return result;
}
