// The elevation loader on legacy elevation files built from real SRTM data
// by orvanta-legacybuild: event order, grid samples against the source
// posts, cancel and stop, and broken files under a full load.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "DemLoaderTestData.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/LocalPlaneTables.h"
#include "core/WorldMeters.h"
#include "data/LegacyTileManager.h"
#include "data/LoadingStrategyAppLegacyTiles.h"
#include "data/RectDataSet.h"
#include "render/DemLoaderApp.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

/// The application directory the legacy-tree target builds, or empty.
std::string legacyTree() {
    const fs::path dir = fs::path(buildtree::binaryDir()) / "legacy-tree";
    return fs::exists(dir / "tiles/dem/4/134094.xdem") ? dir.string() : std::string();
}

using demtest::Events;
using demtest::Hgt;
using demtest::kPlaces;
using demtest::localOffset;
using demtest::Place;
using demtest::sharedData;

/// How long a whole pass over the legacy files may take.
constexpr std::chrono::seconds kPassTimeout(120);

const std::vector<int> kFullPass = {-1, 11, 10, 9, 8, 1000};

class LegacyDemLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared_ = sharedData();
        tree_ = legacyTree();
        if (shared_.empty() || tree_.empty()) {
            ORVANTA_SKIP() << "shared data or the legacy tree absent";
        }
        AppPaths::set(tree_, tree_ + "/docs", tree_ + "/cache");
    }
    DemLoaderApp::Sources sources() {
        DemLoaderApp::Sources s;
        s.data = data_;
        s.dataFormat = [] { return 0; };
        return s;
    }
    /// A writable copy of the tree, for tests that break files.
    std::string scratchTree(const std::string& name) {
        const std::string app = buildtree::binaryDir() + "/test-scratch/render/" + name;
        fs::remove_all(app);
        fs::create_directories(app);
        fs::copy(tree_ + "/tiles", app + "/tiles", fs::copy_options::recursive);
        AppPaths::set(app, app + "/docs", app + "/cache");
        return app;
    }

    std::string shared_;
    std::string tree_;
    std::shared_ptr<RectDataSet> data_ = std::make_shared<RectDataSet>();
};

TEST_F(LegacyDemLoaderTest, LoadsInOrderAndMatchesTheSourcePosts) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        Events events;  // outlives the loader that fires into it
        DemLoaderApp loader(sources());
        events.attach(loader);
        loader.updateShadows(AziAltJd{2.6, 0.35, 0});
        loader.loadData(place.viewpoint);
        ASSERT_TRUE(events.waitFor(1000, kPassTimeout));
        EXPECT_EQ(events.take(), kFullPass);
        for (const auto& dem : data_->dems) {
            EXPECT_TRUE(dem->loaded);
        }

        const Hgt hgt(shared_ + "/dem/" + place.file, place.south, place.west);
        for (const auto& dem : data_->dems) {
            std::vector<double> errors;
            std::vector<double> shifted;  // the same with the reference one cell off
            for (int row = -40; row < 40; row += 3) {
                for (int column = -40; column < 40; column += 3) {
                    const LatLng p = localToLatLng(
                        data_->location, PointF(row * dem->cellSize, column * dem->cellSize));
                    const LatLng q = localToLatLng(
                        data_->location,
                        PointF((row + 1) * dem->cellSize, (column + 1) * dem->cellSize));
                    if (p.latitude < place.south + 0.01 || p.latitude > place.south + 0.99 ||
                        p.longitude < place.west + 0.01 || p.longitude > place.west + 0.99) {
                        continue;
                    }
                    errors.push_back(std::abs(dem->elevationAt(row, column) - hgt.bilinear(p)));
                    shifted.push_back(std::abs(dem->elevationAt(row, column) - hgt.bilinear(q)));
                }
            }
            ASSERT_GT(errors.size(), 100u);
            std::sort(errors.begin(), errors.end());
            std::sort(shifted.begin(), shifted.end());
            const double median = errors[errors.size() / 2];
            // Two resamplings and whole metres truncated: a few metres where
            // the source is dense against the cell; one cell off is always
            // clearly worse.
            EXPECT_LT(median, 0.6 * shifted[shifted.size() / 2]) << dem->zoom;
            if (dem->zoom == 11) {
                EXPECT_LT(median, 4.0);
                EXPECT_LT(errors[errors.size() * 9 / 10], 15.0);
            }
        }
        const RectDemData& fine = *data_->dems[0];
        const PointF s = localOffset(*data_, place.summit);
        const int r = static_cast<int>(std::floor(s.first / fine.cellSize));
        const int c = static_cast<int>(std::floor(s.second / fine.cellSize));
        int best = -10000;
        for (int i = -3; i <= 3; ++i) {
            for (int j = -3; j <= 3; ++j) {
                best = std::max(best, fine.elevationAt(r + i, c + j));
            }
        }
        EXPECT_NEAR(best, place.summitPost, 25);
        // The zoom-8 grid reaches beyond the files present: 0 m there.
        const RectDemData& coarse = *data_->dems[3];
        EXPECT_EQ(coarse.elevationAt(-1000, -1000), 0);
        EXPECT_EQ(coarse.elevationAt(1000, 1000), 0);
    }
}

