/*
 * Drives a small squaring worker through start, requests, cancellation, failure and stop. The test
 * thread stores an input, raises a flag and wakes the worker, whose own thread takes the request
 * and fires a result or throws. Handlers run on that worker thread, so the tests either count in
 * atomics or post to a TaskQueue and drain it themselves. Stopping is checked through the captured
 * log and the running state.
 */
#include "core/Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/Exceptions.h"
#include "core/TaskQueue.h"
#include "testsupport/LogCapture.h"

namespace {

/// A worker as the engine writes them: an atomic request flag, an input copied
/// in under the mutex, results fired through an observer list.
class SquareWorker : public Worker {
public:
    // The thread is started in this constructor's body, when the members and overrides it uses are
    // already in place.
    explicit SquareWorker(bool autoStart = true) : Worker("squareworker stopped") {
        if (autoStart)
            start();
    }
    // The thread must be stopped here: once this destructor ends, the flags, inputs and overrides
    // that the thread uses are gone.
    ~SquareWorker() override { stop(); }

    void request(int value, bool fail = false, bool slow = false) {
        {
            std::lock_guard lock(mutex());
            input_ = value;
            fail_ = fail;
            slow_ = slow;
        }
        // The flag is raised only after the input is stored, so a worker that sees it finds the
        // matching input. Requests made before the worker takes the flag merge into one, and the
        // last input wins.
        requested_.store(true);
        wake();
    }

    ObserverList<int> resultHandlers;
    // Nothing resets this flag, so after a cancel any later slow job would end at once.
    std::atomic<bool> cancelled{false};
    // Set once the input has been taken, which lets a test wait until a job is really under way.
    std::atomic<bool> started{false};

protected:
    bool hasRequest() const override { return requested_.load(); }
    void cancel() override {
        cancelled.store(true);
        requested_.store(false);
    }
    void work() override {
        // Taking and clearing the flag in one step keeps a request that arrives during the job
        // pending for the next round. Clearing it at the end would lose that request.
        if (!requested_.exchange(false))
            return;
        int value;
        bool fail, slow;
        {
            // The lock covers only the copy, so request() is not held up by a slow job or by the
            // result handlers.
            std::lock_guard lock(mutex());
            value = input_;
            fail = fail_;
            slow = slow_;
        }
        started.store(true);
        if (slow) {
            // A long job that looks at the cancel flag between its steps.
            while (!cancelled.load())
                std::this_thread::yield();
            return;
        }
        if (fail)
            throw InvalidFileFormatException("tile.xdem", "bad header");
        resultHandlers.fire(value * value);
    }

private:
    std::atomic<bool> requested_{false};
    int input_ = 0;
    bool fail_ = false;
    bool slow_ = false;
};

/// Drains the queue until the predicate holds, as frames would.
template <typename Predicate>
void drainUntil(TaskQueue& queue, Predicate done) {
    // There is no time limit here; a result that never arrives keeps the test looping.
    while (!done()) {
        queue.drain();
        std::this_thread::yield();
    }
}

}  // namespace

TEST(WorkerTest, StopLogsTheStopLineOnceAndJoins) {
    LogCapture log;
    {
        SquareWorker worker;
        EXPECT_TRUE(worker.isRunning());
        worker.stop();
        EXPECT_FALSE(worker.isRunning());
        EXPECT_TRUE(worker.isStopping());
        worker.stop();  // a second stop is harmless
    }
    // Counted after the scope closes, so the destructor's stop is included: three stops, one line.
    EXPECT_EQ(log.count("[D] squareworker stopped"), 1);
}

TEST(WorkerTest, DestructorStopsAnIdleWorker) {
    LogCapture log;
    { SquareWorker worker; }
    EXPECT_EQ(log.count("squareworker stopped"), 1);
}

