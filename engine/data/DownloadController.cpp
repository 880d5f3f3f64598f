/*
 * Keeps one current job and passes the shell's calls on to it. An add method installs the job, the
 * shell pulls tasks with popDownloadTask, and each result comes back through handleTaskSucceeded
 * or handleTaskFailed. Mercator jobs also leave a recipe in remake_, a closure over the arguments
 * they were made with, which retryDownload runs to build the job anew. The flags agreed_ and
 * cancelled_ belong to that recipe: one decides whether a retry asks first, the other lets a
 * cancelled job be retried. Failures that concern the whole connection go through failAll.
 */
#include "data/DownloadController.h"

#include <spdlog/spdlog.h>

#include "core/CommandQueue.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/MercatorTileManager.h"
#include "data/MercatorTileUpdateJob.h"

DownloadController::DownloadController(Host& host, bool debug) : debug_(debug), host_(host) {}

void DownloadController::addDownloadJob(std::shared_ptr<DownloadJob> job) {
    spdlog::debug("downloadcontroller: add downloadjob: {}", job ? job->statusText(false) : "");
    // Without a recipe canRetry stays false, whatever cancelled_ still holds from an earlier job.
    remake_ = nullptr;
    agreed_ = false;
    job_ = std::move(job);
}

// Wraps add, which already carries the job's arguments, behind a step that prepares the manager's
// stores. It only records: nothing runs until retryDownload calls remake_. Clearing cancelled_
// here keeps a cancel of the previous job from making the new one retryable.
template <typename Add>
void DownloadController::keepRecipe(std::shared_ptr<MercatorTileManagerOffline> manager,
                                    bool startWithoutQuestion, Add add) {
    remake_ = [manager = std::move(manager), add = std::move(add)](bool start) {
        if (manager) {
            try {
                manager->prepare();
            } catch (const std::exception& e) {
                // Only logged, so the job is still made after a failed prepare.
                spdlog::error("downloadcontroller: cannot prepare the tile stores: {}", e.what());
            }
        }
        add(start);
    };
    agreed_ = startWithoutQuestion;
    cancelled_ = false;
}

void DownloadController::addMercatorTileDownloadJob(
    std::shared_ptr<MercatorTileManagerOffline> manager, const TileMap& tiles,
    const std::vector<OfflineDataArea>& areas, DownloadJob::Callback* callback,
    std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion, bool landing) {
    // The new job replaces the old one before it is built, so that requests it
    // announces from its constructor are pulled from it and not its predecessor.
    job_.reset();
    // The closure and keepRecipe take their copies of manager and viewPoint here, before the
    // constructor call below moves the originals away. The start argument takes the place of
    // startWithoutQuestion, the one value that may differ on a retry.
    keepRecipe(manager, startWithoutQuestion, [this, manager, tiles, areas, callback, viewPoint,
                                      landing](bool start) {
        addMercatorTileDownloadJob(manager, tiles, areas, callback, viewPoint, start, landing);
    });
    auto job = std::make_shared<MercatorTileDownloadJob>(this, std::move(manager), callback,
                                                         std::move(viewPoint), tiles, areas,
                                                         startWithoutQuestion, false, debug_);
    // Set before the job becomes current, and so before servedAreas can pass regions on to it.
    if (landing) {
        job->landAmidServedData();
    }
    job_ = job;
}

void DownloadController::addMercatorTileUpdateJob(
    std::shared_ptr<MercatorTileManagerOffline> manager, const TileMap& tiles,
    const std::vector<OfflineDataArea>& areas, DownloadJob::Callback* callback,
    std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion) {
    job_.reset();
    keepRecipe(manager, startWithoutQuestion, [this, manager, tiles, areas, callback,
                                      viewPoint](bool start) {
        addMercatorTileUpdateJob(manager, tiles, areas, callback, viewPoint, start);
    });
    job_ = std::make_shared<MercatorTileUpdateJob>(this, std::move(manager), callback,
                                                   std::move(viewPoint), tiles, areas,
                                                   startWithoutQuestion, debug_);
}

void DownloadController::addMercatorTileMigrateJob(
    std::shared_ptr<MercatorTileManagerOffline> manager, const TileMap& tiles,
    const std::vector<OfflineDataArea>& areas, DownloadJob::Callback* callback,
    std::shared_ptr<ViewPoint> viewPoint, bool startWithoutQuestion) {
    job_.reset();
    keepRecipe(manager, startWithoutQuestion, [this, manager, tiles, areas, callback,
                                      viewPoint](bool start) {
        addMercatorTileMigrateJob(manager, tiles, areas, callback, viewPoint, start);
    });
    job_ = std::make_shared<MercatorTileMigrateJob>(this, std::move(manager), callback,
                                                    std::move(viewPoint), tiles, areas,
                                                    startWithoutQuestion, debug_);
}

void DownloadController::addLegacyTileDownloadJob(const LegacyTileDownloadJob::CellMap& cells,
                                                  DownloadJob::Callback* callback) {
    job_.reset();
    // A legacy job keeps no recipe, so retryDownload refuses it after a failure.
    remake_ = nullptr;
    job_ = std::make_shared<LegacyTileDownloadJob>(this, callback, cells, debug_);
}

