#include "core/Stopwatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

TEST(StopwatchTest, FormatDuration) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0.00s"},         {1.234, "1.23s"},   {59.994, "59.99s"},
        {59.999, "60.00s"},                     // rounded by the format, still below a minute
        {60, "1m 0s"},        {61.9, "1m 1s"},  // whole seconds are truncated
        {3599.99, "59m 59s"}, {3600, "1h 0m 0s"}, {3725.9, "1h 2m 5s"},
        {90061, "25h 1m 1s"}, {-2.5, "-2.50s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
    }
    // Values no clock produces still give a text instead of undefined behaviour.
    EXPECT_EQ(formatDuration(std::numeric_limits<double>::quiet_NaN()), "nans");
    EXPECT_FALSE(formatDuration(std::numeric_limits<double>::infinity()).empty());
}

TEST(StopwatchTest, MeasuresOnTheMonotonicClock) {
    Stopwatch idle;
    EXPECT_FALSE(idle.isRunning());

    Stopwatch watch(true);
    EXPECT_TRUE(watch.isRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double running = watch.elapsedSeconds();
    EXPECT_GE(running, 0.02);
    EXPECT_TRUE(watch.isRunning());
    const double stopped = watch.stop();
    EXPECT_FALSE(watch.isRunning());
    EXPECT_GE(stopped, running);
    EXPECT_EQ(watch.elapsed(), stopped);
    // Still counts from the last start after stopping.
    EXPECT_GE(watch.elapsedSeconds(), stopped);
    const std::string text = watch.elapsedText();
    EXPECT_EQ(text.back(), 's');

    watch.start();
    EXPECT_TRUE(watch.isRunning());
    EXPECT_LT(watch.elapsedSeconds(), stopped + 1);
}
