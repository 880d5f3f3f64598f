// The legacy elevation path below the strategy: the sub-tile cache, the
// loader pool on real legacy files (built from SRTM data by
// orvanta-legacybuild) and broken ones, and the model manager's loads and
// samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/Geodesy.h"
#include "core/ZstandardD.h"
#include "data/LegacyTileAppLoader.h"
#include "data/LegacyTileFiles.h"
#include "data/LegacyTileManager.h"
#include "data/ModelManagerAppLegacyTiles.h"
#include "data/SubTileCache.h"
#include "data/XDemTileReader.h"
#include "data/tests/TestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

/// The legacy tree the legacy-tree target builds, or empty.
std::string legacyTree() {
    const fs::path dir = fs::path(buildtree::binaryDir()) / "legacy-tree" / "tiles" / "dem" / "4";
    return fs::exists(dir / "134094.xdem") ? dir.string() + "/" : std::string();
}

TEST(SubTileCache, LeastRecentlyUsedEvictionAndStatistics) {
    SubTileCache fresh(48);
    EXPECT_EQ(fresh.size(), 48);
    EXPECT_EQ(fresh.statsText(), "0/0 reloaded tiles");

    SubTileCache cache(2);
    cache.statistics = true;
    const GridKey a{1, 2}, b{1, 3}, c{2, 2};
    const int slotA = cache.acquire(a);
    const int slotB = cache.acquire(b);
    EXPECT_NE(slotA, slotB);
    cache.touch(a);  // b is now the least recently used
    const int slotC = cache.acquire(c);
    EXPECT_EQ(slotC, slotB);
    EXPECT_FALSE(cache.contains(b));
    EXPECT_TRUE(cache.contains(a));
    EXPECT_EQ(cache.slotOf(c), slotB);
    EXPECT_EQ(cache.slotOf(b), -1);
    EXPECT_EQ(cache.acquire(a), slotA);  // present: same slot, no load
    EXPECT_EQ(cache.acquire(b), slotC);  // c is the oldest now; b comes back
    EXPECT_EQ(cache.statsText(), "1/4 reloaded tiles");
    (*cache.buffer(slotA))[0] = 42;
    cache.reset();
    EXPECT_FALSE(cache.contains(a));
    EXPECT_EQ(cache.statsText(), "0/0 reloaded tiles");
    EXPECT_EQ((*cache.buffer(slotA))[0], 42);  // buffers keep their samples
    cache.grow(5);
    EXPECT_EQ(cache.size(), 5);
}

class LegacyLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree_ = legacyTree();
        if (tree_.empty()) {
            ORVANTA_SKIP() << "legacy tree not built (needs the shared data)";
        }
        dir_ = datatest::scratchDir(
            "legacy-loader/" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    std::shared_ptr<LegacyTileAppLoader::Task> task(const std::string& path, GridKey subTile,
                                                    int level, int16_t fill) {
        auto t = std::make_shared<LegacyTileAppLoader::Task>();
        t->path = path;
        t->tile = AreaTile{94, 134};
        t->subTile = subTile;
        t->level = level;
        t->buffer =
            std::make_shared<std::vector<int16_t>>(LegacyTileAppLoader::kSubTileCount, fill);
        return t;
    }
    std::string copy(const std::string& name) {
        const std::string to = dir_ + "/" + name;
        fs::copy_file(tree_ + name, to, fs::copy_options::overwrite_existing);
        return to;
    }

    std::string tree_;
    std::string dir_;
};

TEST_F(LegacyLoaderTest, ReadsSubTilesAndReusesTheOpenFile) {
    LegacyTileAppLoader loader(1);
    loader.waitUntilIdle();  // nothing queued: returns at once
    const std::string path = tree_ + "134094.xdem";
    // Level 0 sub-tile (4, 6) holds Liechtenstein and the Rätikon; level 3
    // is the whole file in one.
    auto fine = task(path, GridKey{4, 6}, 0, -1);
    auto coarse = task(path, GridKey{0, 0}, 3, -1);
    loader.addTask(fine);
    loader.addTask(coarse);
    loader.waitUntilIdle();
    EXPECT_TRUE(fine->loaded);
    EXPECT_TRUE(coarse->loaded);
    EXPECT_EQ(loader.opened(), 1);
    // The same blocks decoded here directly.
    XDemTileReaderFile reader(path);
    ZstandardD z;
    std::vector<int16_t> expected(LegacyTileAppLoader::kSubTileCount);
    ASSERT_TRUE(reader.read(z, 0, 6, 4, expected.data(), expected.size(), true));
    EXPECT_EQ(*fine->buffer, expected);
    ASSERT_TRUE(reader.read(z, 3, 0, 0, expected.data(), expected.size(), true));
    EXPECT_EQ(*coarse->buffer, expected);
    EXPECT_GT(*std::max_element(fine->buffer->begin(), fine->buffer->end()), 2500);
}

