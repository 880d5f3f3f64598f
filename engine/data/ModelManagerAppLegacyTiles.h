#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/WorldMeters.h"
#include "data/LegacyTileAppLoader.h"
#include "data/LegacyTileManager.h"
#include "data/RectD.h"
#include "data/SubTileCache.h"

/// Source samples of the legacy elevation files around a viewer, for the
/// legacy loading strategy. The files tile the world-metre plane in area
/// tiles; at level L (0 finest .. 3) a file is a grid of 4096 / 2^L samples
/// spaced 2^L x 38.2185 m, read in 512 x 512 sub-tiles. The sub-tiles a
/// request needs are read by the loader pool into an LRU cache, and `sample`
/// answers single reads from it.
///
/// Runs on the elevation loader's thread; only `cancel` may come from
/// another thread. The pool writes only buffers handed to it and `load`
/// returns after it is idle, so `sample` never reads a buffer in writing.
class ModelManagerAppLegacyTiles {
public:
    static constexpr int kSubTileSide = LegacyTileAppLoader::kSubTileSide;
    /// Reach of the files looked for around the viewer.
    static constexpr float kSearchRadius = 312474.5625f;

    ModelManagerAppLegacyTiles();
    virtual ~ModelManagerAppLegacyTiles() = default;
    ModelManagerAppLegacyTiles(const ModelManagerAppLegacyTiles&) = delete;
    ModelManagerAppLegacyTiles& operator=(const ModelManagerAppLegacyTiles&) = delete;

    /// Starts a request around the world position: empties the cache and
    /// finds the files present.
    void prepare(LegacyTileManager& manager, const WorldMeters& position, bool verbose);
    /// Switches to a level (emptying the cache) unless it is the current one.
    void setLevel(int level);
    /// Makes every sub-tile under the boxes (projected offsets from the
    /// centre) present in the cache and waits for the reads. Sub-tiles
    /// without a file, or whose file could not be read, hold 0 m.
    void load(const std::vector<RectD>& boxes);
    /// The source sample in metres at integer source-grid coordinates of the
    /// current level; 0 for a sub-tile `load` did not make present.
    int16_t sample(int32_t first, int32_t second);
    /// Drops the sub-tile reads still queued; may come from any thread.
    void cancel();
    std::string cacheStatsText() const { return cache_.statsText(); }

    int level() const noexcept { return level_; }
    float resolution() const noexcept { return resolution_; }
    double originFirst() const noexcept { return originFirst_; }
    double originSecond() const noexcept { return originSecond_; }
    const LegacyTiles& tiles() const noexcept { return tiles_; }
    const SubTileCache& cache() const noexcept { return cache_; }
    const LegacyTileAppLoader& loader() const noexcept { return loader_; }

private:
    bool verbose_ = false;
    int32_t level_ = -1;
    float resolution_ = 0.0f;
    int32_t subTileFactor_ = 1;
    WorldMeters centre_;
    double originFirst_ = 0.0;
    double originSecond_ = 0.0;
    LegacyTiles tiles_;
    SubTileCache cache_;
    LegacyTileAppLoader loader_;
    GridKey lastBlock_;
    std::shared_ptr<SubTileCache::Buffer> lastBuffer_;
    std::string demDirectory_;
};
