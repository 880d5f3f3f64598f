// Whether the server's data reaches the place a download is for.
#include "data/MercatorTileDownloadJob.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/EngineSettings.h"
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

namespace {

bool holds(const LatLngBounds& b, LatLng at) {
    return at.latitude >= b.south && at.latitude <= b.north && at.longitude >= b.west &&
           at.longitude <= b.east;
}

}  // namespace

std::optional<LatLng> MercatorTileDownloadJob::servedLanding(
    const std::vector<OfflineDataArea>& areas, const std::vector<LatLngBounds>& served,
    LatLng from) {
    if (std::any_of(served.begin(), served.end(),
                    [&](const LatLngBounds& b) { return holds(b, from); })) {
        return std::nullopt;
    }
    std::optional<LatLng> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const OfflineDataArea& area : areas) {
        const LatLngBounds a = area.tile.bounds();
        for (const LatLngBounds& b : served) {
            const double west = std::max(a.west, b.west), east = std::min(a.east, b.east);
            const double south = std::max(a.south, b.south), north = std::min(a.north, b.north);
            if (west >= east || south >= north) {
                continue;  // they meet at most along an edge
            }
            const LatLng middle((south + north) / 2, (west + east) / 2);
            const double distance =
                std::hypot(middle.latitude - from.latitude, middle.longitude - from.longitude);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = middle;
            }
        }
    }
    return best;
}

void MercatorTileDownloadJob::onServedAreas(const std::vector<LatLngBounds>& areas) {
    if (areas.empty() || !isForViewPointPlace()) {
        return;  // not known, or not about one place
    }
    if (landing_) {
        // The panorama should show terrain: the landing place goes where
        // the server has data, as near as may be to where it was.
        const LatLng from(viewPoint_->latitude(), viewPoint_->longitude());
        if (const auto there = servedLanding(areas_, areas, from)) {
            spdlog::info("downloadcontroller: the landing place moves from {}, {} to {}, {}: "
                         "the server has data there",
                         from.latitude, from.longitude, there->latitude, there->longitude);
            viewPoint_ = std::make_shared<ViewPoint>("", EngineSettings::coordinateFormat.get(),
                                                     there->latitude, there->longitude);
        }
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