TEST(WorkerTest, StopCancelsARunningJob) {
    LogCapture log;
    SquareWorker worker;
    worker.request(3, false, true);
    // Without this wait, stop() could clear the request before work() took it, and no running job
    // would be cancelled.
    while (!worker.started.load())
        std::this_thread::yield();
    worker.stop();  // returns only because cancel() ends the slow job
    EXPECT_TRUE(worker.cancelled.load());
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(log.count("squareworker stopped"), 1);
}

TEST(WorkerTest, WaitUntilIdleReturnsOnceEveryRequestIsServed) {
    SquareWorker worker;
    std::atomic<int> served{0};
    worker.resultHandlers += [&](int) { ++served; };
    for (int i = 1; i <= 50; ++i) {
        worker.request(i);
        // Waiting after each request keeps requests from merging, which is why the count can be
        // compared exactly with i.
        ASSERT_TRUE(worker.waitUntilIdle(std::chrono::seconds(30)));
        // Idle means the request was taken and its work ran to the end.
        EXPECT_EQ(served.load(), i);
    }
    SquareWorker stopped(false);
    EXPECT_FALSE(stopped.waitUntilIdle(std::chrono::seconds(30)));  // no thread: at once
}

TEST(WorkerTest, ResultsReachTheEngineThreadThroughTheTaskQueue) {
    // The queue is declared before the worker so that it is destroyed after it; the worker thread
    // can then never post to a dead queue.
    TaskQueue queue;
    SquareWorker worker;
    const auto engineThread = std::this_thread::get_id();
    int result = 0;
    std::thread::id ranOn;
    // The handler only posts. The plain variables are written while the test thread drains, so
    // they need no lock.
    worker.resultHandlers += [&](int value) {
        queue.post([&, value] {
            result = value;
            ranOn = std::this_thread::get_id();
        });
    };
    worker.request(12);
    drainUntil(queue, [&] { return result != 0; });
    EXPECT_EQ(result, 144);
    EXPECT_EQ(ranOn, engineThread);
}

TEST(WorkerTest, EveryRequestIsServedEvenWhenSetJustBeforeTheWait) {
    TaskQueue queue;
    SquareWorker worker;
    std::atomic<int> served{0};
    worker.resultHandlers += [&](int) { served.fetch_add(1); };
    // Waiting for the count to move keeps the requests apart and often places the next one just as
    // the worker is about to sleep. A lost wake-up would hang the inner loop.
    for (int i = 1; i <= 500; ++i) {
        const int before = served.load();
        worker.request(i);
        while (served.load() == before)
            std::this_thread::yield();
    }
    EXPECT_EQ(served.load(), 500);
}

TEST(WorkerTest, FailureTravelsAsCapturedExceptionAndWorkerGoesOn) {
    TaskQueue queue;
    SquareWorker worker;
    std::string caught;
    int result = 0;
    // The exception pointer is copied into the task, so the error outlives the handler call and is
    // rethrown on the thread that drains.
    worker.errorHandlers +=
        [&](std::exception_ptr error) { queue.post([error] { std::rethrow_exception(error); }); };
    worker.resultHandlers += [&](int value) { queue.post([&, value] { result = value; }); };

    worker.request(2, true);
    // The loop is written out because the exception leaves through drain(), which drainUntil would
    // not catch.
    while (caught.empty()) {
        try {
            queue.drain();
        } catch (const IOException& e) {
            caught = e.what();
        }
        std::this_thread::yield();
    }
    EXPECT_NE(caught.find("tile.xdem"), std::string::npos);

    worker.request(5);
    drainUntil(queue, [&] { return result != 0; });
    EXPECT_EQ(result, 25);
}

TEST(WorkerTest, StartIsExplicitAndStopWithoutStartDoesNothing) {
    LogCapture log;
    {
        SquareWorker worker(false);
        EXPECT_FALSE(worker.isRunning());
        worker.stop();
    }
    EXPECT_EQ(log.count("squareworker stopped"), 0);
}
