/*
 * Numbers tasks from an atomic counter, so concurrent constructions still get distinct ids.
 */
#include "data/DownloadTask.h"

#include <atomic>

namespace {
std::atomic<int> nextTaskId{0};
}

DownloadTask::DownloadTask() : id(nextTaskId.fetch_add(1, std::memory_order_relaxed)) {}

int DownloadTask::peekNextId() noexcept {
    return nextTaskId.load(std::memory_order_relaxed);
}
