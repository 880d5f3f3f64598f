#pragma once

#include <cstdint>
#include <vector>

#include "core/LatLng.h"
#include "core/WorldMeters.h"
#include "tilekit/Hgt.h"

namespace tilekit {

/// Samples per side of a legacy elevation file at its finest level.
inline constexpr int kLegacyDemSide = 4096;
/// Levels a legacy file stores: 0 (finest) to 3.
inline constexpr int kLegacyDemLevels = 4;

/// Position of sample (row, column) of level `level` of the area tile's
/// legacy elevation file. Level L is a grid of 4096 / 2^L samples spaced
/// 2^L x C / 2^20 world metres, each at the centre of its cell: the global
/// sample m along either axis sits at (m + 0.5) x spacing.
LatLng legacyDemSamplePosition(const AreaTile& tile, int level, int row, int column);

/// The area tiles that meet the box.
std::vector<AreaTile> legacyTilesCovering(const LatLngBounds& box);

/// The area tile's legacy elevation file (version 10.0, size 4096, levels 0
/// to 3 each in 512-sample blocks), every level sampled from the source at
/// its own positions and rounded to whole metres; positions the source does
/// not cover hold 0. `covered` receives the covered finest-level samples.
std::vector<uint8_t> buildLegacyDemFile(const DemSource& source, const AreaTile& tile,
                                        int zstdLevel, int* covered = nullptr);

}  // namespace tilekit