void DownloadController::startDownload() {
    if (!job_) {
        return;
    }
    if (job_->running) {
        spdlog::info("downloadcontroller: download already in progress");
        return;
    }
    spdlog::debug("downloadcontroller: start download");
    // Remembered for a retry: if this job then fails, retryDownload passes true and the question
    // is not asked again.
    agreed_ = true;
    job_->start();
}

// A cancelled download counts next to a failed one, since a cancel need not leave a failure in the
// job.
bool DownloadController::canRetry() const {
    return job_ && !job_->running && remake_ &&
           (job_->failure != DownloadFailure::None || cancelled_);
}

bool DownloadController::retryDownload() {
    if (!canRetry()) {
        return false;
    }
    spdlog::info("downloadcontroller: retry download ({})",
                 cancelled_ ? "cancelled" : failureMessageKey(job_->failure));
    // Making the job replaces the recipe: the call runs on a copy.
    const auto remake = remake_;
    // Runs the stored add method again, which builds a new job and stores a fresh recipe with the
    // same agreement.
    remake(agreed_);
    return true;
}

bool DownloadController::isDownloading() const {
    return job_ && job_->running;
}

std::shared_ptr<ViewPoint> DownloadController::currentJobViewPoint() const {
    // The running job may be of any kind; only the Mercator ones have a viewpoint.
    if (auto* mercator = dynamic_cast<MercatorTileDownloadJob*>(job_.get())) {
        return mercator->viewPoint();
    }
    return {};
}

void DownloadController::requestTaskHandling() {
    host_.commandQueue().push("download handletasks", false);
}

void DownloadController::initDownload() {
    spdlog::debug("downloadcontroller: init download job");
}

bool DownloadController::hasDownloadTasks() const {
    return job_ && job_->hasTasks();
}

std::shared_ptr<DownloadTask> DownloadController::popDownloadTask() {
    return job_ ? job_->popTask() : nullptr;
}

// An answer that comes when there is no current job is dropped.
void DownloadController::handleTaskSucceeded(int taskId, ByteView data, int statusCode) {
    if (job_) {
        // Keep the job alive through the call even if a callback replaces it.
        auto job = job_;
        job->taskSucceeded(taskId, data, statusCode);
    }
}

void DownloadController::servedAreas(const std::vector<LatLngBounds>& areas) {
    if (job_) {
        auto job = job_;
        job->onServedAreas(areas);
    }
}

void DownloadController::handleTaskFailed(int taskId, const TransferError& error) {
    if (job_) {
        auto job = job_;
        job->taskFailed(taskId, error);
    }
}

void DownloadController::cancelDownloads() {
    spdlog::debug("downloadcontroller: cancel downloads");
    if (job_) {
        // Only a download under way is left unfinished by the cancel.
        cancelled_ = cancelled_ || job_->running;
        job_->cancel();
    }
    host_.hideDownloadProgress();
}

// There are two ways out: a tile job with a caller of its own gets cause and text through fail();
// otherwise the tasks are dropped, the active screen gets the text, and the job hears of it
// through taskFailed.
void DownloadController::failAll(DownloadFailure cause, const std::string& text) {
    // A tile job tells its own caller, who can start it again; others (and
    // no job) leave a short message on the active screen.
    auto* tiles = dynamic_cast<MercatorTileDownloadJob*>(job_.get());
    if (tiles != nullptr && tiles->reportsTo() != nullptr) {
        // A batch that a job ended before (finished, failed, waiting for
        // the question) takes nothing from it: there is nothing to tell.
        if (!tiles->running && !tiles->hasTasks()) {
            spdlog::info("downloadcontroller: no transfers open for the failure");
            return;
        }
        // Holds the job through fail(), in case a callback replaces the current one meanwhile.
        auto job = job_;
        tiles->fail(cause, text);
        return;
    }
    if (job_) {
        // Tasks go first, so that code run by the message callback finds none of them left to
        // pull.
        job_->clearTasks();
    }
    if (auto* callback = host_.activeCallback()) {
        callback->onDownloadMessage(text, false);
    }
    // Tested again because the callback above may have changed job_.
    if (job_) {
        auto job = job_;
        // Only the text is set, so both numbers stay 0 and failureOfTransfer gives Other for this
        // error; the cause itself is not passed on.
        job->taskFailed(-1, TransferError{.text = text});
    }
}

void DownloadController::noInternetConnection() {
    spdlog::warn("downloadcontroller: no internet connection");
    failAll(DownloadFailure::Unreachable, failureText(DownloadFailure::Unreachable));
}

void DownloadController::cannotResolveCDN() {
    spdlog::warn("downloadcontroller: resolve CDN failed");
    failAll(DownloadFailure::NotReady, failureText(DownloadFailure::NotReady));
}

void DownloadController::contentServerTimedOut() {
    spdlog::warn("downloadcontroller: content server timed out");
    failAll(DownloadFailure::TimeOut, failureText(DownloadFailure::TimeOut));
}
