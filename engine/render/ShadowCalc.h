#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RectDemData;
class RectShadowData;

/// Computes shadow grids on a small pool: each grid is split into bands of
/// rays along the light, one task per band. The caller queues one grid and
/// waits for it before queueing the next, finer one.
class ShadowCalc {
public:
    struct Task {
        int firstRay = 0;
        int endRay = 0;
        double sunAzimuth = 0.0;
        double sunAltitude = 0.0;
        const RectDemData* dem = nullptr;
        std::shared_ptr<RectShadowData> shadow;
        std::shared_ptr<RectShadowData> coarser;
    };

    explicit ShadowCalc(int threadCount);
    virtual ~ShadowCalc();
    ShadowCalc(const ShadowCalc&) = delete;
    ShadowCalc& operator=(const ShadowCalc&) = delete;

    /// Queues the grid's bands and returns at once. The elevation grid must
    /// live until `waitUntilIdle` returns.
    void calculate(const RectDemData& dem, std::shared_ptr<RectShadowData> shadow,
                   std::shared_ptr<RectShadowData> coarser, double sunAzimuth, double sunAltitude);
    void waitUntilIdle();
    /// Drops the queued bands; running ones finish.
    void cancelTasks();
    /// Joins the pool; idempotent.
    void stop();

    /// The rays [firstRay, endRay) of one task.
    static void computeBand(const Task& task);

    int bandCount() const noexcept { return bands_; }

private:
    void workerLoop();

    std::vector<std::thread> threads_;
    std::deque<std::shared_ptr<Task>> queue_;
    std::mutex queueMutex_;
    std::atomic<int32_t> busy_{0};
    std::atomic<bool> stop_{false};
    std::mutex poolMutex_;
    std::condition_variable workAvailable_;
    std::condition_variable idle_;
    int bands_;
};
