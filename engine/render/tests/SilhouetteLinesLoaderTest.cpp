// Silhouette lines built by the running silhouette worker: on real terrain
// the horizon line follows a brute-force horizon scan and every ridge line
// runs through points the scan sees as skyline; under a worker that marches,
// restarts and is read and cleared by the engine thread at the same time, the
// lines end up as a fresh build from the final tables, and those tables as a
// plain march from the last restart's position.

#include <gtest/gtest.h>

#include "RealTerrainSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/AppPaths.h"
#include "core/SilhouetteModel.h"
#include "data/RectDataSet.h"
#include "render/DemLoaderApp.h"
#include "render/SilhouetteCalculator.h"
#include "render/SilhouetteLinesModel.h"
#include "render/SilhouetteLoader.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "testsupport/WaitUntil.h"

namespace {

using realterrain::gridElevation;
using realterrain::sharedData;

using Line = SilhouetteLinesModel::Line;

/// Waits (polling, as a frame loop would) until the loader has marched every
/// sector through every grid.
bool waitComplete(SilhouetteLoader& loader, std::chrono::seconds timeout) {
    return waitUntil([&] { return loader.isComplete(); }, timeout);
}

/// Elevation grids filled with a smooth ridged terrain, all loaded; only the
/// first `count` grids are kept.
std::shared_ptr<RectDataSet> syntheticGrids(std::size_t count) {
    auto data = std::make_shared<RectDataSet>();
    data->dems.resize(count);
    for (const auto& dem : data->dems) {
        for (int r = -1024; r < 1024; ++r) {
            for (int c = -1024; c < 1024; ++c) {
                const double x = r * dem->cellSize, y = c * dem->cellSize;
                const double e = 1000 + 600 * std::sin(x / 3000) * std::cos(y / 2500) +
                                 200 * std::sin((x + 2 * y) / 900);
                dem->samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                    static_cast<int16_t>(e + 4096);
            }
        }
        data->markLoaded(dem->zoom);
    }
    return data;
}

void expectSameLines(const SilhouetteLinesModel::Lines& a, const SilhouetteLinesModel::Lines& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_EQ(a[k]->size(), b[k]->size()) << k;
        for (std::size_t p = 0; p < a[k]->size(); ++p) {
            const auto& u = (*a[k])[p];
            const auto& v = (*b[k])[p];
            ASSERT_EQ(u.column, v.column);
            ASSERT_EQ(u.distance, v.distance);
            ASSERT_EQ(u.elevation, v.elevation);
            ASSERT_EQ(u.offsetX, v.offsetX);
            ASSERT_EQ(u.offsetY, v.offsetY);
        }
    }
}

