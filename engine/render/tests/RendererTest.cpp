// The renderer base: frame timing and redraw requests, the setters' clamping
// and normalising, animations with their easing, delay and restart, the
// fly-to with its arc, timers and re-centring, and the status texts.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "core/ViewPointJourney.h"
#include "core/WorldMeters.h"
#include "render/Renderer.h"

namespace {

// Each test builds its own TestRenderer, calls setters, advances time by hand through update() or
// updateAnimations(), and reads the camera, the animations or the recorded listener calls back. A
// setter with a duration of 0 acts at once. With a positive duration it only arms an animation:
// updateAnimations(0.0) then starts the clock, and later calls add their seconds to it. The device
// flag and the screen display are process-wide, so the tests that change them put them back for
// the tests that follow.
constexpr float kPi = std::numbers::pi_v<float>;

// The smallest concrete renderer: render() issues no graphics calls and answers 1 while frames are
// pending, otherwise 0.
class TestRenderer : public Renderer {
public:
    TestRenderer() : Renderer(true) {}
    int render() override { return framesToRender() > 0 ? 1 : 0; }
};

/// Sets the device-initialised flag for one test.
class DeviceInitialised {
public:
    // The initialiser list runs before the body, so saved_ holds the old flag and not the new one.
    explicit DeviceInitialised(bool value) : saved_(DeviceInfo::instance().deviceInitialized) {
        DeviceInfo::instance().deviceInitialized = value;
    }
    // Restoring in the destructor also covers a test that returns early on a failed ASSERT.
    ~DeviceInitialised() { DeviceInfo::instance().deviceInitialized = saved_; }

private:
    bool saved_;
};

/// A journey due north over the distance, from the given start offset on.
std::shared_ptr<ViewPointJourney> northJourney(double meters, float startElevation = 0.0f,
                                               float destinationElevation = 0.0f) {
    const LatLng start(47.0, 9.0);
    const WorldMeters from = latLngToMeters(start);
    // The y coordinate comes first and shrinks toward the north; keeping x unchanged makes the
    // course due north.
    const WorldMeters to(from.y - meters, from.x);
    auto target = std::make_shared<ViewPoint>(metersToLatLng(to), "target", 1);
    auto journey = std::make_shared<ViewPointJourney>(target, from, to, PointF(0.0f, 0.0f),
                                                      ViewPointJourney::Fly);
    // Both default to 0, which gives a level journey; flyToStarted() takes the climb from the
    // difference of the two.
    journey->setElevations(startElevation, destinationElevation);
    return journey;
}

TEST(RendererTest, StartsWithDefinedValuesAndARedrawRequest) {
    TestRenderer r;
    EXPECT_TRUE(r.redrawRequested());
    // Two frames are already pending before any update, so a new renderer draws without being
    // asked.
    EXPECT_EQ(r.framesToRender(), 2);
    EXPECT_DOUBLE_EQ(r.lastFrameTime(), 0.0001);
    EXPECT_EQ(r.framesPerSecond(), 60.0);
    EXPECT_FALSE(r.cameraChanged());
    EXPECT_EQ(r.flightDistance(), 0.0f);
    EXPECT_EQ(r.activeState(), Renderer::kStopped);
    EXPECT_EQ(r.fpsText(), "f:60");
}

// The rate is 1 over the mean of the last eight frame times, but stays at 60 as long as the device
// counts as uninitialised. The inner scope ends before the second guard is built, so the two
// guards save and restore the flag one after the other.
TEST(RendererTest, FramesPerSecondAverageTheRingOnceTheDeviceIsKnown) {
    {
        DeviceInitialised device(false);
        TestRenderer r;
        r.update(0.1, false);
        EXPECT_EQ(r.framesPerSecond(), 60.0);
    }
    DeviceInitialised device(true);
    TestRenderer r;
    r.update(0.1, false);
    // One frame of 0.1 s and seven zeros have a mean of 0.0125 s, which gives 80.
    EXPECT_NEAR(r.framesPerSecond(), 80.0, 1e-4);  // seven zeros still in the ring
    // Starts at 1 because one frame is already in the ring; seven more fill all eight places, and
    // the mean becomes 0.1 s.
    for (int i = 1; i < 8; ++i) {
        r.update(0.1, false);
    }
    EXPECT_NEAR(r.framesPerSecond(), 10.0, 1e-4);
    EXPECT_EQ(r.fpsText(), "f:10");
    // The ninth frame overwrites the first.
    r.update(0.05, false);
    EXPECT_EQ(r.frameTimes()[0], 0.05f);
    EXPECT_DOUBLE_EQ(r.lastFrameTime(), 0.05);
}

TEST(RendererTest, RedrawRequestsAndTheFrameCycle) {
    TestRenderer r;
    r.update(0.016, true);
    // The true passed to update() raised the pending count from 2 to 3; with false, as below, it
    // stays at 2.
    EXPECT_EQ(r.framesToRender(), 3);
    EXPECT_TRUE(r.draw());

    TestRenderer idle;
    idle.update(0.016, false);
    EXPECT_EQ(idle.framesToRender(), 2);
    // The update before it moved the last frame time off its starting value, so the return to
    // 0.0001 shows that the reset did it.
    idle.resetFrame();
    EXPECT_DOUBLE_EQ(idle.lastFrameTime(), 0.0001);
    EXPECT_EQ(idle.framesToRender(), 3);

    // The frame step takes the layout's aspect ratio.
    EXPECT_EQ(r.camera().aspectRatio(), currentDisplay().ratio);
}

TEST(RendererTest, ActiveStateCallsItsListenersOnChange) {
    TestRenderer r;
    std::vector<int> states;
    r.activeStateListeners().add([&](int s) { states.push_back(s); });
    r.setActiveState(1);
    // Setting the state it already has must not call the listeners, hence two entries for three
    // calls.
    r.setActiveState(1);
    r.setActiveState(2);
    EXPECT_EQ(states, (std::vector<int>{1, 2}));
    EXPECT_EQ(r.activeState(), 2);
}

TEST(RendererTest, AzimuthIsNormalisedAndAnimatesTheShortWay) {
    TestRenderer r;
    r.setAzimuth(-0.1f, 0.0f);
    EXPECT_FLOAT_EQ(r.camera().azimuth(), Renderer::kTwoPi - 0.1f);
    r.setAzimuth(7.0f, 0.0f);
    EXPECT_NEAR(r.camera().azimuth(), 7.0f - Renderer::kTwoPi, 1e-6f);

    r.setAzimuth(0.1f, 0.0f);
    const float start = r.camera().azimuth();
    EXPECT_NEAR(start, 0.1f, 1e-6f);
    // 6.2 is the same direction as about -0.083, only 0.183 away from 0.1, while the direct way
    // would be 6.1.
    r.setAzimuth(6.2f, 1.0f);
    EXPECT_EQ(r.camera().azimuth(), start);  // not moved yet
    r.updateAnimations(0.0);                        // starts the clock
    r.updateAnimations(0.5);
    // Half way from 0.1 to -0.0832 (through north, not through south).
    EXPECT_NEAR(r.camera().azimuth(), (start + (6.2f - Renderer::kTwoPi)) / 2.0f, 1e-5f);
    // At 1.1 s the one-second movement is over and rests on its target. The value stays negative
    // here, so a reader of the azimuth can't rely on 0 to two pi after an animation.
    r.updateAnimations(0.6);
    EXPECT_NEAR(r.camera().azimuth(), 6.2f - Renderer::kTwoPi, 1e-6f);
}

TEST(RendererTest, CorrectionsAreNormalisedAndClamped) {
    TestRenderer r;
    struct Case {
        float input;
        float azimuthCorrection;
        float altitudeCorrection;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.34906584f},
        {6.0f, 6.0f - Renderer::kTwoPi, 6.0f - Renderer::kTwoPi},
        {-0.1f, -0.1f, -0.1f},
        {kPi + 0.5f, kPi + 0.5f - Renderer::kTwoPi, -0.34906584f},
    };
    for (const Case& c : cases) {
        r.setAzimuthCorrection(c.input, 0.0f);
        r.setAltitudeCorrection(c.input, 0.0f);
        EXPECT_NEAR(r.camera().azimuthCorrection(), c.azimuthCorrection, 1e-6f) << c.input;
        EXPECT_NEAR(r.camera().altitudeCorrection(), c.altitudeCorrection, 1e-6f) << c.input;
    }
    // The altitude is clamped to its limit and not wrapped.
    r.setAltitude(2.0f, 0.0f);
    EXPECT_FLOAT_EQ(r.camera().altitude(), Renderer::kMaxAltitude);
    r.setAltitude(-2.0f, 0.0f);
    EXPECT_FLOAT_EQ(r.camera().altitude(), -Renderer::kMaxAltitude);
}

