#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/LatLng.h"
#include "data/MercatorTile.h"
#include "data/TileTaskQueue.h"

class RectDemData;
class TileLoadWorker;
struct GridSpans;

/// A pool of at most four threads that read elevation tiles from the local
/// container and resample each one straight into an observer-centred grid.
/// The caller queues a grid's tiles and waits until the pool is idle.
class MercatorTileAppLoader {
public:
    struct LoadTask {
        const LatLng* observer = nullptr;
        RectDemData* grid = nullptr;
        bool found = false;
        MercatorTile tile;
    };

    explicit MercatorTileAppLoader(int threadCount);
    virtual ~MercatorTileAppLoader();
    MercatorTileAppLoader(const MercatorTileAppLoader&) = delete;
    MercatorTileAppLoader& operator=(const MercatorTileAppLoader&) = delete;

    void addTask(std::shared_ptr<LoadTask> task);
    /// Returns once no task is queued and none is running.
    void waitUntilIdle();
    /// Drops the tasks no worker has taken yet.
    void clearTasks();
    int threadCount() const noexcept { return static_cast<int>(threads_.size()); }

    /// Resamples one tile buffer (514 x 514, row south, column east) into the
    /// task's grid over the tile's footprint.
    static void copyTileToGrid(const LoadTask& task, const int16_t* buffer);
    static void copyTileToGrid(const LoadTask& task, const int16_t* buffer, GridSpans& spans);

private:
    friend class TileLoadWorker;
    void run(TileLoadWorker& worker);

    TileTaskQueue<LoadTask> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<TileLoadWorker>> workers_;
};
