/*
 * Resamples legacy elevation files into the data set's grids, block by block. load prepares the
 * model once for the position; loadGrid then selects the source level for each grid, has the model
 * load the projected boxes of a few blocks, and lets fillBlock compute their samples. That order
 * matters, because fillBlock reads only what the model holds for the current level and boxes. The
 * cancel flag may be set from another thread and is tested at the start of each block.
 */
#include "data/LoadingStrategyAppLegacyTiles.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/LocalPlaneTables.h"
#include "core/Stopwatch.h"
#include "data/LegacyTileManager.h"
#include "data/RectDataSet.h"

namespace {

// Block position in units of 512 samples, bx along rows and by along columns. Block (0, 0) starts
// at the grid's centre sample, and both run from -2 to 1.
struct Block {
    int bx;
    int by;
};

// The centre first, so the view around the viewer is complete soonest.
constexpr std::array<Block, 4> kCentre = {{{0, 0}, {-1, 0}, {-1, -1}, {0, -1}}};
// The twelve outer blocks in four groups of three neighbours, each group loaded by the model in
// one go. Together with the centre four they must cover each block of the 4 x 4 grid exactly once.
constexpr std::array<std::array<Block, 3>, 4> kRing = {{
    {{{0, -2}, {1, -2}, {1, -1}}},
    {{{1, 0}, {1, 1}, {0, 1}}},
    {{{-1, 1}, {-2, 1}, {-2, 0}}},
    {{{-2, -1}, {-2, -2}, {-1, -2}}},
}};

// -4096 m is the grids' void marker: real ground stays above it.
constexpr int kLowest = -4095;
// Leaves room for the offset added on storing, so the largest stored value is 32767 and fits a
// sample.
constexpr int kHighest = 32767 - RectDemData::kOffset;

PointD toPoint(const WorldMeters& m) {
    return PointD{m.y, m.x};
}

}  // namespace

LoadingStrategyAppLegacyTiles::LoadingStrategyAppLegacyTiles(
    LoadingStrategyCallback* callback, std::shared_ptr<LegacyTileManager> tileManager)
    : LoadingStrategy(callback), tileManager_(std::move(tileManager)) {}

bool LoadingStrategyAppLegacyTiles::load(RectDataSet& data, const WorldMeters& position,
                                         bool verbose) {
    LoadingStrategy::load(data, position, verbose);
    // Without a manager from the constructor, one is made at the first load and kept for later
    // ones.
    if (!tileManager_) {
        tileManager_ = std::make_shared<LegacyTileManagerApp>();
    }
    model_.prepare(*tileManager_, position, verbose);
    // The grid's index is also the source level that loadGrid sets on the model.
    for (std::size_t i = 0; i < data.dems.size(); ++i) {
        if (!loadGrid(data, static_cast<int>(i))) {
            return false;
        }
    }
    return true;
}

void LoadingStrategyAppLegacyTiles::cancel() {
    // The flag is set before the model is told, so if a model load ends early, the fillBlock after
    // it already sees the cancel and does not sample.
    LoadingStrategy::cancel();
    model_.cancel();
}

RectD LoadingStrategyAppLegacyTiles::blockBox(const RectDataSet& data, float cellSize, int bx,
                                              int by) {
    // Block -1 covers samples -512 to -1; with the margin its box runs from -514 to 2, times the
    // cell size. The margin gives room for the neighbouring source samples that the bilinear read
    // needs past the edge.
    const float low1 = static_cast<float>(bx * kBlockSide - 2) * cellSize;
    const float high1 = static_cast<float>(bx * kBlockSide + kBlockSide + 2) * cellSize;
    const float low2 = static_cast<float>(by * kBlockSide - 2) * cellSize;
    const float high2 = static_cast<float>(by * kBlockSide + kBlockSide + 2) * cellSize;
    const LocalPlaneTables& tables = data.tables();
    const PointD a = toPoint(tableLocalToProjected(tables, PointF(low1, low2)));
    // A projected block need not be an upright rectangle, so the box is widened over all four
    // corners.
    RectD box(a, a);
    box.extend(toPoint(tableLocalToProjected(tables, PointF(high1, low2))));
    box.extend(toPoint(tableLocalToProjected(tables, PointF(low1, high2))));
    box.extend(toPoint(tableLocalToProjected(tables, PointF(high1, high2))));
    return box;
}

