/*
 * Answers overlap questions between outlines with one building block, the crossing test for a
 * point. Containment asks it for the inner vertices, and intersection asks it in both directions
 * before comparing edges pair by pair. Nothing is kept between calls.
 */
#include "render/TilePolygons.h"

#include <cstddef>

bool pointInPolygon(Vec2f point, std::span<const Vec2f> polygon) noexcept {
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one vertex and starts at the last, so the closing edge is tested first. For an
    // empty polygon n - 1 wraps round, but the body never runs.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2f& pi = polygon[i];
        const Vec2f& pj = polygon[j];
        // The comparisons differ only if the edge spans the point's height, so horizontal edges
        // drop out before the division. For point (1, 2) and edge (4, 0)-(4, 4) the crossing lies
        // at x = 4, and 1 <= 4 flips the state.
        if ((point.y <= pj.y) != (point.y <= pi.y) &&
            point.x <= pi.x + (point.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y)) {
            inside = !inside;
        }
    }
    return inside;
}

bool polygonInsidePolygon(std::span<const Vec2f> inner, std::span<const Vec2f> outer) noexcept {
    if (inner.empty()) {
        return true;
    }
    for (const Vec2f& v : inner) {
        if (!pointInPolygon(v, outer)) {
            return false;
        }
    }
    return true;
}

namespace {

bool anyVertexInside(std::span<const Vec2f> points, std::span<const Vec2f> polygon) noexcept {
    for (const Vec2f& v : points) {
        if (pointInPolygon(v, polygon)) {
            return true;
        }
    }
    return false;
}

bool segmentsCross(Vec2f a1, Vec2f a2, Vec2f b1, Vec2f b2) noexcept {
    const float d = (a2.x - a1.x) * (b2.y - b1.y) - (b2.x - b1.x) * (a2.y - a1.y);
    if (d == 0.0f) {
        return false;
    }
    // t is the position along b and u the one along a. Both ends are included, so edges that
    // merely touch count as crossing.
    const float t = ((a2.x - a1.x) * (a1.y - b1.y) - (a2.y - a1.y) * (a1.x - b1.x)) / d;
    const float u = ((b2.x - b1.x) * (a1.y - b1.y) - (b2.y - b1.y) * (a1.x - b1.x)) / d;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

}  // namespace

bool polygonsIntersect(std::span<const Vec2f> a, std::span<const Vec2f> b) noexcept {
    if (a.empty() || b.empty()) {
        return false;
    }
    // A polygon wholly inside the other has no crossing edges, so only this test finds it. Two
    // bars laid as a plus sign have no vertex inside each other and need the edge loop below.
    if (anyVertexInside(a, b) || anyVertexInside(b, a)) {
        return true;
    }
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            if (segmentsCross(a[i], a[(i + 1) % n], b[j], b[(j + 1) % m])) {
                return true;
            }
        }
    }
    return false;
}
