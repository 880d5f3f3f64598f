#pragma once

#include <array>

#include "app/Common/bridge/BridgeValues.h"
#include "core/PointF.h"

namespace bridge {

/// The engine's point of a shell point: the vertical component first.
inline PointF enginePoint(BridgePoint point) {
    return {static_cast<float>(point.y), static_cast<float>(point.x)};
}

/// The engine's 4 x 4 rotation (16 floats, row after row) of the motion
/// sensor's 3 x 3 matrix: its rows with a 0 appended, then (0, 0, 0, 1).
std::array<float, 16> motionMatrix(const BridgeRotationMatrix& m);

/// The engine's rotation of an AR camera transform (columns c0..c3): rows
/// (-c1.z, -c1.x, c1.y, 0), (c0.z, c0.x, -c0.y, 0), (-c2.z, -c2.x, c2.y, 0),
/// (0, 0, 0, 1); the translation c3 is not used.
std::array<float, 16> arTrackingMatrix(const BridgeTransform& t);

}  // namespace bridge
