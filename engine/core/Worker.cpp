#include "core/Worker.h"

#include <spdlog/spdlog.h>

#include <utility>

Worker::Worker(std::string stopMessage) : stopMessage_(std::move(stopMessage)) {}

Worker::~Worker() {
    // A subclass must have stopped the thread in its own destructor; this is
    // the safety net for one that forgot (its work() can no longer run here).
    if (thread_.joinable()) {
        stop_.store(true, std::memory_order_release);
        {
            std::lock_guard lock(mutex_);
            wake_.store(true, std::memory_order_release);
        }
        condition_.notify_all();
        thread_.join();
    }
}

void Worker::start() {
    if (thread_.joinable())
        return;
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
}

void Worker::stop() {
    if (!thread_.joinable())
        return;
    stop_.store(true, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        cancel();
        wake_.store(true, std::memory_order_release);
    }
    condition_.notify_all();
    thread_.join();
}

void Worker::wake() {
    {
        // Taking the mutex orders the flag before the waiter's re-check, so
        // the notification cannot fall between its check and its wait.
        std::lock_guard lock(mutex_);
        wake_.store(true, std::memory_order_release);
    }
    condition_.notify_all();
}

bool Worker::waitUntilIdle(std::chrono::milliseconds limit) {
    if (!thread_.joinable())
        return false;
    std::unique_lock lock(mutex_);
    return idleCondition_.wait_for(lock, limit, [this] {
        return parked_ && !wake_.load(std::memory_order_acquire) &&
               !stop_.load(std::memory_order_acquire) && !hasRequest();
    });
}

void Worker::run() {
    while (!stop_.load(std::memory_order_acquire)) {
        {
            std::unique_lock lock(mutex_);
            condition_.wait(lock, [this] {
                const bool go = stop_.load(std::memory_order_acquire) ||
                                wake_.load(std::memory_order_acquire) || hasRequest();
                parked_ = !go;
                if (parked_)
                    idleCondition_.notify_all();
                return go;
            });
            wake_.store(false, std::memory_order_release);
            if (stop_.load(std::memory_order_acquire))
                break;
            woken();
        }
        try {
            work();
        } catch (...) {
            errorHandlers.fire(std::current_exception());
        }
    }
    spdlog::debug("{}", stopMessage_);
}
