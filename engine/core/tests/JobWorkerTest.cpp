#include "core/JobWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "testsupport/WaitUntil.h"

namespace {

TEST(JobWorkerTest, RunsTheJobsInTheirOrderOffTheCallingThread) {
    JobWorker worker("test jobs stopped");
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 5; ++i) {
        worker.run([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return order.size() == 5;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto& id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST(JobWorkerTest, StoppingWaitsForTheRunningJobAndDropsTheRest) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false}, firstDone{false}, secondRan{false};
    auto worker = std::make_unique<JobWorker>("test jobs stopped");
    worker->run([&] {
        started = true;
        released.wait();
        firstDone = true;
    });
    worker->run([&] { secondRan = true; });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // The first job ends only once the stop is under way, or the worker
    // could take the second before it sees the stop. The worker stays alive
    // until its stop has joined the thread, which waits on that first job.
    const JobWorker* stopping = worker.get();
    std::thread stopper([&] { worker.reset(); });
    ASSERT_TRUE(waitUntil([&] { return stopping->isStopping(); }));
    release.set_value();
    stopper.join();
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(secondRan);
}

}  // namespace
