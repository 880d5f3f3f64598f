#pragma once

#include "map/tile/GeometryTileFeature.h"

#include <cstdint>
#include <vector>

namespace map {

/// Ear-clipping triangulation of one polygon with holes (outer ring first).
/// The rings may be closed (last point equal to the first) or not; the
/// indices refer to the points of all rings in order, each ring taken without
/// its closing point (see `triangulationPoints`). Concave outlines, holes
/// touching the outline and repeated points are handled; a ring that is not
/// simple still gives triangles that stay on the polygon's points.
std::vector<uint32_t> triangulatePolygon(const TileGeometry& polygon);

/// The points the indices of `triangulatePolygon` refer to.
std::vector<TilePoint> triangulationPoints(const TileGeometry& polygon);

}  // namespace map
