// Reloads of the terrain grids against every reader: the elevation loader
// reloads the grids for one viewpoint after another while the silhouette
// worker marches them, the engine thread copies grids as its texture uploads
// do and draws the silhouette lines, and a worker samples elevations as the
// POI worker does. Meant for ThreadSanitizer (scripts/test --tsan -R render):
// any read that overlaps a write of the reload is reported there. In every
// build the copies and the silhouette tables are checked against the grids
// as the last load left them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/SilhouetteModel.h"
#include "data/ElevationSampling.h"
#include "data/ElevationVoid.h"
#include "data/RectDataSet.h"
#include "render/DemLoaderApp.h"
#include "render/SilhouetteCalculator.h"
#include "render/SilhouetteLinesModel.h"
#include "render/SilhouetteLoader.h"
#include "testsupport/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

/// The loader's announcements, handed to the test's "engine thread" the way
/// the engine root posts them to its task queue.
struct Announcements {
    void push(int value) {
        std::lock_guard lock(mutex);
        queue.push_back(value);
    }
    std::deque<int> take() {
        std::lock_guard lock(mutex);
        return std::exchange(queue, {});
    }
    std::mutex mutex;
    std::deque<int> queue;
};

/// What a texture upload does: copies the whole grid while holding its read
/// guard. Tried (as a frame would, skipping a grid under a reload) or waited
/// for. Returns whether a copy was made.
template <typename Grid, typename Buffer>
bool upload(const Grid& grid, const Buffer& cells, Buffer& copy, bool wait) {
    const GridReadGuard reading = wait ? grid.readGuard() : grid.tryReadGuard();
    if (!reading.owns_lock()) {
        return false;
    }
    copy.assign(cells.begin(), cells.end());
    return true;
}

