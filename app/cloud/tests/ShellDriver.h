#pragma once

// The shell's side of the download protocol for the end-to-end tests: the
// real HTTP controller started for every "download handletasks" the engine
// queues, polled until nothing is open.

#include <chrono>
#include <string>
#include <vector>

#include "EngineDownloads.h"
#include "cloud/HttpDownloadController.h"
#include "core/CommandQueue.h"
#include "data/DownloadController.h"

namespace cloudtest {

/// Drives `http` until nothing is open: a batch for every queued
/// "download handletasks", then polling; each batch ends in `completion`.
/// Returns false when transfers were still open after `limit`.
inline bool driveShell(HttpDownloadController& http, CommandQueue& commands,
                       std::chrono::seconds limit,
                       const HttpDownloadController::Completion& completion) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool started = false;
        while (!commands.isEmpty()) {
            if (commands.dequeue() == "download handletasks") {
                http.startDownloads(completion);
                started = true;
            }
        }
        if (!http.poll(100) && !started && commands.isEmpty()) {
            return true;
        }
    }
    return false;
}

/// The same with a controller of its own for `servers` whose batch results
/// nobody reads.
inline bool driveShell(DownloadController& engine, CommandQueue& commands,
                       const std::vector<std::string>& servers,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    EngineDownloads downloads(engine);
    HttpDownloadController http(downloads, servers);
    return driveShell(http, commands, limit, [](bool, const std::string&) {});
}

}  // namespace cloudtest
