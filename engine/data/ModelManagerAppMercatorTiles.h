#pragma once

#include <memory>
#include <vector>

#include "core/WorldMeters.h"
#include "data/MercatorTileAppLoader.h"
#include "data/MercatorTileManager.h"

class LocalTilesXDemTileReader;

/// Knows which elevation tiles the local container holds around the last
/// position and loads lists of them into grids on its pool.
class ModelManagerAppMercatorTiles {
public:
    ModelManagerAppMercatorTiles();
    virtual ~ModelManagerAppMercatorTiles() = default;

    /// Finds the stored elevation tiles of the pyramid around the position;
    /// none without a reader.
    void updateLocalTiles(const std::shared_ptr<LocalTilesXDemTileReader>& reader,
                          const WorldMeters& position, bool verbose);
    /// Loads the tiles into the grid; returns once all of them are written
    /// (or dropped by a cancel).
    void loadTiles(const LatLng* observer, RectDemData* grid,
                   const std::vector<MercatorTile>& tiles);
    void cancel() { loader_.clearTasks(); }

    const LocalTileMap& localTiles() const noexcept { return localTiles_; }
    int threadCount() const noexcept { return loader_.threadCount(); }

private:
    bool verbose_ = false;
    LocalTileMap localTiles_;
    MercatorTileAppLoader loader_;
};
