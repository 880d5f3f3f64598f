#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

/// The main-thread task queue: worker threads hand their results to the
/// engine thread by posting calls here, and the frame entry runs them, in the
/// order in which they were posted, before anything of the frame is updated.
///
/// Posting may happen on any thread and takes only the queue's own lock.
/// Draining happens on the engine thread: a quiet frame sees the atomic count
/// at zero and takes no lock and allocates nothing. The drain runs the tasks
/// outside the lock, so a task may post again (its call then runs in the next
/// drain) and a worker that posts during a drain never waits for a task.
class TaskQueue {
public:
    using Task = std::function<void()>;

    TaskQueue() = default;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    /// Appends a call. Thread-safe. An empty function object is refused
    /// (it would only fail later, on the engine thread).
    void post(Task task);

    /// Runs every task that was waiting when the drain began, oldest first.
    /// Returns the number of tasks run. When a task throws, the tasks after it
    /// stay queued (ahead of anything posted meanwhile) and the exception
    /// passes to the caller with the lock released.
    std::size_t drain();

    /// Number of tasks waiting; safe against concurrent posting.
    std::size_t pending() const noexcept { return count_.load(std::memory_order_acquire); }
    bool empty() const noexcept { return pending() == 0; }

    /// Drops every waiting task without running it.
    void clear();

    /// How often the queue's lock was taken since construction; lets tests
    /// check that a quiet frame takes no lock. Engine thread only.
    std::uint64_t lockAcquisitions() const noexcept {
        return lockAcquisitions_.load(std::memory_order_relaxed);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Task> queue_;  // guarded by mutex_
    std::vector<Task> batch_;  // engine thread only: the tasks being run
    std::atomic<std::size_t> count_{0};
    std::atomic<std::uint64_t> lockAcquisitions_{0};
};
