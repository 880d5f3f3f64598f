#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <thread>

#include "cloud/CloudPlatform.h"

class TaskQueue;

/// Delayed calls on the UI thread: a thread of its own waits for the next
/// due time and posts the call to the UI task queue.
class TimerScheduler final : public UiScheduler {
public:
    /// `posted` (optional) runs on the timer's thread after each call is
    /// posted, so that a UI loop asleep until its next event wakes.
    explicit TimerScheduler(TaskQueue& uiQueue, std::function<void()> posted = {});
    ~TimerScheduler() override;

    uint64_t after(std::chrono::milliseconds delay, std::function<void()> call) override;
    void cancel(uint64_t handle) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point due;
        std::function<void()> call;
    };

    void run();

    TaskQueue& ui_;
    std::function<void()> onPosted_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<uint64_t, Entry> entries_;
    std::set<uint64_t> posted_;  // due and posted, not yet run
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    uint64_t next_ = 1;
    bool stop_ = false;
    std::thread thread_;
};
