#pragma once

// Signed distances of the simple figures the sprites are built from: points
// are in points from the sprite's centre (x right, y down), negative inside.

#include <algorithm>
#include <cmath>
#include <utility>

namespace geometry {

inline float circle(float x, float y, float r) {
    return std::hypot(x, y) - r;
}

/// An outline of half-width `halfWidth` along a circle of radius r.
inline float ring(float x, float y, float r, float halfWidth) {
    return std::fabs(circle(x, y, r)) - halfWidth;
}

inline float box(float x, float y, float hw, float hh) {
    const float dx = std::fabs(x) - hw, dy = std::fabs(y) - hh;
    return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f)) + std::min(std::max(dx, dy), 0.0f);
}

inline float roundedBox(float x, float y, float hw, float hh, float r) {
    return box(x, y, hw - r, hh - r) - r;
}

inline float segment(float x, float y, float ax, float ay, float bx, float by, float halfWidth) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - t * dx, py - t * dy) - halfWidth;
}

/// An axis-aligned ellipse with half-axes a and b (an approximation that is
/// exact on the edge, which is all the masks need).
inline float ellipse(float x, float y, float a, float b) {
    return (std::hypot(x / a, y / b) - 1.0f) * std::min(a, b);
}

/// Part of a ring: the stretch from angle `from` to `to` (radians, measured
/// from +x towards +y, so clockwise on the screen) with round ends.
inline float arc(float x, float y, float r, float from, float to, float halfWidth) {
    float a = std::atan2(y, x);
    while (a < from)
        a += 2 * float(M_PI);
    if (a <= to)
        return ring(x, y, r, halfWidth);
    const float ends = std::min(std::hypot(x - r * std::cos(from), y - r * std::sin(from)),
                                std::hypot(x - r * std::cos(to), y - r * std::sin(to)));
    return ends - halfWidth;
}

/// Equilateral triangle pointing up, circumradius r.
inline float triangle(float x, float y, float r) {
    const float k = std::sqrt(3.0f);
    const float s = r * k / 2;
    y = -y - r / 4;
    x = std::fabs(x) - s;
    y = y + s / k;
    if (x + k * y > 0) {
        const float nx = (x - k * y) / 2, ny = (-k * x - y) / 2;
        x = nx;
        y = ny;
    }
    x -= std::clamp(x, -2 * s, 0.0f);
    return -std::hypot(x, y) * (y < 0 ? -1.0f : 1.0f);
}

inline float star(float x, float y, float r) {
    const float angle = std::atan2(x, -y);
    const float sector = 2.0f * float(M_PI) / 5.0f;
    const float a = std::fmod(angle + 10 * float(M_PI) + sector / 2, sector) - sector / 2;
    const float radius = r * (0.55f + 0.45f * std::cos(a * 2.5f) * std::cos(a * 2.5f));
    return (std::hypot(x, y) - radius) * 0.7f;
}

/// A filled half-plane bounded by the line through (ax, ay) and (bx, by):
/// inside is to the right of the direction a -> b on the screen.
inline float halfPlane(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return ((x - ax) * dy - (y - ay) * dx) / std::hypot(dx, dy);
}

/// A filled triangle with corners a, b, c in clockwise order on the screen
/// (distance exact near the edges).
inline float filledTriangle(float x, float y, float ax, float ay, float bx, float by, float cx,
                            float cy) {
    return std::max({halfPlane(x, y, ax, ay, bx, by), halfPlane(x, y, bx, by, cx, cy),
                     halfPlane(x, y, cx, cy, ax, ay)});
}

}  // namespace geometry
