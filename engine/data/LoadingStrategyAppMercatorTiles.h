#pragma once

#include <memory>

#include "data/LoadingStrategy.h"
#include "data/ModelManagerAppMercatorTiles.h"

class MercatorTileManagerOffline;
class LocalTilesXDemTileReader;

/// Fills the grids from the Web-Mercator elevation tiles of the local store.
class LoadingStrategyAppMercatorTiles final : public LoadingStrategy {
public:
    LoadingStrategyAppMercatorTiles(LoadingStrategyCallback* callback,
                                    std::shared_ptr<MercatorTileManagerOffline> tileManager,
                                    std::shared_ptr<LocalTilesXDemTileReader> reader);

    int type() const override { return 1; }
    bool load(RectDataSet& data, const WorldMeters& position, bool verbose) override;
    /// Drops the queued tile tasks; the grids still being filled end quickly.
    void cancel() override;

    ModelManagerAppMercatorTiles& model() noexcept { return model_; }

private:
    WorldMeters worldPosition_;
    ModelManagerAppMercatorTiles model_;
    std::shared_ptr<MercatorTileManagerOffline> tileManager_;
    std::shared_ptr<LocalTilesXDemTileReader> reader_;
};