TEST(SilhouetteLinesLoaderTest, EngineThreadReadsAndClearsWhileTheWorkerMarches) {
    auto data = syntheticGrids(1);
    auto model = SilhouetteLinesModel::makeModel();
    SilhouetteLinesModel& lines = *SilhouetteLinesModel::of(*model);
    std::atomic<int> steps{0};
    SilhouetteLoader loader(data, model);
    loader.finishedListeners().add([&](int sector) {
        if (sector >= 0) {
            ++steps;
        }
    });
    EXPECT_FALSE(loader.hasAnyResult());  // nothing marched before the first restart
    double touched = 0;
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        loader.markDirty();
        lines.clear();
        loader.trigger();  // a trigger racing the restart must not start the new run early
        loader.restart(PointF(200.0f * round, -100.0f * round), 1100 + 50 * round);
        const int until = steps + (round < kRounds - 1 ? 1 + round % 3 : 1000);
        for (int frame = 0; steps < until && !loader.isComplete(); ++frame) {
            loader.setViewRange(AziSector(3000 * round + 40 * frame, 2500));
            for (int s = 0; s < 32; ++s) {
                for (const auto& line : *lines.linesForSector(s)) {
                    for (const auto& point : *line) {
                        touched += point.offsetY;
                    }
                }
                if (const auto fill = lines.fillForSector(s)) {
                    touched += static_cast<double>(fill->size());
                }
            }
            if (frame % 5 == 4) {
                lines.clear();
            }
            loader.trigger();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(waitComplete(loader, std::chrono::seconds(300)));
    EXPECT_FALSE(loader.isDirty());
    EXPECT_TRUE(loader.hasAnyResult());
    EXPECT_EQ(loader.lines(), &lines);
    EXPECT_TRUE(std::isfinite(touched));

    // What the engine thread draws now (never inside withModel: the step
    // mutex is the lines' table guard and must not be taken twice).
    lines.buildAll();
    std::vector<SilhouetteLinesModel::SharedLines> drawn;
    for (int s = 0; s < 32; ++s) {
        EXPECT_EQ(lines.builtLevel(s), 1);
        drawn.push_back(lines.linesForSector(s));
    }
    loader.withModel([&](SilhouetteModel& tables) {
        EXPECT_EQ(tables.eyeElevation, 1100 + 50 * (kRounds - 1));
        // The last run marched every sector from the last restart's position.
        auto reference = std::make_shared<SilhouetteModel>();
        reference->reset(1100 + 50 * (kRounds - 1));
        SilhouetteCalculator march(*data, *reference);
        for (int s = 0; s < 32; ++s) {
            march.processSector(s, PointF(200.0f * (kRounds - 1), -100.0f * (kRounds - 1)));
        }
        EXPECT_TRUE(tables.maxSlope == reference->maxSlope);
        EXPECT_TRUE(tables.maxSlopeDistance == reference->maxSlopeDistance);
        EXPECT_TRUE(tables.ridgeCount == reference->ridgeCount);
        SilhouetteLinesModel fresh(tables);
        for (int s = 0; s < 32; ++s) {
            SCOPED_TRACE(s);
            expectSameLines(*drawn[static_cast<std::size_t>(s)], *fresh.linesForSector(s));
            expectSameLines({lines.fillForSector(s)}, {fresh.fillForSector(s)});
        }
    });
}



/// Brute-force horizon along one column: the highest elevation angle of the
/// far terrain (beyond the near range) up to a distance, with the tolerance
/// of the grid the maximum came from.
struct Scan {
    double angle = -M_PI / 2;
    double tolerance = 0;
};

Scan scanColumn(const RectDataSet& data, int eye, int column, double upTo) {
    const double azimuth = column * 2 * M_PI / 16384;
    Scan best;
    for (const auto& grid : data.dems) {
        const double cell = grid->cellSize;
        const double from = grid->zoom == 11 ? 3727.7695 : 512 * cell;
        for (double d = from; d <= std::min(1022 * cell, upTo); d += cell / 2) {
            const double e = gridElevation(*grid, -d * std::cos(azimuth), d * std::sin(azimuth));
            const double angle = std::atan((e - d * d * 6.54443e-8 - eye) / d);
            if (angle > best.angle) {
                best.angle = angle;
                // A cell of sampling offset on slopes up to 1, and the whole
                // metres of the curvature table.
                best.tolerance = (cell + 1.0) / d + 1e-4;
            }
        }
    }
    return best;
}

/// Cell size of the grid the march samples at a distance.
double cellAt(const RectDataSet& data, double distance) {
    for (const auto& grid : data.dems) {
        if (distance <= 1022.0 * grid->cellSize + 1.0) {
            return grid->cellSize;
        }
    }
    return data.dems.back()->cellSize;
}

/// Elevation angle of a line sample, from what the drawing gets.
double sampleAngle(const SilhouetteLinesModel::SilhouettePoint& p, int eye) {
    const double d = p.distance;
    return std::atan((p.elevation - d * d * 6.54443e-8 - eye) / d);
}

TEST(SilhouetteLinesLoaderTest, LinesFollowTheHorizonOfRealTerrain) {
    const std::string shared = sharedData();
    if (shared.empty()) {
        ORVANTA_SKIP() << "shared data absent";
    }
    realterrain::writeDemContainer(shared, "silhouettelines");

    // A valley in the Raetikon and Gorak Shep below Everest.
    for (const LatLng& viewpoint : {LatLng(47.1000, 9.7400), LatLng(27.9806, 86.8289)}) {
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
        auto model = SilhouetteLinesModel::makeModel();
        SilhouetteLinesModel& lines = *SilhouetteLinesModel::of(*model);
        SilhouetteLoader silhouettes(data, model);
        silhouettes.markDirty();
        silhouettes.restart(PointF(0.0f, 0.0f), eye);
        ASSERT_TRUE(waitComplete(silhouettes, std::chrono::seconds(300)));
        EXPECT_FALSE(silhouettes.isDirty());

        std::vector<SilhouetteLinesModel::SharedLines> sectors;
        for (int s = 0; s < 32; ++s) {
            sectors.push_back(lines.linesForSector(s));
            EXPECT_EQ(lines.builtLevel(s), 4);
            ASSERT_FALSE(sectors.back()->empty());
        }
        int horizonChecks = 0, ridgeChecks = 0, ridgeLines = 0;
        double worstHorizon = 0;
        silhouettes.withModel([&](const SilhouetteModel& tables) {
            for (int s = 0; s < 32; ++s) {
                SCOPED_TRACE(s);
                const auto& all = sectors[static_cast<std::size_t>(s)];
                const Line& horizon = *all->front();
                // Sectors join: this horizon ends where the next one starts.
                const Line& next = *sectors[static_cast<std::size_t>((s + 1) % 32)]->front();
                EXPECT_EQ(horizon.back().column, next.front().column);
                EXPECT_EQ(horizon.back().distance, next.front().distance);
                EXPECT_EQ(horizon.back().elevation, next.front().elevation);

                for (std::size_t p = 0; p < horizon.size(); p += 2) {
                    const auto c = static_cast<std::size_t>(horizon[p].column);
                    ASSERT_EQ(horizon[p].distance, tables.maxSlopeDistance[c]);
                    ASSERT_EQ(horizon[p].elevation, tables.maxSlopeElevation[c]);
                }
                // Between its samples the line runs within a pixel or so of
                // the horizon the brute-force scan finds.
                for (std::size_t p = 0; p + 2 < horizon.size(); p += 2) {
                    const int c0 = static_cast<int>(horizon[p].column);
                    int c1 = static_cast<int>(horizon[p + 2].column);
                    c1 += c1 < c0 ? 16384 : 0;
                    const double a0 = sampleAngle(horizon[p], eye);
                    const double a1 = sampleAngle(horizon[p + 2], eye);
                    for (int c = c0; c < c1; c += 3) {
                        const auto column = static_cast<std::size_t>(c % 16384);
                        if (tables.maxSlopeDistance[column] < 3727.0f || c % 7 != 0) {
                            continue;  // the near ground, sampled with the falloff
                        }
                        const Scan scan = scanColumn(*data, eye, c % 16384, 1e9);
                        const double along = a0 + (a1 - a0) * (c - c0) / (c1 - c0);
                        worstHorizon = std::max(worstHorizon, std::abs(along - scan.angle));
                        EXPECT_NEAR(along, scan.angle, scan.tolerance + 1e-3) << "column " << c;
                        ++horizonChecks;
                    }
                }

                for (std::size_t k = 1; k < all->size(); ++k) {
                    const Line& ridge = *(*all)[k];
                    ridgeLines += ridge.size() >= 4;
                    int previous = -1;
                    for (std::size_t p = 0; p < ridge.size(); p += 2) {
                        if (ridge.size() >= 4) {
                            EXPECT_GT(ridge[p].offsetY, 0.0f);  // the strip never twists
                        }
                        const int c = static_cast<int>(ridge[p].column);
                        const int unwrapped = c < s * 512 ? c + 16384 : c;
                        ASSERT_GE(unwrapped, s * 512);
                        ASSERT_LE(unwrapped, s * 512 + 512);
                        ASSERT_GT(unwrapped, previous);
                        previous = unwrapped;
                        // A sample is one of the column's ridge points.
                        bool found = false;
                        for (int j = 0; j < tables.ridgeCount[c]; ++j) {
                            found |= tables.ridgeDistance[c * 48 + j] == ridge[p].distance &&
                                     tables.ridgeElevation[c * 48 + j] == ridge[p].elevation;
                        }
                        ASSERT_TRUE(found) << "column " << c;
                        // ... and at its distance it tops all far terrain
                        // before it: a skyline seen from the eye.
                        if (ridge[p].distance > 4000 && (c + static_cast<int>(k)) % 5 == 0) {
                            const Scan scan = scanColumn(*data, eye, c, ridge[p].distance);
                            const double own =
                                (cellAt(*data, ridge[p].distance) + 1.0) / ridge[p].distance;
                            EXPECT_GE(sampleAngle(ridge[p], eye), scan.angle - scan.tolerance - own)
                                << "column " << c;
                            ++ridgeChecks;
                        }
                    }
                }
            }
        });
        EXPECT_GT(horizonChecks, 200);
        EXPECT_GT(ridgeChecks, 200);
        EXPECT_GT(ridgeLines, 100);
        RecordProperty("worst_horizon_rad", std::to_string(worstHorizon));
    }
}

}  // namespace
