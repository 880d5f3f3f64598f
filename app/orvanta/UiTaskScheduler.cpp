/*
 * Keeps immediate and delayed calls in one map under a mutex until the loop's turn takes the due
 * ones out. Adding a call stores it and then wakes the loop. A turn moves the due calls out under
 * the lock and runs them with the lock released, so a running call may add or cancel others
 * without a deadlock.
 */
#include "UiTaskScheduler.h"

#include <utility>
#include <vector>

uint64_t UiTaskScheduler::add(Clock::time_point due, std::function<void()> call) {
    uint64_t handle = 0;
    {
        std::lock_guard lock(mutex_);
        handle = next_++;
        tasks_.emplace(handle, Task{due, std::move(call)});
    }
    // Called after the lock is released, so the callback may itself use the scheduler; it is empty
    // when the owner gave none.
    if (wake_)
        wake_();
    return handle;
}

void UiTaskScheduler::post(std::function<void()> call) {
    // Due since the clock's start: it runs on the loop's next turn.
    add(Clock::time_point{}, std::move(call));
}

uint64_t UiTaskScheduler::after(std::chrono::milliseconds delay, std::function<void()> call) {
    return add(Clock::now() + delay, std::move(call));
}

void UiTaskScheduler::cancel(uint64_t handle) {
    // Handles start at 1, so 0 matches nothing. A call that has already started is in neither
    // container: cancelling it has no effect and does not wait for it.
    std::lock_guard lock(mutex_);
    tasks_.erase(handle);
    running_.erase(handle);
}

bool UiTaskScheduler::runDue() {
    std::vector<std::pair<uint64_t, Task>> due;
    {
        std::lock_guard lock(mutex_);
        // One reading of the clock decides for the whole pass.
        const auto now = Clock::now();
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            if (it->second.due <= now) {
                running_.insert(it->first);
                due.emplace_back(it->first, std::move(it->second));
                it = tasks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool ran = false;
    for (auto& [handle, task] : due) {
        {
            // An earlier call of this turn may have cancelled it.
            std::lock_guard lock(mutex_);
            if (running_.erase(handle) == 0)
                continue;
        }
        task.run();
        ran = true;
    }
    return ran;
}

std::optional<UiTaskScheduler::Clock::time_point> UiTaskScheduler::nextDue() const {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> next;
    for (const auto& [handle, task] : tasks_)
        if (!next || task.due < *next)
            next = task.due;
    return next;
}

bool UiTaskScheduler::hasDue() const {
    const auto next = nextDue();
    return next && *next <= Clock::now();
}
