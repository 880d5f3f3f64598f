#pragma once

// The task queue of a tile loader pool: the pool's threads take tasks one at
// a time, the engine thread waits until none is queued or running.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

template <class Task>
class TileTaskQueue {
public:
    void push(std::shared_ptr<Task> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        taskAvailable_.notify_one();
    }

    /// Blocks for the next task, which counts as running until finished();
    /// null once the queue is stopped.
    std::shared_ptr<Task> take() {
        std::unique_lock lock(mutex_);
        taskAvailable_.wait(lock, [this] { return !tasks_.empty() || stopped_; });
        if (stopped_) {
            return nullptr;
        }
        ++running_;
        std::shared_ptr<Task> task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }

    /// Ends a task from take(): it is released before any waiter wakes.
    void finished(std::shared_ptr<Task>& task) {
        {
            std::lock_guard lock(mutex_);
            --running_;
            task.reset();
        }
        // Every waiter: the idle condition and a waiting destructor alike.
        idle_.notify_all();
    }

    /// Returns once no task is queued and none is running, or on stop.
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return (tasks_.empty() && running_ == 0) || stopped_; });
    }

    /// Drops the tasks nobody has taken yet; those in hand finish.
    void clear() {
        {
            std::lock_guard lock(mutex_);
            tasks_.clear();
        }
        idle_.notify_all();
    }

    /// Drops the queued tasks and wakes everyone: take() returns null from
    /// now on, waitUntilIdle() returns.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            tasks_.clear();
        }
        taskAvailable_.notify_all();
        idle_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable taskAvailable_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Task>> tasks_;
    int running_ = 0;
    bool stopped_ = false;
};
