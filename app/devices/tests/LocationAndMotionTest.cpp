/*
 * Checks the rules by which LocationAndMotionController passes fixes, headings and motion states
 * on, and the arithmetic of the attitude sources. The controller tests feed it by hand: a counting
 * source takes the place of the receiver, a fixed clock makes ages exact, and the target writes
 * each call down as text, so one comparison covers content, order and number of calls. The
 * attitude tests need no controller and work on matrices, a replay text and manual turns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "devices/AttitudeSources.h"
#include "devices/LocationAndMotion.h"

namespace {

using Clock = std::chrono::system_clock;

// Turns each call into a line such as "fix 47.3000 9.5000 5" or "attitude 2", in the order of
// arrival.
struct Target : LocationMotionTarget {
    std::vector<std::string> calls;
    void updateLocation(double lat, double lng, float h, float, float) override {
        char text[96];
        std::snprintf(text, sizeof text, "fix %.4f %.4f %.0f", lat, lng, h);
        calls.push_back(text);
    }
    void sensorAttitudeChanged(std::uint32_t code) override {
        calls.push_back("attitude " + std::to_string(code));
    }
    void locationAccessDenied() override { calls.push_back("denied"); }
};

// Delivers nothing by itself and only counts starts and stops; the tests pass fixes to the
// controller directly.
struct Source : LocationSource {
    int starts = 0, stops = 0;
    void start() override { ++starts; }
    void stop() override { ++stops; }
};

class LocationController : public testing::Test {
protected:
    LocationController() {
        // The controller takes over the source, so a plain pointer is kept for reading its
        // counters.
        auto source = std::make_unique<Source>();
        source_ = source.get();
        controller_ = std::make_unique<LocationAndMotionController>(target_, std::move(source),
                                                                    [this] { return now_; });
    }
    // The age is relative to the fixed clock, and a negative one puts the fix into the future: -29
    // gives a timestamp 29 s ahead.
    LocationFix fix(double lat, double secondsOld, float accuracy = 5) const {
        LocationFix f;
        f.latitude = lat;
        f.longitude = 9.5;
        f.horizontalAccuracy = accuracy;
        f.timestamp = now_ - std::chrono::milliseconds(static_cast<long long>(secondsOld * 1000));
        return f;
    }
    // Declared before the controller, as is the target, because the controller refers to both:
    // they must exist before it is built and outlive it.
    Clock::time_point now_ = Clock::time_point(std::chrono::seconds(1'700'000'000));
    Target target_;
    Source* source_;
    std::unique_ptr<LocationAndMotionController> controller_;
};

struct FixCase {
    const char* title;
    double secondsOld;
    float accuracy;
    bool passed;
};

TEST_F(LocationController, FiltersFixesByAgeAndAccuracy) {
    // 29 s and 31 s bracket the age limit on both sides of now. An accuracy of 0 still counts as
    // valid, while a negative one or NaN marks a fix without a usable accuracy.
    const FixCase cases[] = {
        {"fresh", 0, 5, true},          {"29 s old", 29, 5, true},
        {"31 s old", 31, 5, false},     {"29 s ahead", -29, 5, true},
        {"31 s ahead", -31, 5, false},  {"accuracy -1", 1, -1, false},
        {"accuracy 0", 1, 0, true},     {"accuracy NaN", 1, std::nanf(""), false},
    };
    controller_->startLocationUpdates();
    for (const auto& c : cases) {
        // Each case starts from an empty record, so the size below is 0 or 1 for this fix alone.
        target_.calls.clear();
        controller_->didUpdateLocations({fix(47.1, c.secondsOld, c.accuracy)});
        EXPECT_EQ(target_.calls.size(), c.passed ? 1u : 0u) << c.title;
    }
}

TEST_F(LocationController, OnlyTheLastFixOfABatchCountsAndOnlyWhileRetrieving) {
    controller_->didUpdateLocations({fix(47.0, 1)});  // before the start
    controller_->startLocationUpdates();
    EXPECT_EQ(source_->starts, 1);
    EXPECT_TRUE(controller_->headingUpdates());
    controller_->didUpdateLocations({fix(47.1, 1), fix(47.2, 1), fix(47.3, 1)});
    // The last one is stale: the batch gives nothing, not an older fix.
    controller_->didUpdateLocations({fix(47.4, 1), fix(47.5, 40)});
    // An empty batch has no last fix and must be accepted without a call to the target.
    controller_->didUpdateLocations({});
    controller_->stopLocationUpdates();
    controller_->didUpdateLocations({fix(47.6, 1)});  // after the stop
    // Of all the batches only 47.3 remains: it is the last of its batch, fresh, and came between
    // start and stop.
    EXPECT_EQ(target_.calls, (std::vector<std::string>{"fix 47.3000 9.5000 5"}));
    EXPECT_EQ(source_->stops, 1);
}

// A denial is reported to the target once, at the start. The source is never started, and a fix
// that arrives all the same is dropped.
TEST_F(LocationController, DeniedAccessStartsNothing) {
    controller_->authorization = LocationAndMotionController::Authorization::denied;
    controller_->startLocationUpdates();
    controller_->didUpdateLocations({fix(47.0, 1)});
    EXPECT_EQ(target_.calls, (std::vector<std::string>{"denied"}));
    EXPECT_EQ(source_->starts, 0);
}

// As the calls show, code 1 is sent when motion starts before true north is known, 0 at a pause,
// and 2 when motion runs in the true north frame, either from the first valid heading or from a
// resume after it.
TEST_F(LocationController, MotionFrameCodes) {
    controller_->startMotionUpdates();  // "initialized"
    controller_->startMotionUpdates();  // again: nothing new
    controller_->startLocationUpdates();
    controller_->didUpdateHeading(-1);  // invalid: nothing
    // 0 is a real heading, due north; only negative values are invalid.
    controller_->didUpdateHeading(0);   // the first valid true heading
    controller_->didUpdateHeading(90);  // later headings change nothing
    controller_->pauseMotionUpdates();  // "app pause"
    controller_->startMotionUpdates();  // "app resume"
    EXPECT_EQ(target_.calls, (std::vector<std::string>{"attitude 1", "attitude 2", "attitude 0",
                                                       "attitude 2"}));
    EXPECT_EQ(controller_->northFrame(), LocationAndMotionController::kTrueNorth);
    // One valid heading is enough, so the controller turns heading updates off after it.
    EXPECT_FALSE(controller_->headingUpdates());
    controller_->stopLocationUpdates();
    controller_->startLocationUpdates();
    EXPECT_FALSE(controller_->headingUpdates()) << "true north is known: no more headings";
}

TEST_F(LocationController, AHeadingWhileMotionIsPausedStartsItInTrueNorth) {
    controller_->startLocationUpdates();
    controller_->startMotionUpdates();
    controller_->pauseMotionUpdates();
    // No second call of startMotionUpdates() is needed: the heading itself ends the pause, which
    // gives the closing code 2.
    controller_->didUpdateHeading(12);
    EXPECT_EQ(target_.calls, (std::vector<std::string>{"attitude 1", "attitude 0", "attitude 2"}));
}

/// The engine reads the azimuth as atan2(m32, -m31) and the altitude as
/// asin(-m33), and the roll of a device in landscape (orientation 3) as
/// atan2(-m23, -m13) + 180°.
struct AttitudeCase {
    double azimuth, altitude, roll;  // degrees
};

TEST(Attitude, MatricesGiveBackTheirAngles) {
    // Radians per degree: the cases are written in degrees, the functions work in radians.
    constexpr double d = std::numbers::pi / 180;
    const AttitudeCase cases[] = {{0, 0, 0}, {90, 0, 0}, {200, 10, 0}, {359, -30, 0},
                                  {45, 20, 15}, {300, 0, -20}};
    for (const auto& c : cases) {
        const auto m = attitudeMatrix(c.azimuth * d, c.altitude * d, c.roll * d);
        // atan2 gives angles from -180 to 180 degrees, so an azimuth of 200 comes back as -160 and
        // needs the full turn added.
        double azimuth = std::atan2(m.m32, -m.m31) / d;
        if (azimuth < 0)
            azimuth += 360;
        EXPECT_NEAR(azimuth, c.azimuth, 1e-6);
        EXPECT_NEAR(std::asin(-m.m33) / d, c.altitude, 1e-6);
        double roll = (std::atan2(-m.m23, -m.m13) + std::numbers::pi) / d;
        // Brings the angle back to the range around zero: a roll of -20 is read as 160 + 180 =
        // 340, and the remainder by 360 is -20.
        roll = std::remainder(roll, 360.0);
        EXPECT_NEAR(roll, c.roll, 1e-6) << c.azimuth << " " << c.altitude;
        // A rotation: orthonormal rows, determinant 1.
        const double det = m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) -
                           m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
                           m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
        // A mirrored matrix would give -1 here, even if the angles above came out right.
        EXPECT_NEAR(det, 1.0, 1e-9);
    }
}

TEST(Attitude, ReplayFollowsTheFileAndLoops) {
    ReplayedAttitude replay;
    std::string error;
    // The text mixes what the format allows: a comment line, a blank line, a comment behind the
    // values, and lines with or without the roll.
    ASSERT_TRUE(replay.parse("# t az alt roll\n0 10 0\n1.0 20 5 3\n\n2.0 30 0 # last\n", error))
        << error;
    EXPECT_EQ(replay.samples().size(), 3u);
    // Samples hold until the next one and are not interpolated: halfway between 10 and 20 the
    // azimuth is still 10, and at exactly 1.0 the new sample applies.
    EXPECT_EQ(replay.sampleAt(0.5)->azimuth, 10);
    EXPECT_EQ(replay.sampleAt(1.0)->azimuth, 20);
    EXPECT_EQ(replay.sampleAt(1.5)->roll, 3);
    EXPECT_EQ(replay.sampleAt(2.5)->azimuth, 10) << "after the end the replay starts again";
    // In order: no samples, too few values, a time that runs backwards, text in place of numbers,
    // and one value too many.
    for (const char* bad : {"", "0 10\n", "1 10 0\n0 20 0\n", "0 a b\n", "0 1 2 3 4\n"}) {
        ReplayedAttitude broken;
        EXPECT_FALSE(broken.parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Attitude, ManualTurnsWrapAndTiltStops) {
    ManualAttitude manual;
    // From zero, -0.5 rad wraps to a full turn less 0.5, about 5.78. The tilt of 2.0 rad, about
    // 115 degrees, is held at 85 degrees.
    manual.turn(-0.5, 2.0, 0);
    EXPECT_NEAR(manual.azimuth(), 2 * std::numbers::pi - 0.5, 1e-12);
    EXPECT_NEAR(manual.altitude(), 85 * std::numbers::pi / 180, 1e-12);
    ASSERT_TRUE(manual.current(0.016));
}

}  // namespace
