/*
 * Prepares a map tile for the visible-tile search. The constructor derives the footprint and size
 * from the corners, updateDistances measures the footprint from the camera, and isDetailedEnough
 * uses those distances, so they must be updated before it is asked after a camera move.
 */
#include "render/LocalCoordsTile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

enum Corner { kNorthWest = 0, kNorthEast, kSouthWest, kSouthEast };

}  // namespace

LocalCoordsTile::LocalCoordsTile(const std::array<PointF, 4>& corners,
                                 const std::array<PointF, 4>& parentCorners,
                                 const MercatorTile& tile)
    : tile_(tile), corners_(corners), parentCorners_(parentCorners) {
    const PointF& nw = corners[kNorthWest];
    const PointF& ne = corners[kNorthEast];
    const PointF& sw = corners[kSouthWest];
    const PointF& se = corners[kSouthEast];
    const float northSouth = std::fabs((se.first + sw.first) / 2.0f - (ne.first + nw.first) / 2.0f);
    const float eastWest = std::fabs((ne.second + se.second) / 2.0f - (nw.second + sw.second) / 2.0f);
    const float margin = 0.025f * northSouth;
    // Corners are (south, east) but polygon points are (east, south), hence the swap; south-east
    // precedes south-west so that the outline does not cross itself.
    polygon_ = {
        {nw.second, nw.first - margin},
        {ne.second, ne.first - margin},
        {se.second, se.first + margin},
        {sw.second, sw.first + margin},
    };
    size_ = (eastWest + northSouth) / 2.0f;
    // reference_ starts at (1, 1), so this first call differs from it and really computes.
    updateDistances(PointF(0.0f, 0.0f));
}

void LocalCoordsTile::updateDistances(PointF negatedPosition) noexcept {
    if (negatedPosition == reference_) {
        return;
    }
    reference_ = negatedPosition;
    minDistance_ = std::numeric_limits<float>::max();
    maxDistance_ = 0.0f;
    for (const Vec2f& v : polygon_) {
        // Adding the negated position subtracts the camera's position.
        const float dx = v.x + negatedPosition.second;
        const float dy = v.y + negatedPosition.first;
        const float d = std::sqrt(dx * dx + dy * dy);
        minDistance_ = std::min(minDistance_, d);
        maxDistance_ = std::max(maxDistance_, d);
    }
}

bool LocalCoordsTile::isDetailedEnough(float fieldOfView, float screenFactor, double lodScale,
                                       float eyeHeight) const noexcept {
    const double fov = fieldOfView;
    int base = fov <= 0.8726646259971648 ? 18 : 17;  // 50°
    if (fov > 1.3089969389957472) {                   // 75°
        base -= 1;
    }
    // At 60° and 5000 m the limit is 17 - floor(2.5) = 15; from 7000 m on the reduction stays at
    // 3.
    const int maxZoom =
        base - static_cast<int>(std::floor(eyeHeight < 7000.0f ? eyeHeight / 2000.0f : 3.5f));
    if (tile_.z() >= maxZoom) {
        return true;
    }
    if (tile_.z() < 8) {
        return false;
    }
    const double threshold =
        (0.8 * fov + 0.2) *
        (std::min(static_cast<double>(eyeHeight), 10000.0) +
         (static_cast<double>(minDistance_) + maxDistance_) / 2.0) *
        (8.0 / lodScale) / screenFactor;
    // With field of view 1, eye height 1000, distances 2000 and 4000, scale 8 and factor 2, the
    // threshold is 2000.
    return size_ < threshold && size_ < minDistance_;
}

Color LocalCoordsTile::debugColor(bool checkerboard) const noexcept {
    return debugColorOf(tile_, checkerboard);
}

Color LocalCoordsTile::debugColorOf(const MercatorTile& tile, bool checkerboard) noexcept {
    const float s = checkerboard && (tile.x() + tile.y()) % 2 == 0 ? 0.7f : 0.6f;
    // The hue is 0 at zoom 8 and advances by π/3 per level, so it repeats after six levels.
    const Color c =
        Color::fromHue(static_cast<float>(2 * tile.z() - 16) * std::numbers::pi_v<float> / 6.0f);
    const auto lighten = [s](float v) { return std::clamp(1.0f - (1.0f - v) * s, 0.0f, 1.0f); };
    return {lighten(c.r), lighten(c.g), lighten(c.b), c.a};
}