TEST(GridReloadStressTest, ReloadsNeverOverlapSilhouetteMarchUploadsOrSampling) {
    // No elevation container: every tile of every load is written as
    // elevation 0 over its footprint, through the same pool and scan
    // conversion as real tiles, so the writes are those of a real reload.
    const std::string app = buildtree::binaryDir() + "/test-scratch/render/gridreload";
    std::filesystem::remove_all(app);
    std::filesystem::create_directories(app + "/ovtiles");
    AppPaths::set(app, app + "/docs", app + "/cache");

    auto data = std::make_shared<RectDataSet>();
    DemLoaderApp::Sources sources;
    sources.data = data;
    sources.dataFormat = [] { return 1; };
    Announcements announced;
    std::atomic<int> shadowsDone{0};
    DemLoaderApp loader(sources);
    loader.demChangedHandlers().add([&](int zoom) { announced.push(zoom); });
    loader.shadowsChangedHandlers().add([&](AziAlt) {
        ++shadowsDone;
        announced.push(1000);
    });

    auto model = SilhouetteLinesModel::makeModel();
    SilhouetteLinesModel& lines = *SilhouetteLinesModel::of(*model);
    SilhouetteLoader silhouettes(data, model);

    // The POI worker's stand-in: samples the finest loaded grid under its
    // read guard, waiting for it.
    std::atomic<bool> stop{false};
    std::atomic<long> sampled{0};
    std::thread sampler([&] {
        float sum = 0.0f;
        for (int i = 0; !stop; ++i) {
            for (const auto& dem : data->dems) {
                const GridReadGuard reading = dem->readGuard();
                if (dem->isLoaded()) {
                    const float d = 100.0f * static_cast<float>(i % 300);
                    // Places outside the elevation data are absent (NaN).
                    if (const float e =
                            elevationWithFalloff(*dem, d, -0.5f * d, d, 1000.0f, 20.0f, 5000.0f);
                        !std::isnan(e))
                        sum += e;
                    ++sampled;
                }
            }
            std::this_thread::yield();
        }
        EXPECT_TRUE(std::isfinite(sum));
    });

    const LatLng places[] = {LatLng(47.1, 9.74), LatLng(27.98, 86.83), LatLng(46.5, 8.0)};
    std::vector<int16_t> demCopy;
    std::vector<uint8_t> shadowCopy;
    int uploads = 0;
    int skipped = 0;
    int reloads = 0;
    const auto end = Clock::now() + std::chrono::seconds(2);
    loader.updateShadows(AziAltJd{2.0, 0.3, 0});
    for (int frame = 0; Clock::now() < end || reloads < 3; ++frame) {
        // Viewpoint changes and sun moves at a pace that interrupts loads,
        // shadow passes and silhouette runs in all their phases.
        if (frame % 40 == 0 && reloads < 12) {
            loader.loadData(places[reloads % 3]);
            ++reloads;
        }
        if (frame % 15 == 7) {
            loader.updateShadows(AziAltJd{2.0 + 0.05 * frame, 0.3, 0});
            loader.invalidateShadows();
        }
        for (const int zoom : announced.take()) {
            if (zoom == -1) {
                silhouettes.markDirty();
                lines.clear();
            } else if (zoom == 11) {
                int eye = 0;
                {
                    const GridReadGuard reading = data->dems[0]->readGuard();
                    eye = data->dems[0]->elevationAt(0, 0) + 2;
                }
                silhouettes.restart(PointF(0.0f, 0.0f), eye);
            } else {
                silhouettes.trigger();
            }
        }
        silhouettes.setViewRange(AziSector(97 * frame, 3000));
        // Texture uploads: every grid, tried most frames, waited for some.
        const bool wait = frame % 4 == 0;
        for (const auto& dem : data->dems) {
            (upload(*dem, dem->samples, demCopy, wait) ? uploads : skipped) += 1;
        }
        for (const auto& shadow : data->shadows) {
            (upload(*shadow, shadow->shade, shadowCopy, wait) ? uploads : skipped) += 1;
        }
        for (int s = 0; s < SilhouetteModel::kSlots; s += 3) {
            for (const auto& line : *lines.linesForSector(s)) {
                EXPECT_FALSE(line->empty());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // The last load and its shadows finish; then the silhouettes of the final
    // grids get their first steps.
    const int before = shadowsDone;
    loader.updateShadows(AziAltJd{1.0, 0.4, 0});
    loader.invalidateShadows();
    ASSERT_TRUE(waitUntil([&] { return shadowsDone > before; }, std::chrono::seconds(120)));
    announced.take();
    silhouettes.setViewRange(AziSector(0, 2000));
    silhouettes.restart(PointF(0.0f, 0.0f), 2);
    ASSERT_TRUE(waitUntil([&] { return silhouettes.hasAnyResult(); }, std::chrono::seconds(120)));
    stop = true;
    sampler.join();
    EXPECT_GT(uploads, 0);
    EXPECT_GT(sampled.load(), 0);
    RecordProperty("uploads", uploads);
    RecordProperty("skipped", skipped);

    // A copy now is the grid itself; the grids are what a load writes (all
    // loaded, and void everywhere: the container holds no tiles).
    for (const auto& dem : data->dems) {
        ASSERT_TRUE(upload(*dem, dem->samples, demCopy, false));
        EXPECT_TRUE(dem->isLoaded());
        EXPECT_TRUE(demCopy == dem->samples);
        EXPECT_TRUE(std::all_of(demCopy.begin(), demCopy.end(),
                                [](int16_t s) { return isVoidGridSample(s); }));
    }
    // A sector marched since the restart holds a plain march of the final
    // grids with as many passes (the worker may have gone on marching by now).
    silhouettes.withModel([&](SilhouetteModel& tables) {
        const auto marched = std::find_if(tables.slotPasses.begin(), tables.slotPasses.end(),
                                          [](int32_t passes) { return passes >= 1; });
        ASSERT_NE(marched, tables.slotPasses.end());
        const int sector = static_cast<int>(marched - tables.slotPasses.begin());
        auto reference = std::make_shared<SilhouetteModel>();
        reference->reset(2);
        SilhouetteCalculator march(*data, *reference);
        for (int32_t pass = 0; pass < *marched; ++pass)
            ASSERT_EQ(march.processSector(sector, PointF(0.0f, 0.0f)), sector);
        const int first = sector * SilhouetteModel::kColumnsPerSlot;
        for (int c = first; c < first + SilhouetteModel::kColumnsPerSlot; ++c) {
            ASSERT_EQ(tables.maxSlopeAt(c), reference->maxSlopeAt(c)) << c;
            ASSERT_EQ(tables.ridgeCountAt(c), reference->ridgeCountAt(c)) << c;
        }
    });
}

}  // namespace
