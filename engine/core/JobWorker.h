#pragma once

#include <deque>
#include <functional>
#include <string>

#include "core/Worker.h"

/// A worker thread that runs the jobs handed to it one after another, in the
/// order given: for work too long for the engine thread whose caller posts
/// its own answer back. Jobs not begun when the worker stops are dropped; a
/// running one is waited for.
class JobWorker final : private Worker {
public:
    /// Whether its stop has begun (the jobs still queued then are dropped).
    using Worker::isStopping;
    explicit JobWorker(std::string stopMessage);
    ~JobWorker() override;

    /// Queues the job (any thread).
    void run(std::function<void()> job);

    using Worker::waitUntilIdle;

private:
    bool hasRequest() const override { return !jobs_.empty(); }
    void work() override;
    void cancel() override { jobs_.clear(); }

    std::deque<std::function<void()>> jobs_;  // guarded by mutex()
};
