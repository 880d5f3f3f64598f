#pragma once

#include <cstdint>
#include <vector>

#include "core/LatLng.h"
#include "data/MercatorTile.h"
#include "tilekit/Hgt.h"
#include "tilekit/XDemEncoder.h"

namespace tilekit {

/// Samples per side of a Mercator elevation tile.
inline constexpr int kDemTileSide = 514;

/// Position of sample (row, column) of a Mercator elevation tile. The
/// elevation loader maps buffer position (1, 1) to the tile's north-west
/// corner moved half a cell east and one and a half cells north, and (513,
/// 513) to the south-east corner moved the same way, with cells of 1/512 of
/// the tile's longitude and latitude extent; the tiles are cut to match.
LatLng demSamplePosition(const MercatorTile& tile, int row, int column);

/// The 514 x 514 samples of a tile from the source, rounded to whole metres;
/// samples the source does not cover are voids (-32768). Returns how many
/// were covered.
int buildDemGrid(const DemSource& source, const MercatorTile& tile, std::vector<int16_t>& grid,
                 DemInterpolation interpolation = DemInterpolation::Bilinear);

/// The tile's xdem file: version 11.0, size 514, one level of one block.
std::vector<uint8_t> buildDemTile(const std::vector<int16_t>& grid, const MercatorTile& tile,
                                  int zstdLevel = 9);

}  // namespace tilekit
