#pragma once

#include <cstdint>

#include "data/MercatorTile.h"

/// Tile ids as the archives number them: all tiles of lower zooms first, then
/// the tiles of one zoom along the Hilbert curve over its 2^z x 2^z grid.
/// Zooms 0..31 have ids; the last valid id is 0x5555555555555554.

struct TileZxy {
    uint8_t z = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    friend constexpr bool operator==(const TileZxy&, const TileZxy&) noexcept = default;
};

/// Throws std::overflow_error for zoom 32 and beyond or x/y outside the zoom.
uint64_t tileIdFromZxy(uint8_t z, uint32_t x, uint32_t y);

/// Throws std::overflow_error for ids beyond zoom 31.
TileZxy zxyFromTileId(uint64_t id);

/// Archive that holds a tile: 0/0/0 up to zoom 5, else the zoom-6 ancestor.
MercatorTile archiveTileOf(const MercatorTile& tile);

/// Id of a tile inside its archive (relative to the archive's zoom-6 tile).
uint64_t archiveLocalTileId(uint64_t globalId);

/// Global id of the tile that a local id names inside an archive.
uint64_t globalTileIdOf(const MercatorTile& archiveTile, uint64_t localId);
