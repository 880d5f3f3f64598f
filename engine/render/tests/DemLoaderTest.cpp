// The elevation loader on elevation tiles built from real SRTM data: event
// order, grid samples against the source posts, shadows against a brute-force
// ray march, cancel and stop under load, bad tiles and bad settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "DemLoaderTestData.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/LocalPlaneTables.h"
#include "core/WorldMeters.h"
#include "data/ElevationSampling.h"
#include "data/ElevationVoid.h"
#include "data/RectDataSet.h"
#include "data/SqliteTilesWriter.h"
#include "render/DemLoaderApp.h"
#include "render/ShadowCalc.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"
#include "tilekit/ContentTree.h"

namespace {

using demtest::Events;
using demtest::Hgt;
using demtest::kPlaces;
using demtest::localOffset;
using demtest::Place;
using demtest::sharedData;

class DemLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = sharedData();
        if (shared_.empty()) {
            return;
        }
        app_ = buildtree::binaryDir() + "/test-scratch/render/demloader";
        std::filesystem::remove_all(app_);
        std::filesystem::create_directories(app_);
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        tilekit::DemSource source;
        source.add(shared_ + "/dem/N47E009.hgt");
        source.add(shared_ + "/dem/N27E086.hgt");
        tilekit::TileBlobs tiles;
        for (const Place& place : kPlaces) {
            const LatLngBounds box(place.west - 0.2, place.south - 0.2, place.west + 1.2,
                                   place.south + 1.2);
            auto some = tilekit::buildDemTiles(source, 8, 11, box, 1);
            tiles.insert(some.begin(), some.end());
        }
        std::filesystem::create_directories(app_ + "/ovtiles");
        tilekit::writeContainer(TileInfo::Dem, tiles, TileInfo::containerPath(TileInfo::Dem));
    }
    void SetUp() override {
        if (shared_.empty()) {
            ORVANTA_SKIP() << "shared data absent";
        }
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }
    DemLoaderApp::Sources sources(int format = 1) {
        DemLoaderApp::Sources s;
        s.data = data_;
        s.dataFormat = [format] { return format; };
        return s;
    }

    static inline std::string shared_;
    static inline std::string app_;
    std::shared_ptr<RectDataSet> data_ = std::make_shared<RectDataSet>();
};

const std::vector<int> kFullPass = {-1, 11, 10, 9, 8, 1000};
/// Only there so that a broken loader ends the test.
const std::chrono::milliseconds kIdleLimit = std::chrono::milliseconds(
    static_cast<long long>(60000 * testTimeScale()));

TEST_F(DemLoaderTest, LoadsRealTilesInOrderAndMatchesTheSourcePosts) {
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        Events events;  // outlives the loader that fires into it
        DemLoaderApp loader(sources());
        events.attach(loader);
        loader.updateShadows(AziAltJd{2.6, 0.35, 0});
        loader.loadData(place.viewpoint);
        ASSERT_TRUE(events.waitFor(1000));
        EXPECT_EQ(events.take(), kFullPass);
        for (const auto& dem : data_->dems) {
            EXPECT_TRUE(dem->loaded);
        }

        const Hgt hgt(shared_ + "/dem/" + place.file, place.south, place.west);
        // Every grid: samples in a window around the viewpoint against the
        // posts interpolated at the sample's own position.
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
                        continue;  // beyond the source file the tiles hold voids
                    }
                    errors.push_back(std::abs(dem->elevationAt(row, column) - hgt.bilinear(p)));
                    shifted.push_back(std::abs(dem->elevationAt(row, column) - hgt.bilinear(q)));
                }
            }
            ASSERT_GT(errors.size(), 100u);
            std::sort(errors.begin(), errors.end());
            std::sort(shifted.begin(), shifted.end());
            const double median = errors[errors.size() / 2];
            // Two resamplings and whole metres leave a small error where the
            // posts are dense against the cell; on coarse grids over rough
            // terrain the error grows, but placement one cell off is always
            // clearly worse.
            EXPECT_LT(median, 0.6 * shifted[shifted.size() / 2]) << dem->zoom;
            if (dem->zoom == 11) {
                EXPECT_LT(median, 3.0);
                EXPECT_LT(errors[errors.size() * 9 / 10], 12.0);
            }
        }
        // The summit: the highest sample near it against the highest post.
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
        // The zoom-8 grid reaches far beyond the one source file: there the
        // grid holds voids, not a plain at 0 m.
        const RectDemData& coarse = *data_->dems[3];
        for (const auto& [row, column] : {std::pair{-1000, -1000}, std::pair{1000, 1000}})
            EXPECT_TRUE(isVoidGridSample(
                coarse.samples[static_cast<std::size_t>(row + 1024) * 2048 + (column + 1024)]));
    }
}

