#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "cloud/CloudPlatform.h"

/// The window's one scheduler of work for the UI thread: calls posted from
/// any thread (a worker's answer) and calls due after a delay (a timer) run
/// in the window's loop; the calls due at a turn run in the order added.
/// Posting or scheduling wakes a loop asleep until its next event.
class UiTaskScheduler final : public UiScheduler {
public:
    using Clock = std::chrono::steady_clock;

    explicit UiTaskScheduler(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    void post(std::function<void()> call) override;
    uint64_t after(std::chrono::milliseconds delay, std::function<void()> call) override;
    void cancel(uint64_t handle) override;

    /// Runs the calls due now (UI thread only). A call may post or schedule
    /// more: those run on a later turn. True when any ran.
    bool runDue();
    /// When the next call falls due (a posted one: at once); none when idle.
    std::optional<Clock::time_point> nextDue() const;
    /// Whether a call waits that is due now.
    bool hasDue() const;

private:
    uint64_t add(Clock::time_point due, std::function<void()> call);

    struct Task {
        Clock::time_point due;
        std::function<void()> run;
    };
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::map<uint64_t, Task> tasks_;  // by handle, which counts up: the order added
    std::set<uint64_t> running_;      // taken by `runDue`, not yet run: a cancel still stops them
    uint64_t next_ = 1;
};
