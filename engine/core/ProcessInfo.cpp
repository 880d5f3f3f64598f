/*
 * Reads the number of online processors and measures CPU use as CPU time over elapsed time between
 * two samples. A new measurement becomes the base of the next, so all callers share one interval:
 * a call shortens the span that the following one averages over. The wall clock and the process
 * start both count from boot, which lets the first call use the start time as its base.
 */
#include "core/ProcessInfo.h"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

/// Seconds since boot at which this process started, from /proc/self/stat.
bool processStartSinceBoot(double& start) {
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    // The command name may hold blanks and parentheses; fields resume after
    // the last ')' with field 3. The start time is field 22.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Skips fields 3 to 21, which leaves the stream at field 22.
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return false;
    }
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) {
        return false;
    }
    start = static_cast<double>(ticks) / perSecond;
    return true;
}

struct Sample {
    double cpu = 0;   // process CPU seconds
    double wall = 0;  // seconds since boot
    float usage = 0;
    bool valid = false;
};

}  // namespace

int processorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

float processCpuUsage() {
    static std::mutex mutex;
    static Sample last;

    timespec cpu{};
    timespec wall{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0 ||
        clock_gettime(CLOCK_BOOTTIME, &wall) != 0) {
        return -1;
    }
    std::lock_guard lock(mutex);
    Sample now{seconds(cpu), seconds(wall), 0, true};
    double cpuBefore = 0;
    double wallBefore = 0;
    if (last.valid) {
        cpuBefore = last.cpu;
        wallBefore = last.wall;
    } else if (!processStartSinceBoot(wallBefore)) {
        return -1;
    }
    const double interval = now.wall - wallBefore;
    // The clocks are read before the lock is taken, so another thread may have stored a later
    // sample meanwhile; its usage is returned and it stays the base.
    if (interval <= 0) {
        return last.valid ? last.usage : 0.0f;
    }
    // 3 CPU seconds within 2 elapsed ones give 150.
    now.usage = static_cast<float>((now.cpu - cpuBefore) / interval * 100);
    if (now.usage < 0) {
        now.usage = 0;
    }
    last = now;
    return now.usage;
}