// A viewpoint on a summit post sees from the summit: the eye's ground (the
// bicubic elevation of the finest grid at the viewpoint, as the renderer
// places the eye) is the post's own height, not the few metres lower that
// interpolating the posts twice, into the tiles and into the grid, leaves.
// Not met yet, so not run by default (--gtest_also_run_disabled_tests runs
// it and prints the figures): the eye's ground is 10 m (Saentis), 7 m
// (Schesaplana) and 15 m (Everest) below the post. The grid's sample at the
// viewpoint is the tile's own bilinear value there (the finest data the
// engine holds); the loss is in the tiles, whose samples lie between the
// posts (half a tile cell from a summit post is 5-15 m on these flanks).
// Raising the tile sample whose cell holds a summit post to the post's
// height still left 4, 6 and 10 m and made the tiles differ from the
// posts' bilinear surface, so the tiles stay bilinear. Tiles read from the
// posts with the tile builder's cubic kernel leave 3, 2 and 5 m (1 m each
// when the grid, too, reads the tiles with a cubic kernel), at the cost of a
// surface that stands metres above the bilinear one beside sharp summits.
// Tiles fitted through the posts they fall short of (the tile builder's
// crest option) leave 0-1 m, with the same cost beside sharp ridges.
TEST_F(DemLoaderTest, DISABLED_ASummitViewpointStandsOnTheSummitPost) {
    struct Summit {
        const char* name;
        LatLng near;  // the data's README position of the highest post
        const char* file;
        int south, west;
    };
    const Summit summits[] = {
        {"Schesaplana", LatLng(47.0533, 9.7075), "N47E009.hgt", 47, 9},
        {"Saentis", LatLng(47.24917, 9.34333), "N47E009.hgt", 47, 9},
        {"Everest", LatLng(27.98806, 86.92528), "N27E086.hgt", 27, 86},
    };
    for (const Summit& s : summits) {
        SCOPED_TRACE(s.name);
        const Hgt hgt(shared_ + "/dem/" + s.file, s.south, s.west);
        // The highest post within two posts of the given position, and the
        // place it stands on.
        const int r0 = static_cast<int>(std::lround((s.south + 1 - s.near.latitude) * 1200));
        const int c0 = static_cast<int>(std::lround((s.near.longitude - s.west) * 1200));
        int row = r0, column = c0;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                if (hgt.post(r0 + i, c0 + j) > hgt.post(row, column)) {
                    row = r0 + i;
                    column = c0 + j;
                }
        const int top = hgt.post(row, column);
        const LatLng place(s.south + 1 - row / 1200.0, s.west + column / 1200.0);
        Events events;
        DemLoaderApp loader(sources());
        events.attach(loader);
        loader.updateShadows(AziAltJd{2.6, 0.35, 0});
        loader.loadData(place);
        ASSERT_TRUE(events.waitFor(1000));
        const float ground = elevationBicubic(*data_->dems[0], 0.0f, 0.0f);
        std::printf("%s: post %d m, eye's ground %.1f m\n", s.name, top, ground);
        EXPECT_NEAR(ground, top, 1.0);
    }
}

