#pragma once

#include <string>
#include <vector>

#include "core/WorldMeters.h"
#include "data/TileInfo.h"

/// File name of a legacy tile of the kind: the "{column:03}{row:03}" base
/// name followed by the kind's file ending ("134094.xdem").
std::string legacyTileFileName(TileInfo::Type kind, const std::string& baseName);

/// Local path of the legacy file of an area tile: the kind's legacy folder
/// followed by its file name. Kinds without a legacy folder throw
/// LibraryException "TileInfo::Type has no path".
std::string legacyTilePath(TileInfo::Type kind, const AreaTile& tile);

/// The area tiles around a world position that reach within `radius` metres
/// of it on the ground, as (row, column) offsets from the position's own
/// area tile. A tile counts when one of its corners, or its point nearest to
/// the position, lies closer than `radius`; with `exact` all four corners are
/// projected, otherwise two and the other two are put together from their
/// components. With `sort` the nearest offsets come first.
std::vector<AreaTile> requiredLegacyTiles(const WorldMeters& position, bool sort, bool exact,
                                          bool log, float radius);
