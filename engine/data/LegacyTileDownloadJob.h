#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/WorldMeters.h"
#include "data/DownloadJob.h"
#include "data/LegacyTileDownloadTask.h"
#include "data/TileInfo.h"

/// Fills the legacy folders of some kinds with the files of the given area
/// tiles that are not on the device yet, plus each folder's "map.png"
/// marker; whole files, one request each. Starts in its constructor when
/// anything is missing. Engine thread only.
class LegacyTileDownloadJob final : public DownloadJob {
public:
    using CellMap = std::map<TileInfo::Type, std::vector<AreaTile>>;

    LegacyTileDownloadJob(DownloadController* controller, Callback* callback, const CellMap& cells,
                          bool verbose);

    bool hasTasks() const override { return !queue_.empty(); }
    std::shared_ptr<DownloadTask> peekTask() const override;
    std::shared_ptr<DownloadTask> popTask() override;
    void clearTasks() override { queue_.clear(); }
    /// The job starts in its constructor; this only restarts the clock.
    void start() override { stopwatch.start(); }
    /// Stores a successful answer as its file. Error pages (any status but
    /// 200 and 206) are not stored; the job then ends with a message instead
    /// of reporting success.
    void taskSucceeded(int taskId, ByteView data, int statusCode) override;
    /// Ends the job and tells the user; the answers still out are ignored.
    void taskFailed(int taskId, const TransferError& error) override;
    void cancel() override;
    std::string name() const override { return "legacy download"; }

    uint64_t receivedBytes() const noexcept { return received_; }
    /// Requests not answered yet.
    std::size_t openTaskCount() const noexcept { return tasks_.size(); }

private:
    void enqueue(const std::string& localPath, const std::string& urlPath);
    void forgetTasks();

    std::deque<std::shared_ptr<LegacyTileDownloadTask>> queue_;
    std::map<int, std::shared_ptr<LegacyTileDownloadTask>> tasks_;
    uint64_t received_ = 0;
    /// Whole files announce no size: stays 0.
    uint64_t expected_ = 0;
    bool incomplete_ = false;
};
