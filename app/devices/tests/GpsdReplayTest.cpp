/*
 * Sends NMEA sentences through a real gpsd and checks which fixes come out of GpsdLocationSource
 * and LocationAndMotionController. The replay must stay silent until gpsd has answered the watch,
 * so the test first connects in a loop, then releases the sentences and waits for the newest fix.
 * Callbacks are queued under a mutex and run on the test thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "DeviceTestSupport.h"
#include "GpsdReplay.h"
#include "devices/LocationSources.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using devices_test::nmeaFix;

struct Target : LocationMotionTarget {
    std::vector<std::pair<double, float>> fixes;
    // Keeps the latitude, which tells the four fixes apart, and the horizontal accuracy.
    void updateLocation(double lat, double, float h, float, float) override { fixes.emplace_back(lat, h); }
    void sensorAttitudeChanged(std::uint32_t) override {}
    void locationAccessDenied() override {}
};

TEST(GpsdReplay, OnlyFreshFixesWithAnAccuracyReachTheEngine) {
    if (!devices_test::GpsdReplay::available())
        ORVANTA_SKIP() << "gpsd or its Python module missing (scripts/packages/devices.txt)";
    const auto folder = devices_test::freshFolder("gpsd_replay");
    const auto now = Clock::now();
    // No accuracy; 40 s old; fresh with HDOP 0.9; fresh again, the newest.
    auto replay = std::make_unique<devices_test::GpsdReplay>(
        folder, nmeaFix(now - std::chrono::seconds(3), 46.10, 7.10, 0) +
                    nmeaFix(now - std::chrono::seconds(40), 46.20, 7.20, 0.9) +
                    nmeaFix(now - std::chrono::seconds(2), 46.30, 7.30, 0.9) +
                    nmeaFix(now - std::chrono::seconds(1), 46.40, 7.40, 0.9));
    const std::string port = replay->port();
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
    const auto runTasks = [&] {
        // Taken out under the lock and run without it, so a task may post another one.
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(mutex);
            now.swap(tasks);
        }
        for (auto& task : now)
            task();
    };
    auto source = std::make_unique<GpsdLocationSource>("127.0.0.1", port, [&](std::function<void()> task) {
        std::lock_guard<std::mutex> guard(mutex);
        tasks.push_back(std::move(task));
    });
    Target target;
    std::vector<std::string> errors;
    // The controller takes ownership below, so this plain pointer is valid only as long as the
    // controller lives.
    GpsdLocationSource* gpsd = source.get();
    LocationAndMotionController controller(target, std::move(source));
    // gpsd takes a moment to listen: connect again after each refusal until
    // it has answered the watch, and only then let the replay write.
    bool watching = false;
    gpsd->onError = [&](const std::string& message) { errors.push_back(message); };
    gpsd->onWatching = [&] { watching = true; };
    controller.startLocationUpdates();
    const bool watched = waitUntil([&] {
        runTasks();
        // Clearing the errors makes each refusal cause one new attempt. The stop comes first so
        // that the next start begins afresh.
        if (!watching && !errors.empty()) {
            errors.clear();
            controller.stopLocationUpdates();
            controller.startLocationUpdates();
        }
        return watching;
    }, std::chrono::seconds(60));
    replay->release();
    if (watched)
        waitUntil([&] {
            runTasks();
            // Just below 46.40, so the fix at 46.30 does not end the wait early.
            return !target.fixes.empty() && target.fixes.back().first > 46.39;
        }, std::chrono::seconds(60));
    controller.stopLocationUpdates();
    // Signals the replay to finish and waits for its process, before any assertion can leave the
    // test.
    replay.reset();
    ASSERT_TRUE(watched) << "gpsd never answered the watch";
    ASSERT_FALSE(target.fixes.empty()) << "no fix came through gpsd";
    for (const auto& [lat, accuracy] : target.fixes) {
        // The tolerance can be this tight because NMEA carries minutes with four decimals, and
        // 46.3 degrees are exactly 18.0000 minutes past 46.
        EXPECT_TRUE(std::fabs(lat - 46.3) < 1e-6 || std::fabs(lat - 46.4) < 1e-6)
            << "a stale or accuracy-less fix passed: " << lat;
        EXPECT_GT(accuracy, 0.0f);
    }
    EXPECT_NEAR(target.fixes.back().first, 46.4, 1e-6);
}

}  // namespace
