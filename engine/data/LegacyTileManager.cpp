/*
 * Finds the legacy files of one kind near a position by turning the offsets from
 * requiredLegacyTiles into real tiles and keeping those whose file exists; the disk is asked on
 * every call.
 */
#include "data/LegacyTileManager.h"

#include "core/FileManager.h"
#include "data/LegacyTileFiles.h"

namespace {
/// From this radius on the per-tile test projects all four corners.
constexpr float kExactRadius = 31247.457f;
}  // namespace

LegacyTiles LegacyTileManagerApp::localTilesAround(TileInfo::Type kind, const WorldMeters& position,
                                                   float radius) {
    const AreaTile centre = metersToTile(position);
    LegacyTiles found;
    for (const AreaTile& offset :
         requiredLegacyTiles(position, false, radius >= kExactRadius, false, radius)) {
        // Offset (-1, 2) from centre (94, 134) gives tile (93, 136).
        const AreaTile tile{centre.row + offset.row, centre.column + offset.column};
        if (FileManager::exists(legacyTilePath(kind, tile))) {
            found.emplace(tile, std::make_shared<LegacyTileInfo>(kind, tile));
        }
    }
    return found;
}
