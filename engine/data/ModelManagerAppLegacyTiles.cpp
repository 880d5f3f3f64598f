/*
 * Serves elevation samples around a centre from square sub-tiles cut out of legacy tile files. The
 * expected order is prepare() for a position, setLevel() for a resolution, load() for the areas
 * needed, then sample() for single heights. Sub-tiles sit in the slots of a cache, and load()
 * fills them through a background loader and waits for it, so sample() never touches a file. Cache
 * keys are block indices that mean something at one centre and level only, which is why changing
 * either one empties the cache.
 */
#include "data/ModelManagerAppLegacyTiles.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/Geodesy.h"
#include "core/ProcessInfo.h"

namespace {

// Marks that sample() remembers no sub-tile; lastBlock_ and lastBuffer_ are always reset together.
constexpr GridKey kNoBlock{std::numeric_limits<int32_t>::max(),
                           std::numeric_limits<int32_t>::max()};
constexpr int kInitialSlots = 48;
constexpr double kLevelZeroResolution = 38.21851414258813;

// Rounds towards minus infinity, where the plain division rounds towards zero. Block -1 with
// divisor 8 belongs to file -1, not 0; otherwise the blocks on both sides of zero would share a
// file.
int32_t floorDiv(int32_t value, int32_t divisor) noexcept {
    const int32_t q = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

/// "second/first" of a pair.
template <typename T>
std::string pairText(T first, T second) {
    return fmt::format("{}/{}", second, first);
}

// Converting a double outside the int32 range is undefined, so it is limited first. The negated
// comparison also sends NaN to the minimum.
int32_t clampIndex(double value) noexcept {
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min()))) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

ModelManagerAppLegacyTiles::ModelManagerAppLegacyTiles()
    : cache_(kInitialSlots), loader_(std::clamp(processorCount(), 1, 4)), lastBlock_(kNoBlock) {}

void ModelManagerAppLegacyTiles::prepare(LegacyTileManager& manager, const WorldMeters& position,
                                         bool verbose) {
    verbose_ = verbose;
    cache_.statistics = verbose;
    cache_.reset();
    lastBlock_ = kNoBlock;
    lastBuffer_.reset();
    centre_ = position;
    // No valid level yet, so the next setLevel() computes resolution and origin for the new centre
    // even if the level is the same as before.
    level_ = -1;
    demDirectory_ = LegacyTileInfo::directory(TileInfo::Dem);
    tiles_ = manager.localTilesAround(TileInfo::Dem, position, kSearchRadius);
    const AreaTile centreTile = metersToTile(position);
    spdlog::debug("demmanager: found {} tiles, center grid point: {}, tile:{}", tiles_.size(),
                  pairText(std::lround(position.y), std::lround(position.x)),
                  pairText(centreTile.row, centreTile.column));
}

void ModelManagerAppLegacyTiles::setLevel(int level) {
    if (level == level_) {
        return;
    }
    cache_.reset();
    lastBlock_ = kNoBlock;
    lastBuffer_.reset();
    level_ = level;
    // Each level doubles the metres per sample: about 38.2 at level 0 and 152.9 at level 2.
    resolution_ = static_cast<float>(std::ldexp(kLevelZeroResolution, level));
    // Sub-tiles per file side: 8 at level 0, 4 at level 1, and 1 from level 3 on.
    subTileFactor_ = 1 << std::clamp(3 - level, 0, 30);
    const double h = -0.5 * resolution_;
    const double latitude = 180.0 - centre_.y * 360.0 / kEarthCircumference;
    const double s = longitudeScale(latitude);
    // The origin is the centre moved back by half a sample; the second axis scales that shift by
    // s. load() adds it to boxes given relative to the centre.
    originFirst_ = centre_.y + h;
    originSecond_ = centre_.x + s * h;
    if (verbose_) {
        spdlog::debug("new resolution: {}, {}m, subtilefact: {} xfact: {}", level, resolution_,
                      subTileFactor_, pairText(h, s * h));
    }
}

