#include "core/ProcessInfo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

namespace {

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

TEST(ProcessInfoTest, ProcessorCountMatchesTheSystem) {
    EXPECT_GE(processorCount(), 1);
    if (const unsigned n = std::thread::hardware_concurrency(); n > 0) {
        EXPECT_EQ(processorCount(), static_cast<int>(n));
    }
}

TEST(ProcessInfoTest, CpuUsageSeesABusyThread) {
    EXPECT_GE(processCpuUsage(), 0.0f);  // lifetime average on the first call
    // Burn a known amount of CPU time; the usage since the last call must
    // then be positive whatever the machine's load.
    const double until = processCpuSeconds() + 0.05;
    volatile unsigned sink = 0;
    while (processCpuSeconds() < until) {
        sink = sink + 1;
    }
    EXPECT_GT(processCpuUsage(), 0.0f);
}
