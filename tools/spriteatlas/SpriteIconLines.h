#pragma once

// What the line-drawn icons share: their size, the widths of their strokes,
// and the figures they are built from beyond the plain geometry.

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "SpriteGeometry.h"
#include "SpriteShapes.h"

namespace iconlines {

constexpr float kIcon = 32;
constexpr float kStroke = 1.8f;  // half-width of an icon's lines
constexpr float kThin = 1.4f;

inline SpriteShape icon(std::string name, std::function<float(float, float)> d) {
    return distanceShape(std::move(name), kIcon, kIcon, std::move(d));
}

inline float line(float x, float y, float ax, float ay, float bx, float by, float w = kStroke) {
    return geometry::segment(x, y, ax, ay, bx, by, w);
}

/// A filled mountain with its summit at (ax, ay) and flanks of slope k.
inline float peak(float x, float y, float ax, float ay, float k) {
    return (ay + k * std::fabs(x - ax) - y) / std::hypot(1.0f, k);
}

}  // namespace iconlines
