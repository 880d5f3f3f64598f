/*
 * Runs queued jobs in order on one thread, calling each with the lock released so that others can
 * queue more meanwhile.
 */
#include "core/JobWorker.h"

#include <mutex>
#include <utility>

JobWorker::JobWorker(std::string stopMessage) : Worker(std::move(stopMessage)) { start(); }

// Stops here, while jobs_ and the overrides the thread uses still exist.
JobWorker::~JobWorker() { stop(); }

void JobWorker::run(std::function<void()> job) {
    if (!job)
        return;
    {
        std::lock_guard lock(mutex());
        jobs_.push_back(std::move(job));
    }
    wake();
}

void JobWorker::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex());
            if (jobs_.empty() || isStopping())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}
