// Faults the elevation loading must survive: a tile that fails to decode, a
// strategy that throws, and the footprint resampling at the grid's edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/Exceptions.h"
#include "core/WorldMeters.h"
#include "data/ElevationVoid.h"
#include "data/ModelManagerAppMercatorTiles.h"
#include "data/RectDataSet.h"
#include "data/SqliteTilesReader.h"
#include "render/DemLoaderApp.h"
#include "testsupport/LogCapture.h"
#include "tilekit/ContentTree.h"
#include "tilekit/XDemEncoder.h"
#include "tilekit/Zstd.h"

namespace {

std::string scratch(const std::string& name) {
    const std::string dir = buildtree::binaryDir() + "/test-scratch/render/" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/ovtiles");
    AppPaths::set(dir, dir + "/docs", dir + "/cache");
    return dir;
}

/// The zoom-11 grid at a place whose tile alone is stored, as `bytes`; the
/// grid's samples start at 9999.
struct OneStoredTile {
    const LatLng centre{47.1, 9.74};
    const MercatorTile tile = MercatorTile::fromLatLng(centre, 11);
    RectDemData grid{11, RectDemData::cellSizeOf(11)};
    ModelManagerAppMercatorTiles model;

    OneStoredTile(const std::string& name, std::vector<uint8_t> bytes) {
        scratch(name);
        tilekit::writeContainer(TileInfo::Dem, {{tile, std::move(bytes)}},
                                TileInfo::containerPath(TileInfo::Dem));
        std::fill(grid.samples.begin(), grid.samples.end(), int16_t{9999});
        model.updateLocalTiles(createSqliteTilesXDemTileReader(TileInfo::Dem),
                               latLngToMeters(centre), true);
    }
    void load(const std::vector<MercatorTile>& tiles) { model.loadTiles(&centre, &grid, tiles); }
    int16_t centreSample() const { return grid.samples[1024 * 2048 + 1024]; }
};

TEST(TileLoadingFaultsTest, ATileThatFailsToDecodeIsDroppedAndReadsAsVoid) {
    // No xdem header, no zstd frame.
    OneStoredTile stored("bad-tile", std::vector<uint8_t>(300, 0x5a));
    ASSERT_EQ(stored.model.localTiles().size(), 1u);
    stored.load({stored.tile});
    // The centre lies in the broken tile: written as void (no data there,
    // not a plain at 0 m), the pool alive.
    EXPECT_TRUE(isVoidGridSample(stored.centreSample()));
    EXPECT_EQ(stored.grid.samples[0], 9999);  // far corner: outside the footprint
    stored.load({});
    EXPECT_TRUE(isVoidGridSample(stored.centreSample()));
}

// An elevation tile of 514 x 514 samples whose one block holds them as a
// 1028 x 257 raster: the right count, every row out of place.
std::vector<uint8_t> tileOfAnotherShape() {
    std::vector<int16_t> samples(514 * 514);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(500 + i % 1028);
    const auto lerc = tilekit::encodeLerc(samples.data(), 1028, 257, 0.5);
    const auto frame = tilekit::zstdCompress(lerc.data(), lerc.size(), 1);
    // The header and level word of a sound tile of that size, then the block.
    const auto sound = tilekit::encodeXDem(std::vector<int16_t>(514 * 514), 514, {});
    std::vector<uint8_t> bytes(sound.begin(), sound.begin() + 38);
    for (const std::size_t offset : {std::size_t{46}, 46 + frame.size()})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(offset >> shift));
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

TEST(TileLoadingFaultsTest, ATileOfTheRightCountInAnotherShapeIsRefusedNamingItsBlock) {
    OneStoredTile stored("wrong-shape", tileOfAnotherShape());
    ASSERT_EQ(stored.model.localTiles().size(), 1u);
    const LogCapture log;
    stored.load({stored.tile});
    // No data rather than the tile's rows out of place.
    EXPECT_TRUE(isVoidGridSample(stored.centreSample()));
    const std::string said = log.find("reading dem file failed");
    EXPECT_NE(said.find(stored.tile.toString(",")), std::string::npos) << said;
    EXPECT_NE(said.find("xdem level 0 block 0/0: a 1028x257 raster where 514x514 is due"),
              std::string::npos)
        << said;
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
