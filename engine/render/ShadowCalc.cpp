/*
 * Shades an elevation grid for one sun position by marching parallel rays down the light and
 * comparing each cell with the shadow line of the last occluder. calculate queues bands of rays,
 * pool threads take them in workerLoop, and computeBand fills the cells and the seeds for the next
 * finer grid. Bands read the coarser grid's seeds without a lock, so that grid must be finished
 * first. Where both mutexes are held, poolMutex_ comes before queueMutex_.
 */
#include "render/ShadowCalc.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/RectDemData.h"
#include "data/RectShadowData.h"

// At least one band keeps the division in calculate valid. The threads start in the body, once
// every member they use exists.
ShadowCalc::ShadowCalc(int threadCount) : bands_(std::max(threadCount, 1)) {
    spdlog::debug("shadowcalc: init with {} threads", bands_);
    for (int i = 0; i < bands_; ++i) {
        threads_.emplace_back([this] { workerLoop(); });
    }
}

ShadowCalc::~ShadowCalc() {
    stop();
}

// Only the first call joins; a later one returns at once, even while those joins still run. A pool
// thread must not call this, as it would join itself.
void ShadowCalc::stop() {
    {
        std::lock_guard pool(poolMutex_);
        if (stop_.exchange(true)) {
            return;
        }
        std::lock_guard queue(queueMutex_);
        queue_.clear();
    }
    workAvailable_.notify_all();
    idle_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
    spdlog::debug("shadowcalc stopped");
}

void ShadowCalc::calculate(const RectDemData& dem, std::shared_ptr<RectShadowData> shadow,
                           std::shared_ptr<RectShadowData> coarser, double sunAzimuth,
                           double sunAltitude) {
    {
        std::lock_guard pool(poolMutex_);
        std::lock_guard queue(queueMutex_);
        const int width = RectDemData::kSide / bands_;
        for (int i = 0; i < bands_; ++i) {
            auto task = std::make_shared<Task>();
            task->firstRay = i * width;
            // The last band takes the remainder: a side of 2048 in 3 bands gives 682, 682 and 684
            // rays.
            task->endRay = i + 1 == bands_ ? RectDemData::kSide : (i + 1) * width;
            task->sunAzimuth = sunAzimuth;
            task->sunAltitude = sunAltitude;
            task->dem = &dem;
            task->shadow = shadow;
            task->coarser = coarser;
            queue_.push_back(std::move(task));
        }
    }
    workAvailable_.notify_all();
}

// Also returns after stop or cancelTasks, so a return does not prove that every band was computed.
void ShadowCalc::waitUntilIdle() {
    std::unique_lock pool(poolMutex_);
    idle_.wait(pool, [this] {
        std::lock_guard queue(queueMutex_);
        return (queue_.empty() && busy_ == 0) || stop_;
    });
}

void ShadowCalc::cancelTasks() {
    {
        // Under the pool mutex, which the idle wait checks its condition
        // under: otherwise the change and its notification could fall between
        // that check and the wait, and the waiter would sleep for ever.
        std::lock_guard pool(poolMutex_);
        std::lock_guard queue(queueMutex_);
        queue_.clear();
    }
    idle_.notify_all();
}

void ShadowCalc::workerLoop() {
    std::unique_lock pool(poolMutex_);
    while (!stop_) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard queue(queueMutex_);
            if (!queue_.empty()) {
                task = std::move(queue_.front());
                queue_.pop_front();
                // Counted together with the pop; otherwise a waiter could see an empty queue and
                // no busy worker while a band is still to run.
                ++busy_;
            }
        }
        if (!task) {
            workAvailable_.wait(pool);
            continue;
        }
        pool.unlock();
        computeBand(*task);
        // Releases the task's grids before busy_ falls, so a woken waiter finds this worker's
        // references gone.
        task.reset();
        pool.lock();
        --busy_;
        idle_.notify_all();
    }
}

// Each ray writes its own column of shade and its own seed, so bands need no lock between them. g
// and f are the elevation and step of the current occluder.
void ShadowCalc::computeBand(const Task& task) {
    const RectDemData& dem = *task.dem;
    RectShadowData& out = *task.shadow;
    const float c = dem.cellSize;
    const float t = static_cast<float>(std::tan(task.sunAltitude));
    const double angle = task.sunAzimuth + std::numbers::pi;
    const float s = static_cast<float>(std::sin(angle));
    const float k = static_cast<float>(std::cos(angle));
    const float valueScale = static_cast<float>(38.21851414258813 / c);
    constexpr int kSide = RectDemData::kSide;
    constexpr int kHalf = RectDemData::kHalf;
    // The occluder a ray carries where the next finer grid's rays start.
    constexpr int kSeedStep = kHalf / 2;
    // The grids share their centre and the coarser cells are twice as large,
    // so fine ray i and step r lie on coarse ray (i + 1024) / 2 at coarse step
    // (r + 1024) / 2: a fine ray starts where the coarse one reaches step 512,
    // and a coarse step p is fine step 2p - 1024 (behind the start).
    for (int i = task.firstRay; i < task.endRay; ++i) {
        int g = 0;
        int f = 0;
        if (task.coarser) {
            const RectShadowData::RowSeed& seed =
                task.coarser->rowSeeds[static_cast<std::size_t>((i + kHalf) / 2)];
            g = seed.elevation;
            f = 2 * seed.position - kHalf;
        }
        for (int r = 1; r < kSide; ++r) {
            // Rotates (ray, step) about the grid centre; at azimuth π/2, s is -1 and k is 0, so x
            // falls as r grows.
            const float x = k * static_cast<float>(i - kHalf) + s * static_cast<float>(r - kHalf);
            const float y = s * static_cast<float>(i - kHalf) - k * static_cast<float>(r - kHalf);
            uint8_t& cell = out.shade[static_cast<std::size_t>(r) * kSide + i];
            if (x < -kHalf || x >= kHalf || y < -kHalf || y >= kHalf) {
                cell = 128;
            } else {
                // A value just inside the upper edge can round up to kHalf, one past the last
                // index.
                const int column = std::clamp(static_cast<int>(std::round(x)), -kHalf, kHalf - 1);
                const int row = std::clamp(static_cast<int>(std::round(y)), -kHalf, kHalf - 1);
                const int w = dem.elevationAt(row, column);
                const float v = t * c * static_cast<float>(r - f);
                const float d = static_cast<float>(g - w);
                // 128 means the cell lies on the shadow line, less means shade. With t 0.5, c 10
                // and 4 steps, v is 20; a cell 30 below the occluder gives -10 * 3.82 + 128,
                // stored as 89.
                const float value = (v - d) * valueScale + 128.0f;
                cell = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
                // A cell that reaches the shadow line becomes the occluder for the rest of the
                // ray.
                if (d <= v) {
                    f = r;
                    g = w;
                }
            }
            if (r == kSeedStep) {
                out.rowSeeds[static_cast<std::size_t>(i)] = {g, f};
            }
        }
    }
}
