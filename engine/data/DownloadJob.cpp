/*
 * Holds the behaviour download jobs share: stopping, checking an answer and asking the controller
 * for attention. Failure and cancellation both end in running being false, but only cancellation
 * empties the queue. The controller may be null, and the request for task handling then does
 * nothing.
 */
#include "data/DownloadJob.h"

#include <spdlog/spdlog.h>

#include "data/DownloadController.h"

DownloadJob::DownloadJob(DownloadController* controller, Callback* callback, bool verbose)
    : verbose(verbose), controller(controller), callback(callback) {}

void DownloadJob::taskFailed(int taskId, const TransferError& error) {
    running = false;
    spdlog::error("downloadcontroller: error loading {}: {} (code {}, status {})", taskId, error.text,
                  error.curlCode, error.httpStatus);
}

void DownloadJob::cancel() {
    // Virtual: the derived job owns the queue and empties it.
    clearTasks();
    running = false;
}

std::string DownloadJob::statusText(bool detailed) const {
    (void)detailed;
    return {};
}

bool DownloadJob::checkResponse(const DownloadTask& task, ByteView data, int statusCode) const {
    if (statusCode != 200 && statusCode != 206) {
        spdlog::debug("downloadjob: invalid request. statuscode: {}, {}", statusCode,
                      task.urlPath());
        return false;
    }
    // A 206 answer of 999 bytes for a task expecting 1000 is refused.
    if (data.length == task.length()) {
        return true;
    }
    spdlog::error("downloadjob #{}: length mismatch: expected:{}, received: {} {} {}", task.id,
                  task.length(), data.length, task.urlPath(), task.rangeText());
    return false;
}

void DownloadJob::requestTaskHandling() {
    if (controller != nullptr) {
        controller->requestTaskHandling();
    }
}
