/*
 * Checks waitUntil() and the factor testTimeScale() reads from ORVANTA_TEST_TIME_SCALE. The scale
 * test sets the variable to one text after another through a TimeScale object; the others count
 * how often the condition is looked at.
 */
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

/// Sets ORVANTA_TEST_TIME_SCALE while alive, restoring what was there.
class TimeScale {
public:
    // A null value unsets the variable. The old text is copied before the change, since the
    // pointer from getenv may not outlive it.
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
    // Empty when the variable was unset, which makes the destructor unset it again instead of
    // leaving it empty.
    std::optional<std::string> previous_;
};

TEST(WaitUntil, TheTimeScaleIsAPositiveDecimalNumberOfAtLeastOne) {
    // 0 stands for a value refused.
    const std::pair<const char*, double> cases[] = {
        {nullptr, 1.0}, {"5", 5.0},  {"2.5", 2.5}, {"1000", 1000.0}, {"0.1", 1.0},  {"3x", 0},
        {"0", 0},       {"0.0", 0}, {"-3", 0},    {"", 0},           {"fast", 0},   {"1e3", 0},
        {"3.", 0},      {" 3", 0},  {"1000.5", 0}};
    // The table holds both edges: "0.1" is accepted but raised to 1.0, "1000" is the largest value
    // taken and "1000.5" is refused.
    for (const auto& [value, expected] : cases) {
        TimeScale scale(value);
        const std::string name = value ? value : "(unset)";
        if (expected > 0) {
            EXPECT_DOUBLE_EQ(testTimeScale(), expected) << name;
            continue;
        }
        try {
            testTimeScale();
            ADD_FAILURE() << name << " was taken";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()),
                      "ORVANTA_TEST_TIME_SCALE must be a positive decimal number up to 1000 "
                      "(e.g. 3 or 2.5), not '" + name + "'");
        }
    }
}

TEST(WaitUntil, ReturnsOnceAnotherThreadMakesTheConditionHold) {
    std::atomic<bool> set{false};
    std::thread setter([&] { set = true; });
    // EXPECT rather than ASSERT: a failure must not leave the test before the join, as destroying
    // a joinable thread ends the program.
    EXPECT_TRUE(waitUntil([&] { return set.load(); }));
    setter.join();
}

TEST(WaitUntil, ReportsAConditionThatNeverHolds) {
    // Keeps a scale set in the environment out of this test.
    TimeScale scale(nullptr);
    int looks = 0;
    // looks counts up from 1, so the condition is false at each look and only the 20 ms limit ends
    // the wait.
    EXPECT_FALSE(waitUntil([&] { return ++looks < 0; }, std::chrono::milliseconds(20)));
    EXPECT_GT(looks, 1);
}

// A costly look (a request to a server) is made at the pace asked for, and
// stops as soon as it holds.
TEST(WaitUntil, LooksAtTheIntervalAskedForUntilTheConditionHolds) {
    int looks = 0;
    // The third look succeeds; the 30 seconds are only an upper limit.
    EXPECT_TRUE(waitUntil([&] { return ++looks == 3; }, std::chrono::seconds(30), std::chrono::milliseconds(5)));
    EXPECT_EQ(looks, 3);
}

}  // namespace
