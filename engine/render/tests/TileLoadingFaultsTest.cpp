// Faults the elevation loading must survive: a tile that fails to decode, a
// strategy that throws, and the footprint resampling at the grid's edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/WorldMeters.h"
#include "data/ElevationVoid.h"
#include "data/ModelManagerAppMercatorTiles.h"
#include "data/RectDataSet.h"
#include "data/SqliteTilesReader.h"
#include "render/DemLoaderApp.h"
#include "tilekit/ContentTree.h"

namespace {

std::string scratch(const std::string& name) {
    const std::string dir = std::string(ORVANTA_BINARY_DIR) + "/test-scratch/render/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/ovtiles");
    AppPaths::set(dir, dir + "/docs", dir + "/cache");
    return dir;
}

TEST(TileLoadingFaultsTest, ATileThatFailsToDecodeIsDroppedAndReadsAsVoid) {
    scratch("bad-tile");
    const LatLng centre(47.1, 9.74);
    const MercatorTile bad = MercatorTile::fromLatLng(centre, 11);
    tilekit::TileBlobs tiles;
    tiles[bad] = std::vector<uint8_t>(300, 0x5a);  // no xdem header, no zstd frame
    tilekit::writeContainer(TileInfo::Dem, tiles, TileInfo::containerPath(TileInfo::Dem));

    RectDemData grid(11, RectDemData::cellSizeOf(11));
    std::fill(grid.samples.begin(), grid.samples.end(), int16_t{9999});
    ModelManagerAppMercatorTiles model;
    model.updateLocalTiles(createSqliteTilesXDemTileReader(TileInfo::Dem), latLngToMeters(centre),
                           true);
    ASSERT_EQ(model.localTiles().size(), 1u);
    model.loadTiles(&centre, &grid, {bad});
    // The centre lies in the broken tile: written as void (no data there,
    // not a plain at 0 m), the pool alive.
    const auto centreSample = [&] { return grid.samples[1024 * 2048 + 1024]; };
    EXPECT_TRUE(isVoidGridSample(centreSample()));
    EXPECT_EQ(grid.samples[0], 9999);  // far corner: outside the footprint
    model.loadTiles(&centre, &grid, {});
    EXPECT_TRUE(isVoidGridSample(centreSample()));
}

TEST(TileLoadingFaultsTest, FootprintsBeyondTheGridWriteNothingOutside) {
    // A zoom-8 tile is as wide as the whole zoom-10 grid and not aligned with
    // it, so its footprint runs past two grid edges: the part inside is
    // written with the tile's value, nothing else changes, nothing is read
    // from outside the buffer.
    const LatLng centre(47.1, 9.74);
    RectDemData grid(10, RectDemData::cellSizeOf(10));
    std::vector<int16_t> buffer(514 * 514, 1234);
    MercatorTileAppLoader::LoadTask task;
    task.observer = &centre;
    task.grid = &grid;
    task.tile = MercatorTile::fromLatLng(centre, 8);
    MercatorTileAppLoader::copyTileToGrid(task, buffer.data());
    const int written = static_cast<int>(
        std::count(grid.samples.begin(), grid.samples.end(), int16_t{1234 + 4096}));
    const int untouched =
        static_cast<int>(std::count(grid.samples.begin(), grid.samples.end(), int16_t{4096}));
    EXPECT_EQ(written + untouched, RectDemData::kCount);
    EXPECT_GT(written, 0);
}

/// A strategy that always throws.
class ThrowingStrategy final : public LoadingStrategy {
public:
    using LoadingStrategy::LoadingStrategy;
    int type() const override { return 0; }
    bool load(RectDataSet& data, const WorldMeters& position, bool verbose) override {
        LoadingStrategy::load(data, position, verbose);
        callback_->tileLoaded(11, 0.01f);
        throw IOException("legacy file unreadable");
    }
};

TEST(TileLoadingFaultsTest, AThrowingStrategyReportsTheErrorAndStillGetsShadows) {
    scratch("throwing");
    DemLoaderApp::Sources sources;
    sources.data = std::make_shared<RectDataSet>();
    sources.dataFormat = [] { return 0; };
    sources.legacyStrategy = [](LoadingStrategyCallback* callback) {
        return std::make_shared<ThrowingStrategy>(callback);
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> events;
    std::string message;
    auto loaderHolder = std::make_unique<DemLoaderApp>(sources);
    DemLoaderApp& loader = *loaderHolder;
    auto push = [&](int value) {
        std::lock_guard lock(mutex);
        events.push_back(value);
        changed.notify_all();
    };
    loader.demChangedHandlers().add(push);
    loader.shadowsChangedHandlers().add([&](AziAlt) { push(1000); });
    loader.errorHandlers().add([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            std::lock_guard lock(mutex);
            message = x.what();
        }
        push(-99);
    });
    loader.updateShadows(AziAltJd{1.0, 0.3, 0});
    loader.loadData(LatLng(47.1, 9.74));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return !events.empty() && events.back() == 1000; }));
    EXPECT_EQ(events, (std::vector<int>{-1, 11, -99, 1000}));
    EXPECT_NE(message.find("legacy file unreadable"), std::string::npos);
    EXPECT_TRUE(sources.data->dems[0]->loaded);
    EXPECT_FALSE(sources.data->dems[1]->loaded);
}

}  // namespace
