/*
 * Two specialised download jobs plus the test that says whether legacy data is present. The update
 * job narrows the wanted tiles before the base class prepares the download: it walks the runs,
 * compares versions in the archive directories with the stored ones, and rebuilds the runs from
 * the tiles that lost. The migrate job leaves the download itself to the base class and hooks into
 * the end, where it deletes the legacy folders once the new tiles are committed and none is
 * missing.
 */
#include "data/MercatorTileUpdateJob.h"

#include <spdlog/spdlog.h>

#include "core/FileManager.h"
#include "data/MercatorTileManager.h"
#include "data/TileIds.h"

MercatorTileUpdateJob::MercatorTileUpdateJob(
    DownloadController* controller, std::shared_ptr<MercatorTileManagerOffline> manager,
    Callback* callback, std::shared_ptr<ViewPoint> viewPoint, const TileMap& tiles,
    const std::vector<OfflineDataArea>& areas, bool startWithoutQuestion, bool debug)
    : MercatorTileDownloadJob(controller, std::move(manager), callback, std::move(viewPoint), tiles,
                              areas, startWithoutQuestion, true, debug, Update) {}

// The check has to come first: it replaces the runs, and the base class must prepare the reduced
// set, not the full one.
void MercatorTileUpdateJob::prepareDownload(bool kick) {
    checkForUpdates();
    MercatorTileDownloadJob::prepareDownload(kick);
}

void MercatorTileUpdateJob::checkForUpdates() {
    // Collected apart from runs_, because the loop below iterates over runs_ and the rebuild may
    // start only when that loop is done.
    std::map<TileInfo::Type, std::vector<MercatorTile>> outdated;
    for (const auto& [kind, archives] : runs_) {
        // Without a writer the stored versions can't be read, so this kind adds nothing to the
        // outdated tiles and the other kinds go on.
        auto writer = manager_ ? manager_->localTilesWriter(kind) : nullptr;
        if (!writer) {
            spdlog::error("downloadcontroller: error accesing localtiles");
            continue;
        }
        // The tiles the server has, with their versions there; then their
        // stored versions all at once instead of two lookups per tile.
        struct Offered {
            MercatorTile tile;
            int32_t fileVersion;
            int32_t version;
        };
        std::vector<Offered> offered;
        std::vector<MercatorTile> tiles;
        for (const auto& [archive, runs] : archives) {
            const OVTilesReader* reader = readerOf(kind, archive);
            if (reader == nullptr) {
                continue;
            }
            const auto archiveVersion = static_cast<int32_t>(reader->header().archiveVersion);
            EntryCursor entries(*reader, archive);
            for (const auto& [first, count] : runs) {
                // A run is half open: first 100 with count 3 covers ids 100, 101 and 102. These
                // ids are local to the archive, so they become global ids before they are turned
                // into coordinates.
                for (uint64_t id = first; id < first + count; ++id) {
                    const TileEntry entry = entries.at(id);
                    if (entry.length == 0) {
                        continue;  // the server has no such tile either
                    }
                    const TileZxy zxy = zxyFromTileId(globalTileIdOf(archive, id));
                    const MercatorTile tile(zxy.z, static_cast<int32_t>(zxy.x),
                                            static_cast<int32_t>(zxy.y));
                    offered.push_back({tile, archiveVersion, static_cast<int32_t>(entry.version)});
                    tiles.push_back(tile);
                }
            }
        }
        const auto stored = writer->storedVersions(tiles);
        for (const Offered& o : offered) {
            const auto found = stored.find(o.tile.hash());
            if (found != stored.end()) {
                // Both versions must be at least as high to skip the tile. With 5/3 offered, a
                // stored 5/3 is kept, while 5/2 and even 6/2 are fetched again.
                if (found->second.fileVersion >= o.fileVersion &&
                    found->second.version >= o.version) {
                    continue;
                }
            } else {
                spdlog::info("downloadcontroller: cannot find '{}'. add it for downloading.",
                             o.tile.toString(","));
            }
            outdated[kind].push_back(o.tile);
        }
    }
    // Headers and leaf directories stay loaded; only the runs are rebuilt.
    clearCollections();
    // Kinds and tiles that were up to date are absent here, so they drop out of the download.
    // buildRuns() comes last, after the final tile has been added.
    for (const auto& [kind, tiles] : outdated) {
        for (const auto& tile : tiles) {
            addTileToLoad(kind, tile);
        }
    }
    buildRuns();
}

MercatorTileMigrateJob::MercatorTileMigrateJob(
    DownloadController* controller, std::shared_ptr<MercatorTileManagerOffline> manager,
    Callback* callback, std::shared_ptr<ViewPoint> viewPoint, const TileMap& tiles,
    const std::vector<OfflineDataArea>& areas, bool startWithoutQuestion, bool debug)
    : MercatorTileDownloadJob(controller, std::move(manager), callback, std::move(viewPoint), tiles,
                              areas, startWithoutQuestion, true, debug, Migrate) {}

void MercatorTileMigrateJob::finish() {
    // The legacy folders go only once their replacements are committed.
    commitTiles();
    // A failed or partial migration keeps the legacy folders.
    if (!incomplete()) {
        spdlog::debug("downloadcontroller: remove legacy data");
        FileManager::remove(LegacyTileInfo::directory(TileInfo::Met));
        const std::string dem = LegacyTileInfo::directory(TileInfo::Dem);
        FileManager::remove(dem);
        // The elevation files lie two levels down ("tiles/dem/4/"): the
        // parents they leave empty go too; one that holds anything else
        // (the amenities' folder) stays.
        std::string parent = dem.substr(0, dem.size() - 1);
        // Climbs from "tiles/dem/4" to "tiles/dem" and then "tiles". A parent that stays ends the
        // climb, since the folder above it still holds that parent and so isn't empty.
        for (int level = 0; level < 2; ++level) {
            parent = parent.substr(0, parent.find_last_of('/'));
            if (!FileManager::exists(parent) || !FileManager::listFiles(parent, "").empty())
                break;
            FileManager::remove(parent);
        }
    }
    MercatorTileDownloadJob::finish();
}

bool shouldMigrateData() {
    // One marker is enough: the first kind that has it ends the search. The directory string
    // already ends in a slash, so the file name is appended directly.
    for (const auto kind : {TileInfo::Met, TileInfo::Dem}) {
        if (FileManager::exists(LegacyTileInfo::directory(kind) + "map.png")) {
            spdlog::debug("datamigration: migration required");
            return true;
        }
    }
    spdlog::debug("datamigration: no migration needed.");
    return false;
}