// The result tells whether the camera changed within the call. It is therefore false both when the
// clamped value equals the current one and when an animation will make the change later.
TEST(RendererTest, ElevationOffsetIsClampedAndReportsImmediateChanges) {
    TestRenderer r;
    EXPECT_FALSE(r.setElevationOffset(1.0f, 0.0f));  // already at 2
    EXPECT_TRUE(r.setElevationOffset(100.0f, 0.0f));
    // The 1 is raised to the minimum of 2, which now differs from the 100 set before, so this
    // counts as a change.
    EXPECT_TRUE(r.setElevationOffset(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(r.camera().elevationOffset(), 2.0f);

    EXPECT_FALSE(r.setElevationOffset(50000.0f, 2.0f));
    // The target is clamped when the animation is set up, not while it runs.
    EXPECT_EQ(r.elevationOffsetAnimation().to(), 20000.0f);
    EXPECT_EQ(r.elevationOffsetAnimation().state(), TimedAnimation<float>::Starting);
    // At once cancels the animation.
    EXPECT_TRUE(r.setElevationOffset(300.0f, 0.0f));
    EXPECT_EQ(r.elevationOffsetAnimation().state(), TimedAnimation<float>::Idle);
}

TEST(RendererTest, RaisingTheEyeTiltsTheViewToKeepTheHorizon) {
    TestRenderer r;
    r.setAltitude(0.1f, 0.0f);
    r.raiseElevationOffset(3000.0f, 0.0f, true);
    // The height is added to the starting offset of 2, it doesn't replace it.
    EXPECT_FLOAT_EQ(r.camera().elevationOffset(), 3002.0f);
    // The tilt adds rise over 300 km to the tangent of the altitude: 0.01 + 0.1003 = 0.1103, whose
    // arc tangent is about 0.1099.
    EXPECT_NEAR(r.camera().altitude(), std::atan(3000.0f / 300000.0f + std::tan(0.1f)), 1e-6f);
    // Without the tilt flag, or when animated, the view stays.
    r.raiseElevationOffset(1000.0f, 0.0f, false);
    r.raiseElevationOffset(1000.0f, 1.0f, true);
    EXPECT_NEAR(r.camera().altitude(), std::atan(3000.0f / 300000.0f + std::tan(0.1f)), 1e-6f);
}

TEST(RendererTest, DelayedAnimationHoldsItsStartAndEasesAfterwards) {
    TestRenderer r;
    const float start = r.camera().fieldOfView();
    // The arguments are the target, a duration of 2 s and a delay of 0.5 s, so the movement ends
    // at 2.5 s.
    r.setFieldOfView(1.0f, 2.0f, 0.5f);
    r.updateAnimations(0.0);
    r.updateAnimations(0.4);
    EXPECT_EQ(r.camera().fieldOfView(), start);
    r.updateAnimations(0.1 + 1.0);  // 0.5 s of delay gone, half the movement done
    EXPECT_NEAR(r.camera().fieldOfView(), start + (1.0f - start) * 0.5f, 1e-5f);
    r.updateAnimations(0.5);  // progress 0.75: eased 0.8536
    // The easing is (1 - cos(pi p)) / 2. It gives exactly 0.5 at half way and (1 + 0.7071) / 2 =
    // 0.8536 at p = 0.75.
    EXPECT_NEAR(r.camera().fieldOfView(), start + (1.0f - start) * 0.85355339f, 1e-5f);
    r.updateAnimations(0.6);
    EXPECT_FLOAT_EQ(r.camera().fieldOfView(), 1.0f);

    // With no duration the value is set at once, whatever the delay.
    r.setFieldOfView(0.3f, 0.0f, 5.0f);
    EXPECT_FLOAT_EQ(r.camera().fieldOfView(), 0.3f);
}

TEST(RendererTest, RestartKeepsRunningFromTheCurrentValue) {
    TestRenderer r;
    r.setRoll(1.0f, 2.0f);
    r.updateAnimations(0.0);
    r.updateAnimations(1.0);
    const float halfway = r.camera().roll();
    EXPECT_NEAR(halfway, 0.5f, 1e-6f);

    // A new target restarts from the current value, still running, its
    // clock back at 0.
    r.setRoll(2.0f, 4.0f);
    r.updateAnimations(1.0);  // a quarter of the new movement
    // The same easing at p = 0.25 gives 0.1464, so the roll is about 0.5 + 1.5 * 0.1464 = 0.72.
    EXPECT_NEAR(r.camera().roll(), halfway + (2.0f - halfway) * 0.14644661f, 1e-5f);

    // Animating to the current value changes nothing: the movement goes on.
    r.setRoll(r.camera().roll(), 1.0f);
    // The clock reaches 4.5 s, past the 4 s of the second movement. Had the call above restarted
    // it, the roll would have stayed near 0.72.
    r.updateAnimations(3.5);
    EXPECT_FLOAT_EQ(r.camera().roll(), 2.0f);
}

// Equality with the current value may be ignored only for an animated set. A set with duration 0
// has to cancel the running animation first, or that one would go on writing its own values.
TEST(RendererTest, AValueSetAtOnceHoldsEvenWhenItEqualsTheCurrentOne) {
    // A reset tilts the view down over a second; a view set at once to the
    // altitude the camera still has must stay there, not drift with it.
    TestRenderer r;
    // The case depends on this: the altitude set below must equal the one the camera still has.
    ASSERT_EQ(r.camera().altitude(), 0.0f);
    r.setAltitude(-0.034906585f, 1.0f);
    r.updateAnimations(0.0);
    r.setDirection(r.camera().azimuth(), 0.0f, r.camera().roll(), 0.0f);
    // Two seconds in all, enough for the one-second tilt to finish if it were still alive.
    for (int i = 0; i < 10; ++i) {
        r.updateAnimations(0.2);
    }
    EXPECT_EQ(r.camera().altitude(), 0.0f);

    r.setRoll(0.5f, 1.0f);
    r.updateAnimations(0.0);
    r.updateAnimations(0.5);
    const float held = r.camera().roll();
    r.setRoll(held, 0.0f);
    // The roll was held at about 0.25; a surviving animation would have taken it to 0.5 here.
    r.updateAnimations(1.0);
    EXPECT_EQ(r.camera().roll(), held);
}

TEST(RendererTest, PositionMovesAndResets) {
    TestRenderer r;
    std::vector<PointF> seen;
    r.camera().positionListeners().add([&](PointF p) { seen.push_back(p); });
    r.setPosition({100.0f, -50.0f}, 0.0f);
    EXPECT_EQ(r.camera().position(), PointF(100.0f, -50.0f));
    r.setTerrainElevation(800.0f);
    r.setPosition({0.0f, 0.0f}, 1.0f);
    r.updateAnimations(0.0);
    // Called while a movement is active: the reset must stop it, or the next step would move the
    // eye again. It clears the terrain elevation too.
    r.resetPosition();
    EXPECT_EQ(r.camera().position(), PointF(0.0f, 0.0f));
    EXPECT_EQ(r.camera().terrainElevation(), 0.0f);
    EXPECT_FALSE(r.positionAnimation().isActive());
    // Starting the clock leaves the position as it was and reports nothing, so the second entry
    // comes from the reset.
    EXPECT_EQ(seen, (std::vector<PointF>{PointF(100.0f, -50.0f), PointF(0.0f, 0.0f)}));
}

TEST(RendererTest, PixelsToAnglesScaleBothAxesByTheWidth) {
    Display& display = screenDisplay();
    const Display saved = display;
    display.setDimensions(1000, 500);
    display.ratio = 2.0f;
    TestRenderer r;
    // The frame step hands the display's ratio to the camera, so it must run before the angles are
    // read.
    r.update(0.016, false);
    const auto [a, b] = r.pixelsToAngles(100.0f, 50.0f);
    EXPECT_FLOAT_EQ(a, r.horizontalFieldOfView() * 0.1f);
    // 50 pixels are divided by the width of 1000, not the height of 500, so a pixel stands for the
    // same angle on both axes.
    EXPECT_FLOAT_EQ(b, r.horizontalFieldOfView() * 0.05f);
    // The checks above are EXPECTs, which don't leave the test, so this line is reached even when
    // they fail.
    display = saved;
}

TEST(RendererTest, FlashAdvancesOnlyWhileRunningAndInCappedSteps) {
    TestRenderer r;
    r.startFlash(true, false);
    TimedAnimation<float>& flash = r.flashAnimation();
    r.updateAnimations(0.5);
    EXPECT_EQ(flash.state(), TimedAnimation<float>::Starting);  // not running yet
    r.startFlash(false, false);  // resumes it
    EXPECT_TRUE(r.flashRunning());
    r.updateAnimations(0.0);
    for (int i = 0; i < 3; ++i) {
        r.updateAnimations(5.0);  // capped at 0.2 s each
    }
    EXPECT_NEAR(flash.elapsed(), 0.6f, 1e-6f);
    // (0.6 - 0.2) / 1.0: the delay is taken off first, and the movement itself lasts one second.
    EXPECT_NEAR(flash.progress(), 0.4f, 1e-6f);  // after the 0.2 s delay
    EXPECT_EQ(r.camera().fieldOfView(), kPi / 8.0f);  // writes no camera value
}

TEST(RendererTest, FlightTimersFireAtHalfwayArrivalAndSettling) {
    TestRenderer r;
    const auto journey = northJourney(60000.0);
    const double d = journey->duration();
    std::vector<std::pair<std::string, double>> events;
    double now = 0.0;
    r.flightHalfway().add([&](bool) { events.emplace_back("halfway", now); });
    r.flightArrived().add([&](bool) { events.emplace_back("arrived", now); });
    r.flightSettled().add([&](bool) { events.emplace_back("settled", now); });
    r.flyToStarted(journey);
    EXPECT_FALSE(r.flightEnded());
    const double step = 0.01;
    while (now < d + 1.0) {
        // Advanced before the step, so that the handlers, which capture it by reference, record
        // the time at the end of the step that fired them.
        now += step;
        r.updateAnimations(step);
    }
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, "halfway");
    // A timer is noticed at the first step that reaches it, so it may be up to one step late.
    EXPECT_NEAR(events[0].second, d * 0.5, step * 1.01);
    EXPECT_EQ(events[1].first, "arrived");
    // Arrival comes 0.2 s after the journey's duration and settling another 0.2 s later, which the
    // extra second of the loop covers.
    EXPECT_NEAR(events[1].second, d + 0.2, step * 1.01);
    EXPECT_EQ(events[2].first, "settled");
    EXPECT_NEAR(events[2].second - events[1].second, 0.2, step * 1.01);
    // The arrival stopped the position and offset animations.
    EXPECT_FALSE(r.positionAnimation().isActive());
    EXPECT_FALSE(r.elevationOffsetAnimation().isActive());
}

TEST(RendererTest, FlyToMovesTheEyeAcrossTheDistance) {
    TestRenderer r;
    const auto journey = northJourney(20000.0, 500.0f, 1700.0f);
    r.setElevationOffset(40.0f, 0.0f);
    r.flyToStarted(journey);
    // The distance is the slanted one: a climb of 1700 - 500 = 1200 m over about 20 km.
    EXPECT_FLOAT_EQ(r.flightDistance(), std::hypot(1200.0f, journey->horizontalDistance()));
    EXPECT_NEAR(journey->horizontalDistance(), 20000.0f, 40.0f);
    // The climb is added to the offset held at the start, so 40 m ends at 1240 m.
    EXPECT_EQ(r.elevationOffsetAnimation().to(), 40.0f + 1200.0f);
    // North is negative south on the local plane; the east part stays near 0.
    const PointF to = r.positionAnimation().to();
    EXPECT_NEAR(to.first, -20000.0f, 20.0f);
    EXPECT_NEAR(to.second, 0.0f, 1.0f);
}

// The arc is added to the offset movement and is zero at both ends. With level ground and an
// offset of 2 the camera shows the arc alone: 200 km is capped to 100 km and peaks at 10000 m, 50
// km peaks at 5000 m.
TEST(RendererTest, FlyToArcPeaksAtATenthOfTheDistanceUpToTenKilometres) {
    struct Case {
        double meters;
        float peak;
    };
    for (const Case& c : {Case{200000.0, 10000.0f}, Case{50000.0, 5000.0f}}) {
        SCOPED_TRACE(c.meters);
        TestRenderer r;
        r.setActiveState(Renderer::kJourney);
        const auto journey = northJourney(c.meters);
        r.flyToStarted(journey);
        const float d = r.elevationOffsetAnimation().duration();
        const float peak = std::min(r.flightDistance(), 100000.0f) / 10.0f;
        EXPECT_NEAR(peak, c.peak, c.peak * 0.002f);
        r.updateAnimations(0.0);
        EXPECT_NEAR(r.camera().elevationOffset(), 2.0f, 1e-3f);
        r.updateAnimations(d / 2.0f);
        EXPECT_NEAR(r.elevationOffsetAnimation().progress(), 0.5f, 1e-6f);
        EXPECT_NEAR(r.camera().elevationOffset(), 2.0f + peak, 0.01f);
        EXPECT_NEAR(r.camera().arcHeight(), peak, 0.01f);
        // The view tilted down with the rising eye.
        EXPECT_GT(r.camera().altitude(), 0.0f);
        // Stops a millisecond before the end, so this checks that the arc itself comes down and
        // not just the final value.
        r.updateAnimations(d / 2.0f - 0.001f);
        EXPECT_NEAR(r.camera().elevationOffset(), 2.0f, 0.01f);
    }
}

TEST(RendererTest, FlyToEndReexpressesThePositionOnTheNewPlane) {
    TestRenderer r;
    const auto journey = northJourney(10000.0);
    r.flyToStarted(journey);
    r.updateAnimations(0.0);
    r.updateAnimations(journey->duration() / 2.0);
    // A copy taken first, because flyToEnded() replaces both ends of the animation.
    const PointF oldTo = r.positionAnimation().to();
    r.flyToEnded(journey);
    EXPECT_TRUE(r.flightEnded());
    // The origin moves to the target, so the old origin now lies at the negated old target: about
    // (-10000, 0) turns into (10000, 0). The progress is kept, which leaves the eye at about 5000,
    // the same place on the ground.
    EXPECT_EQ(r.positionAnimation().from(), PointF(-oldTo.first, -oldTo.second));
    EXPECT_EQ(r.positionAnimation().to(), journey->localTarget());
    // Half way between the old origin and the target, seen from the target.
    EXPECT_NEAR(r.camera().position().first, -oldTo.first / 2.0f, 1.0f);
}

TEST(RendererTest, TextsShowDegreesWithOneDecimal) {
    TestRenderer r;
    r.camera().setAspectRatio(2.0f);
    r.setAzimuth(kPi, 0.0f);
    r.setAltitude(-0.1f, 0.0f);
    r.setTerrainElevation(1234.56f);
    r.setElevationOffset(25.0f, 0.0f);
    // No frame has run, so the rate is the initial 60. Angles are turned from radians to degrees,
    // -0.1 to -5.7, and 1234.56 is rounded to 1234.6.
    EXPECT_EQ(r.debugText(), "fps:60, azi:180.0, alt:-5.7, fovx:22.5, elv:1234.6 +25.0");
    EXPECT_EQ(r.directionText(), "azi:180.0, alt:-5.7, fovx:22.5");
    // The pair has the altitude first and is in radians, unlike the texts.
    const auto [altitude, azimuth] = r.viewAngles();
    EXPECT_FLOAT_EQ(altitude, -0.1f);
    EXPECT_FLOAT_EQ(azimuth, kPi);
}

}  // namespace