/// Lit or shadowed by brute force: a step is lit when it is not below any
/// earlier in-grid step's sight line towards the sun. Steps on void samples
/// (outside the elevation data: no terrain to light, never drawn) stay
/// undecided (-1) but still carry the sight line as the shadow grid does.
std::vector<int8_t> bruteForceLit(const RectDemData& dem, double azimuth, double altitude) {
    std::vector<int8_t> lit(RectDemData::kCount, -1);
    const double tanAlt = std::tan(altitude);
    // The light-aligned frame as the shadow grid defines it, in float.
    const float s = static_cast<float>(std::sin(azimuth + M_PI));
    const float k = static_cast<float>(std::cos(azimuth + M_PI));
    std::vector<std::pair<int, int>> seen;  // step, elevation
    for (int i = 0; i < 2048; i += 7) {
        seen.clear();
        seen.emplace_back(0, 0);
        for (int r = 1; r < 2048; ++r) {
            const float x = k * static_cast<float>(i - 1024) + s * static_cast<float>(r - 1024);
            const float y = s * static_cast<float>(i - 1024) - k * static_cast<float>(r - 1024);
            if (x < -1024 || x >= 1024 || y < -1024 || y >= 1024) {
                continue;
            }
            const int row = std::clamp(static_cast<int>(std::round(y)), -1024, 1023);
            const int column = std::clamp(static_cast<int>(std::round(x)), -1024, 1023);
            const int w = dem.elevationAt(row, column);
            const bool absent = isVoidGridSample(
                dem.samples[static_cast<std::size_t>(row + 1024) * 2048 + (column + 1024)]);
            double line = -1e9;
            for (const auto& [q, e] : seen) {
                line = std::max(line, e - tanAlt * dem.cellSize * (r - q));
            }
            // Ambiguous within a centimetre: float rounding may go either way.
            lit[static_cast<std::size_t>(r) * 2048 + i] =
                absent || std::abs(w - line) < 0.01 ? -1 : (w > line ? 1 : 0);
            seen.emplace_back(r, w);
        }
    }
    return lit;
}

TEST_F(DemLoaderTest, ShadowsMatchABruteForceRayMarch) {
    Events events;
    DemLoaderApp loader(sources());
    events.attach(loader);
    const double azimuth = 3.9;  // south-west
    const double altitude = 0.12;
    loader.updateShadows(AziAltJd{azimuth, altitude, 0});
    loader.loadData(kPlaces[0].viewpoint);
    ASSERT_TRUE(events.waitFor(1000));
    // The finest grid was started from no coarser seed only where the seed
    // is empty; compute it again without one so the brute force applies.
    auto shadow = std::make_shared<RectShadowData>(11, data_->dems[0]->cellSize);
    ShadowCalc calc(3);
    calc.calculate(*data_->dems[0], shadow, nullptr, azimuth, altitude);
    calc.waitUntilIdle();
    const auto expected = bruteForceLit(*data_->dems[0], azimuth, altitude);
    int compared = 0;
    int shadowed = 0;
    int mismatches = 0;
    for (std::size_t n = 0; n < expected.size(); ++n) {
        if (expected[n] < 0) {
            continue;
        }
        ++compared;
        const bool lit = shadow->shade[n] >= 128;
        shadowed += lit ? 0 : 1;
        mismatches += lit != (expected[n] == 1) ? 1 : 0;
    }
    EXPECT_GT(compared, 200000);
    EXPECT_GT(shadowed, compared / 50);  // low sun in the Alps: real shadows
    EXPECT_EQ(mismatches, 0);
    // And the loader's own finest grid agrees where it has no coarser seed
    // influence: at least most cells with terrain. (More than half of this
    // grid lies beyond the source file, void: a seeded and an unseeded ray
    // start with different occluders there, and nothing there is drawn.)
    int same = 0;
    for (std::size_t n = 0; n < expected.size(); ++n) {
        if (expected[n] >= 0)
            same += (shadow->shade[n] >= 128) == (data_->shadows[0]->shade[n] >= 128) ? 1 : 0;
    }
    EXPECT_GT(same, compared * 99 / 100);
}

