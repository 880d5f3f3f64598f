// Whether the server's data reaches the place a download is for.
#include "data/MercatorTileDownloadJob.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "core/ViewPoint.h"
#include "data/MercatorTileManager.h"
#include "data/TileIds.h"

bool MercatorTileDownloadJob::isForViewPointPlace() const {
    if (!viewPoint_ || purpose != Download || !manager_) {
        return false;
    }
    const MercatorTile area =
        MercatorTile::fromLatLng(LatLng(viewPoint_->latitude(), viewPoint_->longitude()), 8);
    return std::any_of(areas_.begin(), areas_.end(),
                       [&](const OfflineDataArea& a) { return a.tile == area; });
}

void MercatorTileDownloadJob::onServedAreas(const std::vector<LatLngBounds>& areas) {
    if (areas.empty() || !isForViewPointPlace()) {
        return;  // not known, or not about one place
    }
    const double latitude = viewPoint_->latitude(), longitude = viewPoint_->longitude();
    servedHere_ = std::any_of(areas.begin(), areas.end(), [&](const LatLngBounds& b) {
        return latitude >= b.south && latitude <= b.north && longitude >= b.west &&
               longitude <= b.east;
    });
    // Only before anything of the job was taken: a later batch of the same
    // job hears the same status again.
    if (*servedHere_ || failure != DownloadFailure::None || !hasTasks()) {
        return;
    }
    spdlog::info("downloadcontroller: no elevation data at {}, {}: outside the served areas",
                 latitude, longitude);
    stop(DownloadFailure::NoData);
}

int MercatorTileDownloadJob::refusedViewPointArchive() const {
    const auto refused = refusedHeaders_.find(TileInfo::Dem);
    if (!viewPoint_ || refused == refusedHeaders_.end()) {
        return 0;
    }
    const LatLng at(viewPoint_->latitude(), viewPoint_->longitude());
    for (int z = 8; z <= MercatorTileManager::topZoom(TileInfo::Dem); ++z) {
        const auto status = refused->second.find(archiveTileOf(MercatorTile::fromLatLng(at, z)));
        if (status != refused->second.end()) {
            return status->second;
        }
    }
    return 0;
}

bool MercatorTileDownloadJob::servesViewPoint() {
    if (!isForViewPointPlace()) {
        return true;  // the areas of another place (the offline screen's)
    }
    const LatLng at(viewPoint_->latitude(), viewPoint_->longitude());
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
