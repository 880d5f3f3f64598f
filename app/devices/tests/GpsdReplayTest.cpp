#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "DeviceTestSupport.h"
#include "cloud/tests/NginxServer.h"
#include "devices/LocationSources.h"
#include "testsupport/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
/// Debian's Python, which has gpsd's module (another python3 may come first in PATH).
constexpr const char* kPython = "/usr/bin/python3";

std::string checksummed(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail + "\r\n";
}

/// GGA (with HDOP when given) and RMC of one fix at that time.
std::string nmeaFix(Clock::time_point when, double lat, double lng, double hdop) {
    const std::time_t t = Clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char time[16], date[8], latText[16], lngText[16];
    std::strftime(time, sizeof time, "%H%M%S.00", &utc);
    std::strftime(date, sizeof date, "%d%m%y", &utc);
    std::snprintf(latText, sizeof latText, "%02d%07.4f", static_cast<int>(lat),
                  (lat - static_cast<int>(lat)) * 60);
    std::snprintf(lngText, sizeof lngText, "%03d%07.4f", static_cast<int>(lng),
                  (lng - static_cast<int>(lng)) * 60);
    std::string text;
    if (hdop > 0) {
        char gga[128];
        std::snprintf(gga, sizeof gga, "GPGGA,%s,%s,N,%s,E,1,08,%.1f,450.0,M,48.0,M,,", time, latText,
                      lngText, hdop);
        text += checksummed(gga);
    }
    char rmc[128];
    std::snprintf(rmc, sizeof rmc, "GPRMC,%s,A,%s,N,%s,E,0.0,0.0,%s,,,A", time, latText, lngText, date);
    return text + checksummed(rmc);
}

struct Target : LocationMotionTarget {
    std::vector<std::pair<double, float>> fixes;
    void updateLocation(double lat, double, float h, float, float) override { fixes.emplace_back(lat, h); }
    void sensorAttitudeChanged(std::uint32_t) override {}
    void locationAccessDenied() override {}
};

TEST(GpsdReplay, OnlyFreshFixesWithAnAccuracyReachTheEngine) {
    if (!fs::exists("/usr/sbin/gpsd") ||
        devices_test::run({kPython, "-c", "import gps.fake; print('ok')"}) != "ok\n")
        GTEST_SKIP() << "gpsd or its Python module missing (scripts/packages/devices.txt)";
    const auto folder = devices_test::freshFolder("gpsd_replay");
    const auto now = Clock::now();
    // No accuracy; 40 s old; fresh with HDOP 0.9; fresh again, the newest.
    std::ofstream(folder / "fixes.nmea") << nmeaFix(now - std::chrono::seconds(3), 46.10, 7.10, 0)
                                         << nmeaFix(now - std::chrono::seconds(40), 46.20, 7.20, 0.9)
                                         << nmeaFix(now - std::chrono::seconds(2), 46.30, 7.30, 0.9)
                                         << nmeaFix(now - std::chrono::seconds(1), 46.40, 7.40, 0.9);
    const std::string port = std::to_string(cloudtest::freePort());
    const fs::path ready = folder / "ready", done = folder / "done";
    const pid_t replay = fork();
    if (replay == 0) {
        execl(kPython, kPython, (fs::path(ORVANTA_SOURCE_DIR) / "app/devices/tests/gps_replay.py").c_str(),
               port.c_str(), (folder / "fixes.nmea").c_str(), ready.c_str(), done.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
    const auto runTasks = [&] {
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
        if (!watching && !errors.empty()) {
            errors.clear();
            controller.stopLocationUpdates();
            controller.startLocationUpdates();
        }
        return watching;
    }, std::chrono::seconds(60));
    std::ofstream(ready).close();
    if (watched)
        waitUntil([&] {
            runTasks();
            return !target.fixes.empty() && target.fixes.back().first > 46.39;
        }, std::chrono::seconds(60));
    controller.stopLocationUpdates();
    std::ofstream(done).close();
    waitpid(replay, nullptr, 0);
    ASSERT_TRUE(watched) << "gpsd never answered the watch";
    ASSERT_FALSE(target.fixes.empty()) << "no fix came through gpsd";
    for (const auto& [lat, accuracy] : target.fixes) {
        EXPECT_TRUE(std::fabs(lat - 46.3) < 1e-6 || std::fabs(lat - 46.4) < 1e-6)
            << "a stale or accuracy-less fix passed: " << lat;
        EXPECT_GT(accuracy, 0.0f);
    }
    EXPECT_NEAR(target.fixes.back().first, 46.4, 1e-6);
}

}  // namespace
