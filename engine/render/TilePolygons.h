#pragma once

#include <span>

#include "core/VectorTypes.h"

/// Polygon tests of the visible-tile search, on (east, south) points of the
/// local plane. Polygons are closed implicitly (the last vertex joins the
/// first) and need not be convex.

/// Whether the point lies inside the polygon by the crossing rule: the state
/// flips at every edge the horizontal ray to the point's right crosses.
bool pointInPolygon(Vec2f point, std::span<const Vec2f> polygon) noexcept;

/// Every vertex of `inner` lies in `outer`. True for an empty `inner`, false
/// for an empty `outer` otherwise.
bool polygonInsidePolygon(std::span<const Vec2f> inner, std::span<const Vec2f> outer) noexcept;

/// A vertex of one polygon lies in the other, or two edges cross (parallel
/// edges never count as crossing). Empty polygons never intersect.
bool polygonsIntersect(std::span<const Vec2f> a, std::span<const Vec2f> b) noexcept;
