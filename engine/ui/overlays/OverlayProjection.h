#pragma once

#include "core/VectorTypes.h"

/// What the overlays need of a camera: a direction (azimuth from north,
/// clockwise, and altitude above the horizon, radians) as a point in
/// normalised device coordinates (x right, y up, -1..1) with the given depth
/// as its third value. The renderer adapts its per-frame projections (both
/// camera models and their magnified binoculars variants) to this, so the
/// overlays stay free of the terrain renderer.
class OverlayProjection {
public:
    virtual ~OverlayProjection() = default;
    /// False when the direction cannot be seen (behind a perspective camera).
    virtual bool projectDirection(Vec2f angles, Vec3f& output, float depth) const = 0;
};