TEST_F(LegacyLoaderTest, UnreadableFilesAreReportedAndBrokenOnesDeleted) {
    const std::string missing = dir_ + "/134095.xdem";
    const std::string garbage = dir_ + "/135095.xdem";
    { std::ofstream(garbage, std::ios::binary) << std::string(5000, 'x'); }
    // A good header whose blocks were cut off.
    const std::string truncated = copy("134094.xdem");
    fs::resize_file(truncated, 40000);
    struct Case {
        std::string path;
        std::string logged;
    };
    const Case cases[] = {
        {missing, "cannot find file '" + missing + "'."},
        {garbage, "invalid file '" + garbage + "'. delete it"},
        {truncated, "reading dem file failed '" + truncated + "'. delete the file. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const LogCapture log;
        LegacyTileAppLoader loader(2);
        auto t = task(c.path, GridKey{4, 6}, 0, 77);
        loader.addTask(t);
        loader.waitUntilIdle();
        EXPECT_FALSE(t->loaded);
        EXPECT_TRUE(log.contains(c.logged)) << ::testing::PrintToString(log.lines());
        EXPECT_TRUE(log.contains("reading dem file failed '" + c.path + "'"));
        if (c.path != truncated) {
            // The pool leaves the buffer alone; the model decides.
            EXPECT_EQ(std::count(t->buffer->begin(), t->buffer->end(), int16_t{77}),
                      static_cast<long>(LegacyTileAppLoader::kSubTileCount));
        }
        EXPECT_FALSE(fs::exists(c.path)) << "deleted or never there";
    }
}

TEST_F(LegacyLoaderTest, StoppingWithTasksQueuedDropsThemAndJoins) {
    const LogCapture log;
    std::vector<std::shared_ptr<LegacyTileAppLoader::Task>> tasks;
    for (int i = 0; i < 64; ++i) {
        tasks.push_back(task(tree_ + "189108.xdem", GridKey{i / 8, i % 8}, 0, -5));
    }
    {
        LegacyTileAppLoader loader(1);
        for (const auto& t : tasks) {
            loader.addTask(t);
        }
    }
    EXPECT_EQ(log.count("tileloader stopped"), 1);
    // Tasks in hand finished; the rest were dropped untouched.
    const auto done =
        std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t->loaded; });
    EXPECT_LT(done, 64);
    for (const auto& t : tasks) {
        if (!t->loaded) {
            EXPECT_EQ((*t->buffer)[0], -5);
        }
    }
}

TEST_F(LegacyLoaderTest, ClearTasksFromAnotherThreadWhileLoading) {
    for (int round = 0; round < 8; ++round) {
        LegacyTileAppLoader loader(3);
        std::vector<std::shared_ptr<LegacyTileAppLoader::Task>> tasks;
        for (int i = 0; i < 32; ++i) {
            tasks.push_back(task(tree_ + "134094.xdem", GridKey{i / 8, i % 8}, 0, -5));
            loader.addTask(tasks.back());
        }
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(round));
            loader.clearTasks();
        });
        loader.waitUntilIdle();
        canceller.join();
        loader.waitUntilIdle();
        // Each task was either loaded whole or dropped untouched.
        for (const auto& t : tasks) {
            const auto untouched = std::count(t->buffer->begin(), t->buffer->end(), int16_t{-5});
            if (t->loaded)
                EXPECT_LT(untouched, static_cast<long>(LegacyTileAppLoader::kSubTileCount));
            else
                EXPECT_EQ(untouched, static_cast<long>(LegacyTileAppLoader::kSubTileCount));
        }
        // Nothing is left queued, and the pool still serves a new task.
        auto after = task(tree_ + "134094.xdem", GridKey{0, 0}, 0, -5);
        loader.addTask(after);
        loader.waitUntilIdle();
        EXPECT_TRUE(after->loaded) << round;
    }
}

/// The source-grid index of a position at the manager's level: the inverse
/// of the strategy's u, v without the local projection.
GridKey sourceIndex(const ModelManagerAppLegacyTiles& model, const WorldMeters& centre,
                    const LatLng& p) {
    const WorldMeters w = latLngToMeters(p);
    return GridKey{static_cast<int32_t>(
                       std::floor((w.y - centre.y + model.originFirst()) / model.resolution())),
                   static_cast<int32_t>(
                       std::floor((w.x - centre.x + model.originSecond()) / model.resolution()))};
}

