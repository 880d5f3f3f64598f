/*
 * Drives two frame-stepped timers with hand-picked frame times and checks when they fire.
 * DelayedAction has to be armed before its steps count, and it calls its observers once. ThemeFade
 * is started and then stepped: with a nonzero duration the first step only begins the fade at 0,
 * and later steps move the value along until finished is raised.
 */
#include "core/FrameTimers.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DelayedActionTest, FiresOnceAtTheFirstFrameBeyondTheDelayOnlyWhenArmed) {
    DelayedAction action;
    std::vector<bool> calls;
    action.observers += [&](bool argument) { calls.push_back(argument); };

    // These steps add up to 10 s, more than the 1.5 s armed below, so time carried over from
    // before arm would show as an early call.
    for (int i = 0; i < 100; ++i)
        action.step(0.1);  // not armed: nothing
    EXPECT_TRUE(calls.empty());

    action.arm(1.5, true);
    int frame = 0;
    int firedAt = -1;
    // Forty frames are 10 s, long enough for a second call to show up.
    while (frame < 40) {
        action.step(0.25);
        ++frame;
        if (!calls.empty() && firedAt < 0)
            firedAt = frame;
    }
    EXPECT_EQ(firedAt, 7);  // 1.75 s is the first total above 1.5 s
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_FALSE(action.isArmed());
}

TEST(DelayedActionTest, ExactlyTheDelayIsNotYetDue) {
    DelayedAction action;
    int calls = 0;
    action.observers += [&](bool) { ++calls; };
    action.arm(1.0, false);
    // Two halves add up to exactly 1.0 in binary, so this tests equality and not a rounding error.
    action.step(0.5);
    action.step(0.5);
    EXPECT_EQ(calls, 0);
    action.step(0.001);
    EXPECT_EQ(calls, 1);
}

TEST(ThemeFadeTest, FadesToDarkWithCosineEasing) {
    ThemeFade fade;
    EXPECT_FALSE(fade.step(0.01));  // idle
    fade.start(true);
    EXPECT_EQ(fade.state(), ThemeFade::StartRequested);
    ASSERT_TRUE(fade.step(0.01));
    EXPECT_FLOAT_EQ(fade.value(), 0.0f);
    ASSERT_TRUE(fade.step(0.025));  // half way
    EXPECT_NEAR(fade.value(), 0.5f, 1e-5f);
    ASSERT_TRUE(fade.step(0.03));
    EXPECT_EQ(fade.state(), ThemeFade::Finished);
    EXPECT_FLOAT_EQ(fade.value(), 1.0f);
    EXPECT_FALSE(fade.step(0.01));
}

TEST(ThemeFadeTest, SecondChangeRestartsTowardsTheNewEnd) {
    ThemeFade fade;
    int ended = 0;
    fade.finished += [&](bool) { ++ended; };
    fade.start(true);  // light to dark
    double t = 0.0;
    // Four steps; the 1e-9 keeps rounding in t from adding a fifth.
    for (; t < 0.02 - 1e-9; t += 0.005)
        fade.step(0.005);
    fade.start(false);  // dark to light 0.02 s later
    EXPECT_EQ(fade.state(), ThemeFade::Running);
    double sinceSecond = 0.0;
    while (fade.state() != ThemeFade::Finished) {
        fade.step(0.005);
        sinceSecond += 0.005;
        // Ends the loop if the fade never finishes.
        ASSERT_LT(sinceSecond, 1.0);
    }
    EXPECT_NEAR(sinceSecond, 0.055, 1e-6);  // the first frame past 0.05 s
    EXPECT_FLOAT_EQ(fade.value(), 0.0f);
    EXPECT_EQ(ended, 1);
}

TEST(ThemeFadeTest, ZeroDurationJumpsToTheEndAtItsFirstRunningFrame) {
    ThemeFade fade;
    fade.start(true, 0.0f);
    ASSERT_TRUE(fade.step(0.016));
    EXPECT_FLOAT_EQ(fade.progress(), 1.0f);
    EXPECT_FLOAT_EQ(fade.value(), 1.0f);
}
