/*
 * Pins the contract of a queue that is filled by post and run by drain, which returns how many
 * tasks it ran. Tasks run once and in posting order, a throwing task is used up while those behind
 * it keep their place, and tasks still waiting at clear or destruction are dropped unrun. Two
 * tests also fix the cost: a quiet drain takes no lock, and a warmed-up queue does not allocate.
 */
#include "core/TaskQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "core/Exceptions.h"

TEST(TaskQueueTest, RunsTasksInPostingOrderOnce) {
    TaskQueue queue;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        queue.post([&order, i] { order.push_back(i); });
    EXPECT_EQ(queue.pending(), 5u);
    EXPECT_EQ(queue.drain(), 5u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.drain(), 0u);
    EXPECT_EQ(order.size(), 5u);
}

TEST(TaskQueueTest, QuietDrainTakesNoLockAndAllocatesNothing) {
    TaskQueue queue;
    // Warm up: after one post/drain cycle both buffers have capacity.
    queue.post([] {});
    queue.drain();
    // The count is taken after the warm-up, so only locks taken by the hundred empty drains could
    // change it.
    const auto locks = queue.lockAcquisitions();
    AllocationCounter allocations;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(queue.drain(), 0u);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(queue.lockAcquisitions(), locks);
}

TEST(TaskQueueTest, SteadyPostAndDrainReusesItsBuffers) {
    TaskQueue queue;
    int runs = 0;
    auto task = [&runs] { ++runs; };  // small enough for std::function's local buffer
    // Three full rounds bring the buffers to the capacity one waiting task needs before counting
    // starts. With the measured round, the task has run 4 times.
    for (int i = 0; i < 3; ++i) {
        queue.post(task);
        queue.drain();
    }
    AllocationCounter allocations;
    queue.post(task);
    queue.drain();
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(runs, 4);
}

TEST(TaskQueueTest, TasksFromFourThreadsKeepEachThreadsOrder) {
    TaskQueue queue;
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::vector<std::vector<int>> seen(threads);
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        // The posters only enqueue; the vectors in seen are written by the tasks, which run on the
        // draining thread. That is why seen needs no lock of its own.
        posters.emplace_back([&queue, &seen, t] {
            for (int i = 0; i < perThread; ++i)
                queue.post([&seen, t, i] { seen[t].push_back(i); });
        });
    }
    // Drain concurrently with the posting, as the frame loop does.
    std::size_t ran = 0;
    // The loop ends only when all 8000 tasks have run, so a lost task would hang the test here
    // rather than fail an expectation.
    while (ran < threads * perThread)
        ran += queue.drain();
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(queue.drain(), 0u);
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i)
            ASSERT_EQ(seen[t][i], i);
    }
}

TEST(TaskQueueTest, ThrowingTaskKeepsTheRestAheadOfLaterPosts) {
    TaskQueue queue;
    std::vector<char> order;
    queue.post([&] { order.push_back('a'); });
    queue.post([] { throw IOException("broken tile"); });
    queue.post([&] { order.push_back('c'); });
    EXPECT_THROW(queue.drain(), IOException);
    EXPECT_EQ(order, (std::vector<char>{'a'}));
    // Of the three tasks, the first ran and the second was consumed by its throw, which leaves
    // one. A failing task is therefore not retried by the next drain.
    EXPECT_EQ(queue.pending(), 1u);

    // The lock is free again: another thread can post.
    std::thread poster([&] { queue.post([&] { order.push_back('d'); }); });
    poster.join();
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(order, (std::vector<char>{'a', 'c', 'd'}));
}

TEST(TaskQueueTest, TaskPostedDuringDrainRunsInNextDrain) {
    TaskQueue queue;
    int second = 0;
    // The inner post happens while drain is running, so post has to work from inside a task. The
    // new task waits for the next call, which keeps a task that reposts itself from holding one
    // drain forever.
    queue.post([&] { queue.post([&] { ++second; }); });
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(second, 1);
}

TEST(TaskQueueTest, EmptyTaskIsRefused) {
    TaskQueue queue;
    EXPECT_THROW(queue.post(TaskQueue::Task{}), ArgumentException);
    EXPECT_TRUE(queue.empty());
}

TEST(TaskQueueTest, WaitingTasksAreDestroyedWithoutRunning) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        TaskQueue queue;
        queue.post([token, &ran] { ran = true; });
        queue.post([token, &ran] { ran = true; });
        // The local token plus one copy in each waiting task makes 3; clear must bring it back to
        // 1 at once, not at the next drain.
        EXPECT_EQ(token.use_count(), 3);
        queue.clear();
        EXPECT_EQ(token.use_count(), 1);
        EXPECT_EQ(queue.drain(), 0u);
        // This task is still waiting when the scope ends, so the destructor is what has to free
        // its token.
        queue.post([token, &ran] { ran = true; });
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(ran);
}
