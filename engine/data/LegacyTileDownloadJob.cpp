/*
 * Fetches the missing legacy files, one request per file. The constructor compares the wanted
 * files with the disk and puts each missing one into both queue_, the requests not handed out yet,
 * and tasks_, the requests not answered yet. Popping a task takes it from the queue only; its
 * answer is matched by id in tasks_, and the job ends when that map is empty. A failure or cancel
 * empties both, so later answers find no entry.
 */
#include "data/LegacyTileDownloadJob.h"

#include <spdlog/spdlog.h>

#include "core/FileManager.h"
#include "core/Localization.h"
#include "data/LegacyTileFiles.h"

namespace {

// Joined to folder and server path without a separator, so both must already end in one.
const char* const kMarker = "map.png";

}  // namespace

LegacyTileDownloadJob::LegacyTileDownloadJob(DownloadController* controller, Callback* callback,
                                             const CellMap& cells, bool verbose)
    : DownloadJob(controller, callback, verbose) {
    purpose = Download;
    stopwatch.start();
    for (const auto& [kind, list] : cells) {
        const std::string folder = LegacyTileInfo::directory(kind);
        const std::string server = LegacyTileInfo::serverPath(kind);
        FileManager::createDirectory(folder);
        // The marker is checked for each kind in the map, even one whose tile list is empty.
        if (!FileManager::exists(folder + kMarker)) {
            enqueue(folder + kMarker, server + kMarker);
        }
        for (const AreaTile& cell : list) {
            const std::string name = legacyTileFileName(kind, LegacyTileInfo::baseName(cell));
            if (!FileManager::exists(folder + name)) {
                enqueue(folder + name, server + name);
            }
        }
    }
    // With nothing missing the job never starts, and the constructor makes no callback; hasTasks
    // tells the creator which case it is.
    if (!queue_.empty()) {
        running = true;
        requestTaskHandling();
    }
}

void LegacyTileDownloadJob::enqueue(const std::string& localPath, const std::string& urlPath) {
    auto task = std::make_shared<LegacyTileDownloadTask>(localPath, urlPath);
    // The map entry has to be made before the move below empties the pointer.
    tasks_[task->id] = task;
    queue_.push_back(std::move(task));
}

std::shared_ptr<DownloadTask> LegacyTileDownloadJob::peekTask() const {
    return queue_.empty() ? nullptr : queue_.front();
}

std::shared_ptr<DownloadTask> LegacyTileDownloadJob::popTask() {
    if (queue_.empty()) {
        return nullptr;
    }
    auto task = queue_.front();
    // The task stays in tasks_, where its answer will be looked up.
    queue_.pop_front();
    return task;
}

void LegacyTileDownloadJob::taskSucceeded(int taskId, ByteView data, int statusCode) {
    // An unknown id is an answer that arrives after a failure or cancel; nothing is written for
    // it.
    const auto found = tasks_.find(taskId);
    if (found == tasks_.end()) {
        spdlog::error("downloadcontroller: cannot find {}.", taskId);
        return;
    }
    // This copy keeps the task alive past the erase below, as its paths are still needed.
    const auto task = found->second;
    if (callback != nullptr) {
        received_ += data.length;
        // The expected size stays 0 for whole files, so the test avoids a division by zero and the
        // fraction reported is 0.
        const float fraction =
            expected_ == 0 ? 0.0f : static_cast<float>(received_) / static_cast<float>(expected_);
        callback->onDownloadProgress(received_, expected_, fraction);
    }
    // Erased whatever the status, so that a refused file also counts as answered and the job can
    // end.
    tasks_.erase(found);
    if (statusCode != 200 && statusCode != 206) {
        // An error page is no legacy file: storing it would keep the file
        // from ever being fetched again.
        spdlog::error("downloadcontroller: invalid request. statuscode: {}, {}", statusCode,
                      task->urlPath());
        // The remaining files are still fetched; only the closing report changes.
        incomplete_ = true;
    } else {
        spdlog::debug("downloadcontroller: saved {}", task->localPath());
        if (!FileManager::writeFile(task->localPath(), data.data,
                                    static_cast<std::size_t>(data.length))) {
            spdlog::error("downloadcontroller: cannot write {}", task->localPath());
            incomplete_ = true;
        }
    }
    // The queue would be the wrong test here: it can be empty while answers are still out.
    if (!tasks_.empty()) {
        return;
    }
    spdlog::debug("downloadcontroller: ({}) download {} finished.", stopwatch.elapsedText(),
                  formatFileSize(static_cast<int64_t>(expected_)));
    running = false;
    if (callback == nullptr) {
        return;
    }
    if (incomplete_) {
        callback->onDownloadMessage(localizedString("download_activity_downloading_failed"), true);
    } else {
        callback->onDownloadFinished(purpose, 0, nullptr);
    }
}

void LegacyTileDownloadJob::forgetTasks() {
    queue_.clear();
    tasks_.clear();
}

void LegacyTileDownloadJob::taskFailed(int taskId, const TransferError& error) {
    // Looked up before forgetTasks clears the map, because the message at the end depends on it.
    const bool ours = tasks_.contains(taskId);
    if (!ours && taskId != -1) {
        // A late failure of a request this job no longer waits for.
        spdlog::error("downloadcontroller: cannot find {}.", taskId);
        return;
    }
    // One failed transfer ends the whole job. Files stored so far stay, and a new job skips them
    // because they exist.
    DownloadJob::taskFailed(taskId, error);
    incomplete_ = true;
    forgetTasks();
    // The controller's no-network path (id -1) has told the user already.
    if (ours && callback != nullptr) {
        callback->onDownloadMessage(localizedString("download_activity_downloading_failed"), true);
    }
}

void LegacyTileDownloadJob::cancel() {
    // Requests already handed out may still be answered; with the tasks forgotten, taskSucceeded
    // drops those answers.
    DownloadJob::cancel();
    forgetTasks();
}
