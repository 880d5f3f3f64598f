/*
 * Keeps a map of the elevation tiles stored around a position and turns tile lists into tasks for
 * a small loading pool. updateLocalTiles has to run first, because loadTiles marks each task from
 * the map it left behind.
 */
#include "data/ModelManagerAppMercatorTiles.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "core/ProcessInfo.h"

ModelManagerAppMercatorTiles::ModelManagerAppMercatorTiles()
    : loader_(std::clamp(processorCount(), 1, 4)) {}

void ModelManagerAppMercatorTiles::updateLocalTiles(
    const std::shared_ptr<LocalTilesXDemTileReader>& reader, const WorldMeters& position,
    bool verbose) {
    verbose_ = verbose;
    localTiles_.clear();
    if (reader) {
        localTiles_ =
            MercatorTileManagerOffline::localTilesAround(TileInfo::Dem, *reader, position);
    }
    const MercatorTile centre = MercatorTile::fromLatLng(metersToLatLng(position), 11);
    spdlog::debug("demmanager: found {} tiles, center grid point: {}/{}, tile: {}",
                  localTiles_.size(), std::lround(position.x), std::lround(position.y),
                  centre.toString(","));
}

void ModelManagerAppMercatorTiles::loadTiles(const LatLng* observer, RectDemData* grid,
                                             const std::vector<MercatorTile>& tiles) {
    if (verbose_) {
        spdlog::debug("demmanager: loading {} tiles", tiles.size());
    }
    for (const MercatorTile& tile : tiles) {
        auto task = std::make_shared<MercatorTileAppLoader::LoadTask>();
        task->observer = observer;
        task->grid = grid;
        // A tile absent from the map is still queued, with found false.
        task->found = localTiles_.contains(tile);
        task->tile = tile;
        loader_.addTask(std::move(task));
    }
    // The tasks hold the caller's bare observer and grid pointers, so returning before the pool is
    // idle could leave them dangling.
    loader_.waitUntilIdle();
}
