#pragma once

#include "map/style/Filter.h"
#include "map/style/expression/Expression.h"
#include "map/tile/GeometryTileFeature.h"

#include <cstdint>
#include <vector>

namespace map {

/// Sum over the ring of (x_j - x_i)(y_i + y_j): twice the area, positive for a
/// ring running clockwise on the y-down tile.
double ringSignedArea(const TileRing& ring);

/// Rebuilds the rings of an old (version 1) polygon feature with an even-odd
/// union: closed rings, outer rings one way and holes the other, in the
/// clipper's polygon order (outer ring, then its holes).
TileGeometry repairPolygonRings(const TileGeometry& rings);

/// Groups a polygon feature's rings into polygons (outer ring first, then its
/// holes) by the winding of the first ring that encloses an area.
std::vector<TileGeometry> groupRingsIntoPolygons(const TileGeometry& rings);

/// Keeps the outer ring and the `holes` holes of largest area.
void keepLargestHoles(TileGeometry& polygon, uint32_t holes);

namespace style {
/// True when the feature belongs to a layer with this filter.
bool featurePassesFilter(const Filter& filter, const expression::EvaluationContext& context);
}  // namespace style

}  // namespace map
