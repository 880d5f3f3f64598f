// Frame statistics: averages over the whole ring, the ring's wrap-around and
// the two text forms.

#include <gtest/gtest.h>

#include "render/FrameStatistics.h"

namespace {

gfx::Stats stats(int64_t cpuTicks, int64_t gpuTicks) {
    gfx::Stats s;
    s.cpuTimeBegin = 1000;
    s.cpuTimeEnd = 1000 + cpuTicks;
    s.cpuTimerFreq = 1000000;  // microseconds
    s.gpuTimeBegin = 0;
    s.gpuTimeEnd = gpuTicks;
    s.gpuTimerFreq = 1000000000;  // nanoseconds
    return s;
}

TEST(FrameStatisticsTest, BeforeAnySampleTheRateIsInfinite) {
    const FrameStatistics f(8);
    EXPECT_EQ(f.text(false), "fps:inf cpu:0.00ms gpu:0.00ms");
    EXPECT_EQ(f.text(true), "cpu:0.00ms gpu:0.00ms");
}

TEST(FrameStatisticsTest, AveragesDivideByTheCapacity) {
    FrameStatistics f(8);
    for (int i = 0; i < 3; ++i) {
        f.addSample(0.02, stats(4000, 8000000));  // 4 ms CPU, 8 ms GPU
    }
    // Sums over 8 records: 0.06 s of frames, 12 ms CPU, 24 ms GPU.
    EXPECT_EQ(f.text(false), "fps:133 cpu:1.50ms gpu:3.00ms");
    EXPECT_EQ(f.count(), 3);
}

TEST(FrameStatisticsTest, TheNinthSampleOverwritesTheFirst) {
    FrameStatistics f(8);
    f.addSample(1.0, stats(0, 0));
    for (int i = 0; i < 8; ++i) {
        f.addSample(0.01, stats(1000, 0));
    }
    EXPECT_DOUBLE_EQ(f.samples()[0].frameTime, 0.01);
    EXPECT_DOUBLE_EQ(f.samples()[0].cpuTime, 0.001);
    EXPECT_EQ(f.text(false), "fps:100 cpu:1.00ms gpu:0.00ms");
    EXPECT_EQ(f.count(), 9);
}

TEST(FrameStatisticsTest, WithoutAGraphicsFrameTheTimesAreZero) {
    FrameStatistics f(1);
    f.addSample(0.5);
    EXPECT_EQ(f.text(false), "fps:2 cpu:0.00ms gpu:0.00ms");
}

}  // namespace