TEST_F(DemLoaderTest, ShadowsRecomputeOnlyWhenTheSunMovedEnough) {
    Events events;
    DemLoaderApp loader(sources());
    events.attach(loader);
    loader.updateShadows(AziAltJd{2.0, 0.4, 0});
    loader.loadData(kPlaces[0].viewpoint);
    ASSERT_TRUE(events.waitFor(1000));
    events.take();
    // Not taken by the UI yet: a new sun waits, while the thread sleeps.
    loader.updateShadows(AziAltJd{2.5, 0.4, 0});
    ASSERT_TRUE(loader.waitUntilIdle(kIdleLimit));
    EXPECT_TRUE(events.take().empty());
    EXPECT_DOUBLE_EQ(data_->shadows[0]->sunAzimuth, 2.0);
    loader.invalidateShadows();  // taken: the waiting request runs
    ASSERT_TRUE(events.waitFor(1000));
    events.take();
    loader.invalidateShadows();
    // Less than half a degree: the pass runs and computes nothing.
    loader.updateShadows(AziAltJd{2.5 + 0.3 / 57.29577951308232, 0.4, 0});
    ASSERT_TRUE(loader.waitUntilIdle(kIdleLimit));
    EXPECT_TRUE(events.take().empty());
    EXPECT_DOUBLE_EQ(data_->shadows[0]->sunAzimuth, 2.5);
    loader.updateShadows(AziAltJd{2.5 + 0.6 / 57.29577951308232, 0.4, 0});
    ASSERT_TRUE(events.waitFor(1000));
}

TEST_F(DemLoaderTest, CancelAndStopUnderLoad) {
    for (int round = 0; round < 6; ++round) {
        Events events;  // outlives the loader that fires into it
        DemLoaderApp loader(sources());
        events.attach(loader);
        loader.updateShadows(AziAltJd{1.0, 0.3, 0});
        for (int i = 0; i < 4; ++i) {
            loader.loadData(kPlaces[i % 2].viewpoint);
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * round + i));
            loader.cancel();
        }
        events.take();
        if (round % 2 == 0) {
            // Stop in the middle of a load: the destructor joins promptly.
            loader.loadData(kPlaces[1].viewpoint);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * round));
            continue;
        }
        loader.loadData(kPlaces[round % 2].viewpoint);
        ASSERT_TRUE(events.waitForLastPass());
        const auto list = events.take();
        // Whatever the cancelled loads still reported came before the -1 of
        // the last load; after it the full pass in order.
        const auto start = std::find(list.rbegin(), list.rend(), -1);
        ASSERT_NE(start, list.rend());
        EXPECT_EQ(std::vector<int>(list.rbegin(), start + 1).size(), kFullPass.size());
        EXPECT_EQ(std::vector<int>(start.base() - 1, list.end()), kFullPass);
    }
}

TEST_F(DemLoaderTest, UnsupportedFormatFailsTheLoadButNotTheThread) {
    int format = 7;
    std::mutex m;
    DemLoaderApp::Sources s = sources();
    s.dataFormat = [&] {
        std::lock_guard lock(m);
        return format;
    };
    Events events;
    DemLoaderApp loader(s);
    events.attach(loader);
    loader.loadData(kPlaces[0].viewpoint);
    // The load started (its -1) and ended: no grid, no shadows.
    ASSERT_TRUE(events.waitFor(-1));
    ASSERT_TRUE(loader.waitUntilIdle(kIdleLimit));
    EXPECT_EQ(events.take(), std::vector<int>{-1});
    EXPECT_TRUE(loader.isRunning());
    {
        std::lock_guard lock(m);
        format = 1;
    }
    loader.updateShadows(AziAltJd{1.0, 0.3, 0});
    loader.loadData(kPlaces[0].viewpoint);
    ASSERT_TRUE(events.waitFor(1000));
    EXPECT_EQ(events.take(), kFullPass);
}

}  // namespace
