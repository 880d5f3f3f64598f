// The eased animation record: its states, delay and easing, the restart of a
// running movement, and the finished listeners.

#include <gtest/gtest.h>

#include <vector>

#include "core/TimedAnimation.h"

namespace {

TEST(TimedAnimationTest, IdleAndFinishedRecordsAreNotTicked) {
    TimedAnimation<float> a("test");
    EXPECT_EQ(a.state(), TimedAnimation<float>::Idle);
    EXPECT_EQ(a.progress(), 1.0f);
    EXPECT_FALSE(a.step(0.1f));

    a.start(0.0f, 10.0f, 1.0f);
    EXPECT_EQ(a.state(), TimedAnimation<float>::Starting);
    EXPECT_EQ(a.progress(), 0.0f);
    EXPECT_TRUE(a.step(0.5f));  // the starting tick sets the clock to 0
    EXPECT_EQ(a.elapsed(), 0.0f);
    EXPECT_TRUE(a.step(0.5f));
    EXPECT_FLOAT_EQ(a.value(), 5.0f);
    EXPECT_TRUE(a.step(0.6f));
    EXPECT_EQ(a.state(), TimedAnimation<float>::Finished);
    EXPECT_EQ(a.value(), 10.0f);
    EXPECT_FALSE(a.step(0.1f));
}

TEST(TimedAnimationTest, EasesWithACosineAfterTheDelay) {
    TimedAnimation<float> a;
    a.start(2.0f, 4.0f, 2.0f, 1.0f);
    a.step(0.0f);
    struct Case {
        float step;
        float progress;
        float value;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 2.0f},          // still waiting
        {1.0f, 0.25f, 2.2928932f},  // 1.5 s: e = 0.1464466
        {0.5f, 0.5f, 3.0f},
        {1.0f, 1.0f, 4.0f},  // past delay + duration
    };
    for (const Case& c : cases) {
        a.step(c.step);
        EXPECT_NEAR(a.progress(), c.progress, 1e-6f);
        EXPECT_NEAR(a.value(), c.value, 1e-5f);
    }
}

TEST(TimedAnimationTest, RestartingKeepsRunningWithTheClockReset) {
    TimedAnimation<float> a;
    a.start(0.0f, 1.0f, 2.0f);
    a.step(0.0f);
    a.step(1.0f);
    a.start(a.value(), 3.0f, 4.0f);
    EXPECT_EQ(a.state(), TimedAnimation<float>::Running);
    EXPECT_FLOAT_EQ(a.progress(), 0.25f);  // elapsed 1 s over the new 4 s
    EXPECT_EQ(a.elapsed(), 0.0f);
    EXPECT_FLOAT_EQ(a.from(), 0.5f);

    a.start(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(a.progress(), 1.0f);  // a zero duration

    // A starting record restarts as running too.
    TimedAnimation<float> b;
    b.start(0.0f, 1.0f, 1.0f);
    b.start(0.0f, 2.0f, 1.0f);
    EXPECT_EQ(b.state(), TimedAnimation<float>::Running);

    b.stop();
    EXPECT_EQ(b.state(), TimedAnimation<float>::Idle);
    EXPECT_EQ(b.progress(), 0.0f);
}

TEST(TimedAnimationTest, PairsBlendPerComponentAndListenersHearTheEnd) {
    TimedAnimation<PointF> a;
    std::vector<bool> calls;
    a.finished().add([&](bool done) { calls.push_back(done); });
    a.start({0.0f, 10.0f}, {100.0f, -10.0f}, 1.0f);
    a.step(0.0f);
    a.step(0.5f);
    EXPECT_EQ(a.value(), PointF(50.0f, 0.0f));
    a.step(0.6f);
    a.step(0.6f);
    EXPECT_EQ(calls, std::vector<bool>{true});
}

}  // namespace
