#pragma once

#include <memory>

#include "data/LoadingStrategy.h"
#include "data/ModelManagerAppLegacyTiles.h"
#include "data/RectD.h"

class LegacyTileManager;
class RectDemData;

/// Fills the grids from the legacy per-area elevation files: each grid in
/// 4 x 4 blocks of 512 x 512 samples, the centre four first, then the ring
/// side by side, every sample a bilinear read of the source grid of the
/// grid's level. A cancel stops the load at the next block.
class LoadingStrategyAppLegacyTiles final : public LoadingStrategy {
public:
    static constexpr int kBlockSide = 512;

    LoadingStrategyAppLegacyTiles(LoadingStrategyCallback* callback,
                                  std::shared_ptr<LegacyTileManager> tileManager);

    int type() const override { return 0; }
    /// False when cancelled: the grids filled before keep their data.
    bool load(RectDataSet& data, const WorldMeters& position, bool verbose) override;
    void cancel() override;

    ModelManagerAppLegacyTiles& model() noexcept { return model_; }

    /// Projected offsets spanned by block (bx, by) of a grid with its
    /// two-sample margin.
    static RectD blockBox(const RectDataSet& data, float cellSize, int bx, int by);

private:
    bool loadGrid(RectDataSet& data, int index);
    bool fillBlock(const RectDataSet& data, RectDemData& grid, int bx, int by);

    ModelManagerAppLegacyTiles model_;
    std::shared_ptr<LegacyTileManager> tileManager_;
};
