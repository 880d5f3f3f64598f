#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LatLng.h"
#include "core/Stopwatch.h"
#include "data/DownloadFailure.h"
#include "data/DownloadTask.h"

class DownloadController;
class ViewPoint;

/// The received body of one transfer, borrowed for the duration of the call.
struct ByteView {
    const uint8_t* data = nullptr;
    uint64_t length = 0;
};

/// Abstract base of the download jobs: a first-in first-out queue of tasks
/// that the shell pulls, and the answers it hands back. Runs on the engine
/// thread only.
class DownloadJob {
public:
    enum Purpose : int32_t { None = 0, Download = 1, Update = 2, Migrate = 3, CollectSizes = 4 };

    /// What a job reports to whoever asked for it.
    class Callback {
    public:
        virtual ~Callback() = default;
        virtual void onDownloadQuestion(uint64_t bytes) = 0;
        /// The question when the size could not be collected (the server
        /// refused part of what it was asked for), with the reason.
        virtual void onDownloadQuestionSizeUnknown(const std::string& reason) {
            (void)reason;
            onDownloadQuestion(0);
        }
        virtual void onDownloadProgress(uint64_t receivedBytes, uint64_t totalBytes,
                                        float fraction) = 0;
        virtual void onDownloadFinished(int jobType, int requestCount,
                                        std::shared_ptr<ViewPoint> viewPoint) = 0;
        virtual void onDownloadMessage(const std::string& text, bool isError) = 0;
        virtual void onDownloadSizeCollected(uint64_t bytes) { (void)bytes; }
        /// A collection the server refused part of: the size is not known.
        virtual void onDownloadSizeUnknown(const std::string& reason) { (void)reason; }
        /// The job ended without its data: `text` says why. `canRetry`: the
        /// download controller's `retryDownload` starts it again. Without an
        /// override the text is an error message.
        virtual void onDownloadFailed(const std::string& text, bool canRetry) {
            (void)canRetry;
            onDownloadMessage(text, true);
        }
    };

    DownloadJob(DownloadController* controller, Callback* callback, bool verbose);
    virtual ~DownloadJob() = default;
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    virtual bool hasTasks() const = 0;
    virtual std::shared_ptr<DownloadTask> peekTask() const = 0;
    virtual std::shared_ptr<DownloadTask> popTask() = 0;
    virtual void clearTasks() = 0;
    virtual void start() = 0;
    virtual void taskSucceeded(int taskId, ByteView data, int statusCode) = 0;
    /// Stops the job; the failed task is not retried. Id -1 is a failure of
    /// the whole batch (no server), told by the controller.
    virtual void taskFailed(int taskId, const TransferError& error);
    virtual void cancel();
    /// The content server's status named the regions it has data for
    /// (degrees), before the waiting tasks are taken.
    virtual void onServedAreas(const std::vector<LatLngBounds>& areas) { (void)areas; }
    virtual std::string statusText(bool detailed) const;
    virtual std::string name() const = 0;
    /// Whom the job reports to; null when nobody.
    Callback* reportsTo() const noexcept { return callback; }

    /// Accepts an answer with status 200 or 206 whose length is the task's
    /// expected length. Error pages (3xx, 4xx, 5xx, or 400 for a transfer
    /// without an HTTP response) are never taken as data, whatever their size.
    bool checkResponse(const DownloadTask& task, ByteView data, int statusCode) const;

    /// Keeps the first cause met; later ones follow from it.
    void noteFailure(DownloadFailure cause) noexcept {
        if (failure == DownloadFailure::None)
            failure = cause;
    }

    int32_t purpose = None;
    bool running = false;
    /// Why the job last ended without its data; `None` while it has not.
    DownloadFailure failure = DownloadFailure::None;
    bool verbose = false;

protected:
    void requestTaskHandling();

    DownloadController* controller;
    Callback* callback;
    Stopwatch stopwatch;
};
