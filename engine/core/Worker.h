#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "core/ObserverList.h"

/// The pattern every engine worker follows: one thread that sleeps until it is
/// asked for work, does it, and reports through observer lists, which the
/// engine root turns into tasks on the main-thread task queue.
///
/// A subclass keeps its own atomic request flags and its inputs (guarded by
/// `mutex()`), reports pending requests through `hasRequest`, does the work in
/// `work` (called without the lock; copy the inputs in under the lock first)
/// and cancels a running job in `cancel`. It calls `start` once its members
/// are constructed and `stop` first thing in its destructor, so the thread is
/// joined before the members it uses go away.
///
/// Whatever `work` throws is caught and fired through `errorHandlers` as a
/// captured exception; the worker then goes on waiting for requests.
class Worker {
public:
    /// The stop message is logged (debug) when the run loop ends, e.g.
    /// "demloader stopped".
    explicit Worker(std::string stopMessage);
    virtual ~Worker();

    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    /// Starts the thread. Calling it again while running does nothing.
    void start();

    /// Stops the worker: sets the stop flag, cancels the running job and
    /// clears the requests under the mutex, wakes the thread and joins it.
    /// Idempotent; returns once the thread has ended.
    void stop();

    /// Wakes the thread; a request flag set before the call is seen by it.
    void wake();

    /// Waits until the thread has done everything asked of it and waits for
    /// the next request (no wake pending, no request flag set); false when
    /// that did not happen within `limit` or the thread is not running.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    bool isRunning() const noexcept { return thread_.joinable(); }
    bool isStopping() const noexcept { return stop_.load(std::memory_order_acquire); }

    /// Failures of `work`, on the worker thread.
    ObserverList<std::exception_ptr> errorHandlers;

protected:
    /// True when one of the subclass's own request flags is set. Read under
    /// the mutex before waiting, so a request set between the check and the
    /// wait still wakes the thread.
    virtual bool hasRequest() const { return false; }

    /// Does the requested work; runs on the worker thread without the lock.
    virtual void work() = 0;

    /// Called under the mutex while stopping: cancel what runs, clear the
    /// request flags.
    virtual void cancel() {}

    /// Called under the mutex when the worker wakes, before `work`.
    virtual void woken() {}

    std::mutex& mutex() noexcept { return mutex_; }
    const std::string& stopMessage() const noexcept { return stopMessage_; }

private:
    void run();

    std::string stopMessage_;
    std::mutex mutex_;
    std::condition_variable condition_;
    /// Signalled each time the thread parks in its wait (under `mutex_`).
    std::condition_variable idleCondition_;
    bool parked_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> wake_{false};
    std::thread thread_;
};
