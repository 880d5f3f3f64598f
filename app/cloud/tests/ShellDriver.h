#pragma once

// The shell's side of the download protocol for the end-to-end tests: the
// real HTTP controller started for every "download handletasks" the engine
// queues, polled until nothing is open.

#include <chrono>
#include <string>
#include <vector>

#include "cloud/HttpDownloadController.h"
#include "core/CommandQueue.h"
#include "data/DownloadController.h"

namespace cloudtest {

/// Returns false when transfers were still open after `limit`.
inline bool driveShell(DownloadController& engine, CommandQueue& commands,
                       const std::vector<std::string>& servers,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
    HttpDownloadController http(engine, servers);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool started = false;
        while (!commands.isEmpty()) {
            if (commands.dequeue() == "download handletasks") {
                http.startDownloads([](bool, const std::string&) {});
                started = true;
            }
        }
        if (!http.poll(100) && !started && commands.isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace cloudtest