bool LoadingStrategyAppLegacyTiles::loadGrid(RectDataSet& data, int index) {
    RectDemData& grid = *data.dems[static_cast<std::size_t>(index)];
    model_.setLevel(index);
    Stopwatch watch(true);
    // Readers wait (or skip) while the blocks are written into this grid.
    GridWriteGuard writing = grid.writeGuard();

    std::vector<RectD> boxes;
    for (const Block& b : kCentre) {
        boxes.push_back(blockBox(data, grid.cellSize, b.bx, b.by));
    }
    // The source data of these blocks must be in the model before fillBlock samples it.
    model_.load(boxes);
    for (const Block& b : kCentre) {
        if (!fillBlock(data, grid, b.bx, b.by)) {
            // A grid cut short reports no tileLoaded, though some of its blocks may already be
            // new.
            return false;
        }
    }
    for (const auto& side : kRing) {
        boxes.clear();
        for (const Block& b : side) {
            boxes.push_back(blockBox(data, grid.cellSize, b.bx, b.by));
        }
        model_.load(boxes);
        for (const Block& b : side) {
            if (!fillBlock(data, grid, b.bx, b.by)) {
                return false;
            }
        }
    }
    // Released before the callback, so that a listener reading this grid does not wait for a lock
    // held by the thread that called it.
    writing.unlock();
    if (callback_) {
        callback_->tileLoaded(grid.zoom, static_cast<float>(watch.elapsedSeconds()));
    }
    if (verbose_) {
        spdlog::debug("loaded d{}: {}", grid.zoom, model_.cacheStatsText());
    }
    return true;
}

bool LoadingStrategyAppLegacyTiles::fillBlock(const RectDataSet& data, RectDemData& grid, int bx,
                                              int by) {
    // Tested once per block, so a block already begun is completed: up to 262144 samples after the
    // cancel.
    if (cancelled_) {
        return false;
    }
    const LocalPlaneTables& tables = data.tables();
    const double originFirst = model_.originFirst();
    const double originSecond = model_.originSecond();
    const double resolution = model_.resolution();
    for (int d = 0; d < kBlockSide; ++d) {
        const int row = bx * kBlockSide + d;
        // Points at column 0 in the middle of the row, so the negative columns of the left-hand
        // blocks index backwards from it.
        int16_t* out = grid.samples.data() +
                       static_cast<std::size_t>(row + RectDemData::kHalf) * RectDemData::kSide +
                       RectDemData::kHalf;
        for (int j = 0; j < kBlockSide; ++j) {
            const int column = by * kBlockSide + j;
            const WorldMeters p =
                tableLocalToProjected(tables, PointF(grid.cellSize * static_cast<float>(row),
                                                     grid.cellSize * static_cast<float>(column)));
            // Position in the source grid, counted in source samples: the projected offset is
            // moved to the model's origin and divided by the sample spacing.
            const double u = (p.y + originFirst) / resolution;
            const double v = (p.x + originSecond) / resolution;
            // Floor rather than a cast, which rounds towards zero: -0.25 must give sample -1 with
            // weight 0.75, not sample 0 with a negative weight.
            const double mf = std::floor(u);
            const double hf = std::floor(v);
            const auto m = static_cast<int32_t>(mf);
            const auto h = static_cast<int32_t>(hf);
            // With 100 and 104 at row m, 110 and 114 at row m + 1, v a quarter and u half way
            // between samples, a is 101, b is 111 and e is 106.
            const double s00 = model_.sample(m, h);
            const double s10 = model_.sample(m + 1, h);
            const double s01 = model_.sample(m, h + 1);
            const double s11 = model_.sample(m + 1, h + 1);
            // Along the second axis first, then the first.
            const double a = s00 + (v - hf) * (s01 - s00);
            const double b = s10 + (v - hf) * (s11 - s10);
            const double e = a + (u - mf) * (b - a);
            // Truncated towards zero like the stored files were; clamped to
            // what a grid sample can hold.
            const int metres =
                std::clamp(static_cast<int>(static_cast<float>(e)), kLowest, kHighest);
            out[column] = static_cast<int16_t>(metres + RectDemData::kOffset);
        }
    }
    return true;
}
