#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

/// Sets ORVANTA_TEST_TIME_SCALE while alive, restoring what was there.
class TimeScale {
public:
    explicit TimeScale(const char* value) {
        if (const char* old = std::getenv("ORVANTA_TEST_TIME_SCALE"))
            previous_ = old;
        if (value)
            setenv("ORVANTA_TEST_TIME_SCALE", value, 1);
        else
            unsetenv("ORVANTA_TEST_TIME_SCALE");
    }
    ~TimeScale() {
        if (previous_)
            setenv("ORVANTA_TEST_TIME_SCALE", previous_->c_str(), 1);
        else
            unsetenv("ORVANTA_TEST_TIME_SCALE");
    }

private:
    std::optional<std::string> previous_;
};

TEST(WaitUntil, TheTimeScaleIsAFactorOfAtLeastOne) {
    const std::pair<const char*, double> cases[] = {
        {nullptr, 1.0}, {"5", 5.0}, {"2.5", 2.5}, {"0.1", 1.0}, {"-3", 1.0}, {"fast", 1.0}, {"", 1.0}};
    for (const auto& [value, expected] : cases) {
        TimeScale scale(value);
        EXPECT_DOUBLE_EQ(testTimeScale(), expected) << (value ? value : "(unset)");
    }
}

TEST(WaitUntil, ReturnsOnceAnotherThreadMakesTheConditionHold) {
    std::atomic<bool> set{false};
    std::thread setter([&] { set = true; });
    EXPECT_TRUE(waitUntil([&] { return set.load(); }));
    setter.join();
}

TEST(WaitUntil, ReportsAConditionThatNeverHolds) {
    TimeScale scale(nullptr);
    int looks = 0;
    EXPECT_FALSE(waitUntil([&] { return ++looks < 0; }, std::chrono::milliseconds(20)));
    EXPECT_GT(looks, 1);
}

// A costly look (a request to a server) is made at the pace asked for, and
// stops as soon as it holds.
TEST(WaitUntil, LooksAtTheIntervalAskedForUntilTheConditionHolds) {
    int looks = 0;
    EXPECT_TRUE(waitUntil([&] { return ++looks == 3; }, std::chrono::seconds(30), std::chrono::milliseconds(5)));
    EXPECT_EQ(looks, 3);
}

}  // namespace
