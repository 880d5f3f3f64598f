// Whether the server's data reaches the place a download is for.
#include "data/MercatorTileDownloadJob.h"

#include <algorithm>

#include "core/ViewPoint.h"
#include "data/MercatorTileManager.h"
#include "data/TileIds.h"

bool MercatorTileDownloadJob::servesViewPoint() {
    if (!viewPoint_ || purpose != Download || !manager_) {
        return true;
    }
    const LatLng at(viewPoint_->latitude(), viewPoint_->longitude());
    const MercatorTile area = MercatorTile::fromLatLng(at, 8);
    if (std::none_of(areas_.begin(), areas_.end(),
                     [&](const OfflineDataArea& a) { return a.tile == area; })) {
        return true;  // the areas of another place (the offline screen's)
    }
    const auto writer = manager_->localTilesWriter(TileInfo::Dem);
    if (!writer) {
        return true;  // told as an incomplete download
    }
    const auto refused = refusedHeaders_.find(TileInfo::Dem);
    for (int z = 8; z <= MercatorTileManager::topZoom(TileInfo::Dem); ++z) {
        const MercatorTile tile = MercatorTile::fromLatLng(at, z);
        if (writer->exists(tile)) {
            return true;
        }
        const MercatorTile archive = archiveTileOf(tile);
        if (refused != refusedHeaders_.end()) {
            const auto status = refused->second.find(archive);
            // Only a server that says it has no such archive says there is
            // no data; any other refusal leaves it unknown.
            if (status != refused->second.end() && status->second != 404) {
                return true;
            }
        }
        const OVTilesReader* reader = readerOf(TileInfo::Dem, archive);
        if (reader == nullptr) {
            continue;
        }
        try {
            const uint64_t global =
                tileIdFromZxy(static_cast<uint8_t>(z), static_cast<uint32_t>(tile.x()),
                              static_cast<uint32_t>(tile.y()));
            if (entryOf(*reader, archive, archiveLocalTileId(global)).length > 0) {
                return true;
            }
        } catch (const std::exception&) {
            return true;  // its leaf directory was refused: not known
        }
    }
    return false;
}
