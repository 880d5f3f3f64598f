// The window's scheduler of UI-thread work: posted calls, timers, cancels
// and posts from other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "UiTaskScheduler.h"

namespace {

TEST(UiTaskScheduler, PostedCallsRunAtTheNextTurnInTheOrderPostedAndWakeTheLoop) {
    int wakes = 0;
    UiTaskScheduler scheduler([&] { ++wakes; });
    EXPECT_FALSE(scheduler.nextDue());
    EXPECT_FALSE(scheduler.runDue());
    std::vector<std::string> ran;
    scheduler.post([&] {
        ran.push_back("first");
        // Posted while running: it waits for the next turn.
        scheduler.post([&] { ran.push_back("third"); });
    });
    scheduler.post([&] { ran.push_back("second"); });
    // Two, not three: the nested post sits inside the first call, which hasn't run yet. Posting
    // only wakes the loop; the calls themselves wait for runDue().
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(scheduler.hasDue());
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(scheduler.runDue());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(scheduler.runDue());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(scheduler.runDue());
    EXPECT_FALSE(scheduler.nextDue());
}

TEST(UiTaskScheduler, ATimerRunsOnceDueAndACancelledOneNever) {
    UiTaskScheduler scheduler;
    bool ran = false;
    // Taken before the timers are set, so each due time is at least start plus its delay, however
    // slowly the lines between run.
    const auto start = UiTaskScheduler::Clock::now();
    const uint64_t cancelled = scheduler.after(std::chrono::milliseconds(5), [] { FAIL() << "cancelled call ran"; });
    scheduler.after(std::chrono::milliseconds(20), [&] { ran = true; });
    scheduler.after(std::chrono::hours(1), [] { FAIL() << "a call ran before its time"; });
    scheduler.cancel(cancelled);
    scheduler.cancel(9999);  // unknown: ignored
    const auto next = scheduler.nextDue();
    ASSERT_TRUE(next);
    // The cancelled 5 ms timer no longer counts; had it stayed, the next due time could lie before
    // start + 20 ms.
    EXPECT_GE(*next, start + std::chrono::milliseconds(20));
    EXPECT_FALSE(scheduler.hasDue());
    std::this_thread::sleep_until(*next);
    EXPECT_TRUE(scheduler.runDue());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(scheduler.hasDue());
    ASSERT_TRUE(scheduler.nextDue());
    // The one-hour timer is still waiting; running the 20 ms one left it in place.
    EXPECT_GT(*scheduler.nextDue(), start + std::chrono::minutes(59));
}

TEST(UiTaskScheduler, ACallCancelledByAnEarlierOneOfTheSameTurnDoesNotRun) {
    UiTaskScheduler scheduler;
    uint64_t later = 0;
    // Captures the id by reference, as it is only assigned on the next line; the call reads it
    // when it runs, not when it is posted.
    scheduler.post([&] { scheduler.cancel(later); });
    later = scheduler.after(std::chrono::milliseconds(0), [] { FAIL() << "cancelled call ran"; });
    // The timer may fall due slightly after the posted call. The extra millisecond makes both due
    // before runDue(), so the cancel has to stop a call that is already due in that turn.
    std::this_thread::sleep_until(*scheduler.nextDue() + std::chrono::milliseconds(1));
    EXPECT_TRUE(scheduler.runDue());
    EXPECT_FALSE(scheduler.nextDue());
}

TEST(UiTaskScheduler, CallsPostedFromOtherThreadsAllRunOnTheLoopsThread) {
    std::atomic<int> wakes{0};
    UiTaskScheduler scheduler([&] { ++wakes; });
    constexpr int kThreads = 4, kPosts = 250;
    // Neither this count nor the flag below is atomic: the workers only post, and the calls that
    // change them run inside runDue().
    int ran = 0;  // the loop's thread alone touches it
    const auto loop = std::this_thread::get_id();
    bool elsewhere = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i)
                scheduler.post([&] {
                    ++ran;
                    elsewhere = elsewhere || std::this_thread::get_id() != loop;
                });
        });
    for (auto& worker : workers)
        worker.join();
    // Each post wakes the loop once, with none merged: 4 threads x 250 posts = 1000. Joining the
    // workers first makes the count final, and lets a single turn run them all.
    EXPECT_EQ(wakes.load(), kThreads * kPosts);
    EXPECT_TRUE(scheduler.runDue());
    EXPECT_EQ(ran, kThreads * kPosts);
    EXPECT_FALSE(elsewhere);
}

}  // namespace
