/*
 * Holds delayed calls in entries_ until their time, then has its own thread post them to the UI
 * queue. A handle moves from entries_ to posted_ under mutex_ when its call is posted, and cancel
 * clears both, so it works until the UI task has taken the handle out.
 */
#include "cloud/TimerScheduler.h"

#include <memory>

#include "core/TaskQueue.h"

TimerScheduler::TimerScheduler(TaskQueue& uiQueue, std::function<void()> posted)
    : ui_(uiQueue), onPosted_(std::move(posted)), thread_([this] { run(); }) {}

TimerScheduler::~TimerScheduler() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t TimerScheduler::after(std::chrono::milliseconds delay, std::function<void()> call) {
    std::lock_guard lock(mutex_);
    const uint64_t handle = next_++;
    entries_[handle] = Entry{Clock::now() + delay, std::move(call)};
    // The new call may be due before the one the thread is waiting for.
    wake_.notify_all();
    return handle;
}

void TimerScheduler::cancel(uint64_t handle) {
    std::lock_guard lock(mutex_);
    entries_.erase(handle);
    posted_.erase(handle);
}

void TimerScheduler::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // Calls due at the same moment go by lowest handle, since the strict comparison keeps
            // the earlier one.
            if (next == entries_.end() || it->second.due < next->second.due) {
                next = it;
            }
        }
        if (next == entries_.end()) {
            wake_.wait(lock);
            continue;
        }
        if (next->second.due > Clock::now()) {
            wake_.wait_until(lock, next->second.due);
            continue;
        }
        // Posted with its handle: a cancel made after this point, on the UI
        // thread, still stops it.
        const uint64_t handle = next->first;
        auto call = std::make_shared<std::function<void()>>(std::move(next->second.call));
        entries_.erase(next);
        posted_.insert(handle);
        std::weak_ptr<const bool> alive = alive_;
        ui_.post([this, alive, handle, call] {
            if (alive.expired()) {
                return;
            }
            {
                // The lock ends before the call runs, so the call may itself use after() or
                // cancel().
                std::lock_guard guard(mutex_);
                if (posted_.erase(handle) == 0) {
                    return;
                }
            }
            (*call)();
        });
        if (onPosted_) {
            // Runs with mutex_ held, so it must not call after() or cancel().
            onPosted_();
        }
    }
}
