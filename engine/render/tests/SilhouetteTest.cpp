// Silhouette computation: sample rules on a hand-made column, and horizon
// angles on real terrain against a brute-force horizon scan of the same grids.

#include <gtest/gtest.h>

#include "RealTerrainSupport.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/AppPaths.h"
#include "core/SilhouetteModel.h"
#include "data/RectDataSet.h"
#include "render/DemLoaderApp.h"
#include "render/SilhouetteLoader.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"

namespace {

using realterrain::gridElevation;
using realterrain::sharedData;

TEST(SilhouetteSampleTest, RidgesNeedAClearDropBehindANewMaximum) {
    auto model = std::make_unique<SilhouetteModel>();
    model->reset(100);
    struct Step {
        float distance, elevation;
        int ridges;
    };
    // Threshold max(5, d / 1536): 5 m here; exactly 5 m does not count.
    const Step steps[] = {
        {100, 150, 0},                   // first sample: the maximum
        {200, 300, 0},                   // higher angle: new maximum
        {300, 295, 0},                   // drop of exactly 5 m
        {400, 294, 1},                   // drop of 6 m: ridge at the maximum
        {500, 200, 1},                   // further down: no second ridge without a new maximum
        {600, 1000, 1}, {700, 1001, 1},  // rising only
    };
    for (const Step& s : steps) {
        addSilhouetteSample(*model, 7, s.distance, s.elevation, 0.0f);
        EXPECT_EQ(model->ridgeCount[7], s.ridges) << s.distance;
    }
    EXPECT_FLOAT_EQ(model->ridgeElevation[7 * 48], 300.0f);
    EXPECT_FLOAT_EQ(model->ridgeDistance[7 * 48], 200.0f);
    EXPECT_FLOAT_EQ(model->ridgeAngle[7 * 48], std::atan(1.0f));
    EXPECT_FLOAT_EQ(model->maxSlopeElevation[7], 1000.0f);  // 1001 m at 700 m is lower in angle
}



TEST(SilhouetteRealTest, HorizonMatchesABruteForceScan) {
    const std::string shared = sharedData();
    if (shared.empty()) {
        ORVANTA_SKIP() << "shared data absent";
    }
    realterrain::writeDemContainer(shared, "silhouette");

    // A valley in the Raetikon and Kala Patthar above Gorak Shep.
    for (const LatLng& viewpoint : {LatLng(47.1000, 9.7400), LatLng(27.9957, 86.8285)}) {
        SCOPED_TRACE(viewpoint.toString(1));
        auto data = std::make_shared<RectDataSet>();
        {
            DemLoaderApp::Sources s;
            s.data = data;
            s.dataFormat = [] { return 1; };
            std::mutex m;
            std::condition_variable cv;
            bool done = false;
            DemLoaderApp loader(s);
            loader.demChangedHandlers().add([&](int zoom) {
                std::lock_guard lock(m);
                done = zoom == 8;
                cv.notify_all();
            });
            loader.loadData(viewpoint);
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; }));
        }
        const int eye = data->dems[0]->elevationAt(0, 0) + 2;
        auto model = std::make_shared<SilhouetteModel>();
        std::mutex m;
        std::condition_variable cv;
        SilhouetteLoader silhouettes(data, model);
        // Notified under the mutex: a step finishing between the waiter's
        // check and its sleep would otherwise leave it waiting out the timeout.
        silhouettes.finishedListeners().add([&](int) {
            std::lock_guard lock(m);
            cv.notify_all();
        });
        silhouettes.setViewRange(AziSector(1000, 3000));
        silhouettes.restart(PointF(0.0f, 0.0f), eye);
        {
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(120),
                                    [&] { return silhouettes.isComplete(); }));
        }
        int compared = 0;
        silhouettes.withModel([&](const SilhouetteModel& result) {
            for (int c = 0; c < 16384; c += 37) {
                const double azimuth = c * 2 * M_PI / 16384;
                double best = -M_PI / 2;
                double bestTolerance = 0;
                for (const auto& grid : data->dems) {
                    const double cell = grid->cellSize;
                    const double from = grid->zoom == 11 ? 3727.7695 : 512 * cell;
                    for (double d = from; d <= 1022 * cell; d += cell / 2) {
                        const double e =
                            gridElevation(*grid, -d * std::cos(azimuth), d * std::sin(azimuth));
                        const double angle = std::atan((e - d * d * 6.54443e-8 - eye) / d);
                        if (angle > best) {
                            best = angle;
                            // One cell of sampling offset on a slope up to 1,
                            // plus the curvature table's whole metres.
                            bestTolerance = (cell + 1.0) / d + 1e-4;
                        }
                    }
                }
                const double computed = std::atan(result.maxSlope[static_cast<std::size_t>(c)]);
                if (result.maxSlopeDistance[static_cast<std::size_t>(c)] < 3727.0f) {
                    // The horizon is the near ground (sampled with the
                    // near-range falloff): it can only lie above the far one.
                    EXPECT_GE(computed, best - bestTolerance) << "column " << c;
                } else {
                    EXPECT_NEAR(computed, best, bestTolerance) << "column " << c;
                    ++compared;
                }
            }
        });
        EXPECT_GT(compared, 80);
    }
}

}  // namespace
