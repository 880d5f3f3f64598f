#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/WorldMeters.h"
#include "data/TileTaskQueue.h"

/// A pair of integer grid coordinates in the engine's (first, second) order:
/// first southward, second eastward.
struct GridKey {
    int32_t first = 0;
    int32_t second = 0;
    friend constexpr bool operator==(const GridKey&, const GridKey&) noexcept = default;
    friend constexpr auto operator<=>(const GridKey&, const GridKey&) noexcept = default;
};

struct GridKeyHash {
    std::size_t operator()(const GridKey& key) const noexcept {
        return std::hash<uint64_t>()(
            (static_cast<uint64_t>(static_cast<uint32_t>(key.first)) << 32) |
            static_cast<uint32_t>(key.second));
    }
};

class LegacyTileLoadWorker;

/// A pool of at most four threads that read 512 x 512 sub-tiles of legacy
/// elevation files into buffers of the legacy model's cache. The caller
/// queues the sub-tiles it needs and waits until the pool is idle; each
/// worker keeps the last file it opened for the next sub-tile of that file.
/// Files that fail to decode are deleted, so that they can be fetched again.
class LegacyTileAppLoader {
public:
    static constexpr int kSubTileSide = 512;
    static constexpr std::size_t kSubTileCount =
        static_cast<std::size_t>(kSubTileSide) * kSubTileSide;

    struct Task {
        std::string path;
        /// Area tile of the file.
        AreaTile tile;
        /// Sub-tile inside the file: first = row, second = column.
        GridKey subTile;
        /// Level of detail, 0 finest to 3.
        int32_t level = 0;
        /// 512 x 512 samples, rows southward.
        std::shared_ptr<std::vector<int16_t>> buffer;
        /// Set by the worker when the buffer was filled. Written before the
        /// worker reports the task done under the pool's mutex, so it is
        /// safe to read once waitUntilIdle returned.
        bool loaded = false;
    };

    explicit LegacyTileAppLoader(int threadCount);
    virtual ~LegacyTileAppLoader();
    LegacyTileAppLoader(const LegacyTileAppLoader&) = delete;
    LegacyTileAppLoader& operator=(const LegacyTileAppLoader&) = delete;

    void addTask(std::shared_ptr<Task> task);
    /// Returns once no task is queued and none is running.
    void waitUntilIdle();
    /// Drops the tasks no worker has taken yet; those in hand finish. May be
    /// called from any thread.
    void clearTasks();
    int threadCount() const noexcept { return static_cast<int>(threads_.size()); }
    /// Files opened so far by all workers (statistics).
    int opened() const noexcept { return opened_.load(std::memory_order_relaxed); }

private:
    friend class LegacyTileLoadWorker;
    void run(LegacyTileLoadWorker& worker);
    void execute(LegacyTileLoadWorker& worker, Task& task);

    std::atomic<int> opened_{0};
    TileTaskQueue<Task> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<LegacyTileLoadWorker>> workerStates_;
};
