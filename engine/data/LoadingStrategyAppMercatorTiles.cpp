/*
 * Fills the grids from Mercator tiles. load first updates the model's local tiles for the
 * position, then collects for each grid the tiles around the position at that grid's zoom and has
 * the model load them while the grid's write guard is held. The cancel flag is tested before each
 * grid.
 */
#include "data/LoadingStrategyAppMercatorTiles.h"

#include "core/Stopwatch.h"
#include "data/RectDataSet.h"

LoadingStrategyAppMercatorTiles::LoadingStrategyAppMercatorTiles(
    LoadingStrategyCallback* callback, std::shared_ptr<MercatorTileManagerOffline> tileManager,
    std::shared_ptr<LocalTilesXDemTileReader> reader)
    : LoadingStrategy(callback), tileManager_(std::move(tileManager)), reader_(std::move(reader)) {}

bool LoadingStrategyAppMercatorTiles::load(RectDataSet& data, const WorldMeters& position,
                                           bool verbose) {
    LoadingStrategy::load(data, position, verbose);
    worldPosition_ = position;
    model_.updateLocalTiles(reader_, position, verbose);
    const LatLng centre = metersToLatLng(position);
    for (const auto& grid : data.dems) {
        if (cancelled_) {
            // The loader ignores whatever a cancelled load reports; filling
            // the coarser grids would only delay the next load.
            return false;
        }
        Stopwatch watch(true);
        std::vector<MercatorTile> tiles;
        // The radius is 1024 cells, half of 2048: a cell size of 30 gives 30720.
        MercatorTileManager::tilesAround(tiles, position, grid->zoom, false,
                                         grid->cellSize * 2048.0f * 0.5f);
        {
            // Readers wait (or skip) while the pool writes this grid.
            const GridWriteGuard writing = grid->writeGuard();
            model_.loadTiles(&centre, grid.get(), tiles);
        }
        // The guard's scope has ended by now, so a listener can read the grid.
        if (callback_) {
            callback_->tileLoaded(grid->zoom, static_cast<float>(watch.elapsedSeconds()));
        }
    }
    return true;
}

void LoadingStrategyAppMercatorTiles::cancel() {
    // The flag keeps the loop from starting another grid; the model is told separately because it
    // may be busy with the current one.
    LoadingStrategy::cancel();
    model_.cancel();
}