/// Cancels the strategy when the grid of a zoom is reported.
struct CancelAt final : LoadingStrategyCallback {
    void tileLoaded(int zoom, float) override {
        zooms.push_back(zoom);
        if (zoom == cancelZoom && strategy) {
            strategy->cancel();
        }
    }
    int cancelZoom = 0;
    LoadingStrategy* strategy = nullptr;
    std::vector<int> zooms;
};

TEST_F(LegacyDemLoaderTest, CancelInTheThirdGridStopsTheLoad) {
    CancelAt callback;
    callback.cancelZoom = 10;
    LoadingStrategyAppLegacyTiles strategy(&callback, std::make_shared<LegacyTileManagerApp>());
    callback.strategy = &strategy;
    EXPECT_EQ(strategy.type(), 0);
    data_->setLocation(kPlaces[0].viewpoint);
    data_->reset();
    EXPECT_FALSE(strategy.load(*data_, latLngToMeters(kPlaces[0].viewpoint), false));
    EXPECT_EQ(callback.zooms, (std::vector<int>{11, 10}));
    // The third grid was never written.
    EXPECT_EQ(std::count(data_->dems[2]->samples.begin(), data_->dems[2]->samples.end(),
                         RectDemData::kOffset),
              RectDemData::kCount);
    // The next load runs in full.
    callback.zooms.clear();
    callback.cancelZoom = 0;
    EXPECT_TRUE(strategy.load(*data_, latLngToMeters(kPlaces[0].viewpoint), false));
    EXPECT_EQ(callback.zooms, (std::vector<int>{11, 10, 9, 8}));
}

TEST_F(LegacyDemLoaderTest, CancelAndStopUnderLoad) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The log and the events outlive the loader that writes into them.
        auto log = round % 2 == 0 ? std::make_unique<LogCapture>() : nullptr;
        Events events;
        auto loader = std::make_unique<DemLoaderApp>(sources());
        events.attach(*loader);
        loader->updateShadows(AziAltJd{1.0, 0.3, 0});
        for (int i = 0; i < 3; ++i) {
            loader->loadData(kPlaces[i % 2].viewpoint);
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * round + 7 * i));
            loader->cancel();
        }
        events.take();
        if (round % 2 == 0) {
            // Stop in the middle of a load: the destructor joins within a
            // block's fill, not after the whole load. A loaded machine may
            // not have begun any of the cancelled loads yet: the stop comes
            // once a load is under way, so that its tile loader exists.
            loader->loadData(kPlaces[1].viewpoint);
            ASSERT_TRUE(events.waitForStart(kPassTimeout));
            std::this_thread::sleep_for(std::chrono::milliseconds(30 * round + 5));
            loader.reset();
            EXPECT_EQ(log->count("demloader stopped"), 1);
            EXPECT_EQ(log->count("tileloader stopped"), 1);
            continue;
        }
        loader->loadData(kPlaces[round % 2].viewpoint);
        ASSERT_TRUE(events.waitForLastPass(kPassTimeout));
        const auto list = events.take();
        const auto start = std::find(list.rbegin(), list.rend(), -1);
        ASSERT_NE(start, list.rend());
        EXPECT_EQ(std::vector<int>(start.base() - 1, list.end()), kFullPass);
    }
}

TEST_F(LegacyDemLoaderTest, BrokenFilesAreDeletedAndTheLoadGoesOn) {
    const std::string app = scratchTree("legacy-broken");
    const std::string dir = app + "/tiles/dem/4/";
    // The viewer's own file cut short, a neighbour replaced by garbage.
    fs::resize_file(dir + "134094.xdem", 40000);
    {
        std::ofstream(dir + "135094.xdem", std::ios::binary | std::ios::trunc)
            << std::string(3000, '\x7f');
    }
    const LogCapture log;
    Events events;
    DemLoaderApp loader(sources());
    events.attach(loader);
    loader.updateShadows(AziAltJd{1.0, 0.3, 0});
    loader.loadData(kPlaces[0].viewpoint);
    ASSERT_TRUE(events.waitFor(1000, kPassTimeout));
    EXPECT_EQ(events.take(), kFullPass);
    EXPECT_FALSE(fs::exists(dir + "134094.xdem"));
    EXPECT_FALSE(fs::exists(dir + "135094.xdem"));
    EXPECT_TRUE(fs::exists(dir + "134093.xdem"));
    EXPECT_TRUE(log.contains("delete the file"));
    EXPECT_TRUE(log.contains("invalid file '" + dir + "135094.xdem'. delete it"));
    // The broken area reads as 0 m; the intact file north of it has terrain.
    EXPECT_EQ(data_->dems[0]->elevationAt(0, 0), 0);
    const RectDemData& coarse = *data_->dems[3];
    const PointF north = localOffset(*data_, LatLng(47.9, 9.5));
    EXPECT_GT(coarse.elevationAt(static_cast<int>(std::floor(north.first / coarse.cellSize)),
                                 static_cast<int>(std::floor(north.second / coarse.cellSize))),
              300);
    EXPECT_TRUE(loader.isRunning());
}

}  // namespace