// Collects the blocks the boxes touch, gives each uncached one a slot, queues its read and returns
// when the buffers are filled. The set keeps a block shared by overlapping boxes from being loaded
// twice.
void ModelManagerAppLegacyTiles::load(const std::vector<RectD>& boxes) {
    const double blockMetres = static_cast<double>(resolution_) * kSubTileSide;
    std::set<GridKey> needed;
    for (const RectD& box : boxes) {
        const int32_t firstFrom =
            clampIndex(std::floor((box.min.first + originFirst_) / blockMetres));
        const int32_t firstTo = clampIndex(std::ceil((box.max.first + originFirst_) / blockMetres));
        const int32_t secondFrom =
            clampIndex(std::floor((box.min.second + originSecond_) / blockMetres));
        const int32_t secondTo =
            clampIndex(std::ceil((box.max.second + originSecond_) / blockMetres));
        // The end is exclusive: with blocks of 1000 m, a shifted span of 2500 to 4200 gives 2 to
        // 5, so blocks 2, 3 and 4.
        for (int32_t f = firstFrom; f < firstTo; ++f) {
            for (int32_t s = secondFrom; s < secondTo; ++s) {
                needed.insert(GridKey{f, s});
            }
        }
    }
    const int count = static_cast<int>(needed.size());
    // All blocks of one call must fit at the same time, or a later one would push out an earlier
    // one that is still needed.
    if (count > cache_.size()) {
        spdlog::debug("increase tilecache to {} tiles", count);
        cache_.grow(count);
    }
    if (verbose_) {
        spdlog::debug("loading {} tiles", count);
    }
    std::vector<std::shared_ptr<LegacyTileAppLoader::Task>> queued;
    for (const GridKey& key : needed) {
        if (cache_.contains(key)) {
            cache_.touch(key);
            continue;
        }
        if (verbose_) {
            spdlog::debug("load: {}", pairText(key.first, key.second));
        }
        const AreaTile file{floorDiv(key.first, subTileFactor_),
                            floorDiv(key.second, subTileFactor_)};
        // Position inside the file, from 0 to subTileFactor_ - 1 even for negative keys: key -1
        // with factor 8 gives file -1 and position -1 + 8 = 7.
        const GridKey position{key.first - file.row * subTileFactor_,
                               key.second - file.column * subTileFactor_};
        if (verbose_) {
            spdlog::debug("add task: extract subtile: {} {} -> {}", pairText(key.first, key.second),
                          pairText(file.row, file.column),
                          pairText(position.first, position.second));
        }
        const int slot = cache_.acquire(key);
        const auto& buffer = cache_.buffer(slot);
        // sample() skips the cache lookup for the remembered block, so it would otherwise return
        // heights of the new sub-tile under the old key.
        if (lastBuffer_ == buffer) {
            // The remembered sub-tile is being replaced.
            lastBlock_ = kNoBlock;
            lastBuffer_.reset();
        }
        const auto found = tiles_.find(file);
        // No file covers this block. It is zeroed because a reused slot still holds old heights.
        if (found == tiles_.end()) {
            std::fill(buffer->begin(), buffer->end(), int16_t{0});
            continue;
        }
        auto task = std::make_shared<LegacyTileAppLoader::Task>();
        task->path = demDirectory_ + found->second->name();
        task->tile = file;
        task->subTile = position;
        task->level = level_;
        task->buffer = buffer;
        // A second reference is kept so that the loaded flag can be read after the loader has
        // finished.
        queued.push_back(task);
        loader_.addTask(std::move(task));
    }
    loader_.waitUntilIdle();
    // A sub-tile whose read failed or was dropped by a cancel would
    // otherwise show whatever another sub-tile left in its slot.
    for (const auto& task : queued) {
        if (!task->loaded) {
            std::fill(task->buffer->begin(), task->buffer->end(), int16_t{0});
        }
    }
}

// Takes indices in samples, not metres, and returns 0 for blocks that aren't cached. Neighbouring
// calls mostly hit the same block, so the last buffer is kept to save the lookup.
int16_t ModelManagerAppLegacyTiles::sample(int32_t first, int32_t second) {
    const GridKey key{floorDiv(first, kSubTileSide), floorDiv(second, kSubTileSide)};
    if (!(key == lastBlock_)) {
        const int slot = cache_.slotOf(key);
        if (slot < 0) {
            return 0;
        }
        lastBlock_ = key;
        lastBuffer_ = cache_.buffer(slot);
    }
    // Row-major, with the first index as the row. If the side were 100, sample (-1, 205) would lie
    // in block (-1, 2) at 99 * 100 + 5 = 9905.
    const std::size_t index =
        static_cast<std::size_t>(first - kSubTileSide * key.first) * kSubTileSide +
        static_cast<std::size_t>(second - kSubTileSide * key.second);
    return (*lastBuffer_)[index];
}

// Drops queued reads; a load() that is waiting then zeroes the sub-tiles whose tasks never ran.
void ModelManagerAppLegacyTiles::cancel() {
    loader_.clearTasks();
}