class LegacyModelTest : public LegacyLoaderTest {
protected:
    void SetUp() override {
        LegacyLoaderTest::SetUp();
        if (tree_.empty()) {
            return;
        }
        app_ = dir_ + "/app";
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        fs::create_directories(LegacyTileInfo::directory(TileInfo::Dem));
        for (const char* name : {"134094.xdem", "134093.xdem", "135094.xdem", "135093.xdem"}) {
            fs::copy_file(tree_ + name, LegacyTileInfo::directory(TileInfo::Dem) + name);
        }
    }
    /// A box of projected offsets from the centre.
    static RectD box(double first, double second, double size) {
        return RectD(PointD{first, second}, PointD{first + size, second + size});
    }

    std::string app_;
    const LatLng viewpoint_{47.1000, 9.7400};  // Brandnertal
    const LatLng summit_{47.0533, 9.7075};     // Schesaplana, highest post 2937 m
    LegacyTileManagerApp manager_;
};

TEST_F(LegacyModelTest, SamplesTheSummitFromTheFiles) {
    ModelManagerAppLegacyTiles model;
    const WorldMeters centre = latLngToMeters(viewpoint_);
    model.prepare(manager_, centre, false);
    EXPECT_EQ(model.tiles().size(), 4u);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        model.setLevel(level);
        EXPECT_FLOAT_EQ(model.resolution(), static_cast<float>(38.21851414258813 * (1 << level)));
        model.load({box(-20000, -20000, 30000)});
        const GridKey at = sourceIndex(model, centre, summit_);
        int best = -10000;
        for (int i = -2; i <= 2; ++i) {
            for (int j = -2; j <= 2; ++j) {
                best = std::max<int>(best, model.sample(at.first + i, at.second + j));
            }
        }
        // The finest level holds nearly the post; coarser ones fall short
        // of a sharp summit.
        EXPECT_NEAR(best, 2937, level == 0 ? 25 : 40 * (1 << level));
        EXPECT_LE(best, 2950);
    }
}

TEST_F(LegacyModelTest, GrowsTheCacheAndReusesCachedSubTiles) {
    const LogCapture log;
    ModelManagerAppLegacyTiles model;
    const WorldMeters centre = latLngToMeters(viewpoint_);
    model.prepare(manager_, centre, true);
    model.setLevel(0);
    const double block = model.resolution() * 512.0;
    // 6 x 10 sub-tiles: their edges are where the source grid's are.
    const double f0 =
        std::floor((0.0 + model.originFirst()) / block) * block - model.originFirst() + 1.0;
    const double s0 =
        std::floor((0.0 + model.originSecond()) / block) * block - model.originSecond() + 1.0;
    const RectD wide(PointD{f0, s0}, PointD{f0 + 6 * block - 2.0, s0 + 10 * block - 2.0});
    model.load({wide});
    EXPECT_TRUE(log.contains("increase tilecache to 60 tiles"));
    EXPECT_EQ(model.cache().size(), 60);
    EXPECT_EQ(log.count("] load: "), 60);
    const int opened = model.loader().opened();
    model.load({wide});  // all cached: no task, only stamps
    EXPECT_EQ(log.count("] load: "), 60);
    EXPECT_EQ(model.loader().opened(), opened);
    EXPECT_EQ(model.cacheStatsText(), "0/60 reloaded tiles");
}

TEST_F(LegacyModelTest, MissingOrUnreadableSourcesReadAsZero) {
    const LogCapture log;  // outlives the pool that writes into it
    ModelManagerAppLegacyTiles model;
    const WorldMeters centre = latLngToMeters(viewpoint_);
    const WorldMeters s = latLngToMeters(summit_);
    // A few metres around the summit: one sub-tile at either level, so both
    // take the cache's first slot.
    const RectD atSummit = box(s.y - centre.y - 5.0, s.x - centre.x - 5.0, 10.0);
    model.prepare(manager_, centre, false);
    model.setLevel(1);
    model.load({atSummit});
    const GridKey coarse = sourceIndex(model, centre, summit_);
    ASSERT_GT(model.sample(coarse.first, coarse.second), 2000);
    // The file breaks after it was found. The level-0 sub-tile lands in the
    // slot that holds the level-1 samples; a failed read must not leave
    // them standing as terrain.
    const std::string path = LegacyTileInfo::directory(TileInfo::Dem) + "134094.xdem";
    fs::resize_file(path, 40000);
    model.setLevel(0);
    model.load({atSummit});
    EXPECT_TRUE(log.contains("delete the file"));
    EXPECT_FALSE(fs::exists(path));
    const GridKey fine = sourceIndex(model, centre, summit_);
    const int32_t f0 = fine.first / 512 * 512;
    const int32_t s0 = fine.second / 512 * 512;
    int nonzero = 0;
    for (int i = 0; i < 512; ++i) {
        for (int j = 0; j < 512; ++j) {
            nonzero += model.sample(f0 + i, s0 + j) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(nonzero, 0);
    // Beyond every file found: no sub-tile, 0 m.
    EXPECT_EQ(model.sample(fine.first + 100000, fine.second), 0);
}

}  // namespace
