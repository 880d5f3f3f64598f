/*
 * Checks the daily path of a celestial body: when update recomputes it, how it is centred on the
 * transit, and which rise and set the searches report for a predicate that says what is hidden. A
 * search works on the computed path, so the tests call update first, then findRise or findSet, and
 * read rise and set last. The find methods return whether the search ran to its end; the event's
 * valid flag tells whether a crossing was found. FakeEcliptic replaces the sun with a chosen
 * altitude curve where exact samples are needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "astro/Ecliptic.h"
#include "testsupport/LogCapture.h"

namespace {

constexpr double kDeg = M_PI / 180;

JulianDate utc(int y, int mo, int d, int h, int mi) {
    JulianDate date;
    date.set(y, mo, d, h, mi, 0, true);
    return date;
}

/// A body whose altitude is given by a function of the Julian day; records
/// the days asked for.
class FakeEcliptic final : public Ecliptic {
public:
    explicit FakeEcliptic(std::function<double(double)> altitude)
        : Ecliptic("Fake"), altitude_(std::move(altitude)) {}
    AziAltJd position(const LatLng&, int, bool, double julianDay) const override {
        // The method is const, hence the mutable vector. Entries stay in call order, so the front
        // is the first sample update asks for.
        asked.push_back(julianDay);
        return {std::fmod(julianDay * 2 * M_PI, 2 * M_PI), altitude_(julianDay), julianDay};
    }
    mutable std::vector<double> asked;

private:
    std::function<double(double)> altitude_;
};

bool belowHorizon(const AziAltJd& p) {
    return p.altitude < 0;
}

TEST(EclipticTest, RecomputesOnlyAfterAnHourOrAMove) {
    SunEcliptic sun;
    const LatLng zermatt(46.02, 7.75);
    const JulianDate noon = utc(2024, 6, 1, 12, 0);
    EXPECT_TRUE(sun.update(zermatt, 1600, noon));
    // A full day in 15-minute steps: 96 intervals and the closing end point.
    EXPECT_EQ(sun.count(), 97);
    // A refused update must not restart the hour. If it did, the call at 61 minutes would come
    // only 2 minutes later and be refused too.
    EXPECT_FALSE(
        sun.update(zermatt, 1600, JulianDate::fromJulianDay(noon.julianDay() + 59.0 / 1440, true)));
    EXPECT_TRUE(
        sun.update(zermatt, 1600, JulianDate::fromJulianDay(noon.julianDay() + 61.0 / 1440, true)));
    // The instant is that of the previous call, so only the move, less than a centimetre of
    // longitude, can cause the recomputation.
    EXPECT_TRUE(sun.update(LatLng(46.02, 7.7500001), 1600,
                           JulianDate::fromJulianDay(noon.julianDay() + 61.0 / 1440, true)));
}

TEST(EclipticTest, TransitSearchStartsAtTheNearestWholeHour) {
    struct Case {
        int minute;
        int startHour;
    };
    for (const Case c : {Case{20, 12}, Case{40, 13}}) {
        // With a constant altitude no sample is higher than another; only the first day asked for
        // matters here.
        FakeEcliptic body([](double) { return 0.1; });
        body.update(LatLng(10, 10), 0, utc(2024, 3, 3, 12, c.minute));
        ASSERT_FALSE(body.asked.empty());
        EXPECT_NEAR(body.asked.front(), utc(2024, 3, 3, c.startHour, 0).julianDay(), 1e-9);
    }
}

TEST(EclipticTest, TransitIsTheHighestSampleAndCentresTheWindow) {
    const double peak = utc(2024, 3, 3, 15, 30).julianDay();
    // The altitude falls evenly on both sides of the peak, so 15:30 is the single maximum, three
    // and a half hours after the time passed to update.
    FakeEcliptic body([peak](double jd) { return 1.0 - std::fabs(jd - peak); });
    ASSERT_TRUE(body.update(LatLng(10, 10), 0, utc(2024, 3, 3, 12, 0)));
    const std::vector<AziAltJd> points = body.points();
    ASSERT_EQ(points.size(), 97u);
    // Index 48 is the middle of 97 points, with 48 steps of 15 minutes, half a day, on either
    // side.
    EXPECT_NEAR(points[48].julianDay, peak, 1e-9);
    EXPECT_NEAR(points.front().julianDay, peak - 0.5, 1e-9);
    EXPECT_NEAR(points.back().julianDay, peak + 0.5, 1e-9);
}

TEST(EclipticTest, PolarSummerSunRiseIsInTheAir) {
    LogCapture log;
    SunEcliptic sun;
    std::atomic<bool> abandon{false};
    sun.update(LatLng(69.65, 18.96), 10, utc(2024, 6, 21, 12, 0));
    // True although there is no rise: the search was completed, and its result is an invalid
    // event.
    EXPECT_TRUE(sun.findRise(belowHorizon, abandon, 1));
    EXPECT_TRUE(sun.findSet(belowHorizon, abandon, 1));
    EXPECT_FALSE(sun.rise().valid);
    EXPECT_FALSE(sun.set().valid);
    EXPECT_EQ(log.count("[I] Sun rise is in the air"), 1);
    EXPECT_EQ(log.count("[I] Sun set is in the air"), 1);
}

// The counterpart of the polar summer: the events are invalid here too, but because the sun stays
// below the horizon, so the log must not claim it is up.
TEST(EclipticTest, PolarNightEndsWithInvalidEventsAndNoLog) {
    LogCapture log;
    SunEcliptic sun;
    std::atomic<bool> abandon{false};
    sun.update(LatLng(69.65, 18.96), 10, utc(2024, 12, 21, 12, 0));
    EXPECT_TRUE(sun.findRise(belowHorizon, abandon, 1));
    EXPECT_TRUE(sun.findSet(belowHorizon, abandon, 1));
    EXPECT_FALSE(sun.rise().valid);
    EXPECT_FALSE(sun.set().valid);
    EXPECT_FALSE(log.contains("in the air"));
}

TEST(EclipticTest, SetBetweenTheFirstTwoPointsIsFound) {
    // Terrain that lets the body show only during the path's first 7.5 minutes.
    SunEcliptic sun;
    std::atomic<bool> abandon{false};
    sun.update(LatLng(46.02, 7.75), 0, utc(2024, 3, 3, 12, 0));
    const std::vector<AziAltJd> points = sun.points();
    ASSERT_GE(points.size(), 2u);
    // Half of the 15-minute spacing, so points[0] is the only visible sample and the crossing lies
    // between it and points[1]. A search that stopped before the first interval would miss it.
    const double limit = points[0].julianDay + 1.0 / 192;
    auto hidden = [limit](const AziAltJd& p) { return p.julianDay > limit; };
    EXPECT_TRUE(sun.findSet(hidden, abandon, 42));
    const Ecliptic::Event set = sun.set();
    ASSERT_TRUE(set.valid);
    EXPECT_GT(set.point.julianDay, points[0].julianDay);
    // The reported point is still on the visible side of the crossing and, by the next check, less
    // than a minute before it.
    EXPECT_LE(set.point.julianDay, limit);
    EXPECT_GT(set.point.julianDay, limit - 1.0 / 1440);
    EXPECT_EQ(set.searchJulianDay, 42);
}

TEST(EclipticTest, SunRiseAndSetFoundOnAFlatHorizonAtMidLatitudes) {
    SunEcliptic sun;
    std::atomic<bool> abandon{false};
    sun.update(LatLng(46.02, 7.75), 1600, utc(2024, 3, 20, 12, 0));
    ASSERT_TRUE(sun.findRise(belowHorizon, abandon, 7));
    ASSERT_TRUE(sun.findSet(belowHorizon, abandon, 7));
    ASSERT_TRUE(sun.rise().valid);
    ASSERT_TRUE(sun.set().valid);
    // Equinox: rise near east, set near west, about 12 hours apart.
    EXPECT_NEAR(sun.rise().point.azimuth / kDeg, 90, 3);
    EXPECT_NEAR(sun.set().point.azimuth / kDeg, 270, 3);
    // Slightly over 12 hours, because refraction lifts the sun above the horizon while it is
    // geometrically still below.
    EXPECT_NEAR((sun.set().point.julianDay - sun.rise().point.julianDay) * 24, 12.1, 0.2);
    EXPECT_GE(sun.rise().point.altitude, 0);
}

TEST(EclipticTest, AbandonedSearchReportsNotFoundAndKeepsTheEvent) {
    SunEcliptic sun;
    std::atomic<bool> abandon{false};
    sun.update(LatLng(46.02, 7.75), 1600, utc(2024, 3, 20, 12, 0));
    ASSERT_TRUE(sun.findRise(belowHorizon, abandon, 7));
    const Ecliptic::Event before = sun.rise();
    ASSERT_TRUE(before.valid);
    // The wake-up arrives during the refinement of the crossing (the first
    // visible sample has been seen): the search is abandoned, not "done".
    int calls = 0;
    bool sawVisible = false;
    auto hidden = [&](const AziAltJd& p) {
        ++calls;
        const bool h = belowHorizon(p);
        if (!h && !sawVisible) {
            sawVisible = true;
            // The predicate runs inside findRise, so setting the flag here interrupts a search
            // already under way; the last check covers a flag set before the search begins.
            abandon = true;
        }
        return h;
    };
    EXPECT_FALSE(sun.findRise(hidden, abandon, 8));
    // Still 7, from the completed search, not the 8 passed to the abandoned one.
    EXPECT_EQ(sun.rise().searchJulianDay, before.searchJulianDay);
    EXPECT_TRUE(sun.rise().valid);
    abandon = true;
    EXPECT_FALSE(sun.findSet(belowHorizon, abandon, 9));
}

TEST(EclipticTest, InterpolationCrossesNorthTheShortWay) {
    struct Case {
        double from, to, t, expected;
    };
    // From 350 to 10 the short way is +20 degrees, so a weight of 0.75 gives 365, wrapped to 5.
    // From 10 to 350 it is -20, so 0.25 gives 5 as well.
    for (const Case c : {Case{350, 10, 0.5, 0}, Case{10, 350, 0.25, 5}, Case{350, 10, 0.75, 5},
                         Case{90, 180, 0.5, 135}, Case{270, 90, 1.0, 90}}) {
        const AziAltJd p = interpolatePathPoint({c.from * kDeg, 0, 0}, {c.to * kDeg, 0, 1},
                                                static_cast<float>(c.t));
        double azimuth = p.azimuth / kDeg;
        // Rounding may leave a result for north just under 360 degrees; it is moved next to 0 so
        // that the comparison does not see a full turn.
        if (azimuth > 359.999)
            azimuth -= 360;
        EXPECT_NEAR(azimuth, c.expected, 1e-4) << c.from << " -> " << c.to;
        EXPECT_GE(p.azimuth, 0);
        EXPECT_LT(p.azimuth, 2 * M_PI);
    }
    // The Julian day keeps its precision under a float weight.
    const AziAltJd p =
        interpolatePathPoint({0, 0, 2460000.25}, {0, 0, 2460000.25 + 1.0 / 96}, 1.0f / 3);
    // A third of 15 minutes is 5 minutes, 1/288 day. Near 2460000 a float can only step by a
    // quarter of a day, so the day itself must be computed in double.
    EXPECT_NEAR(p.julianDay, 2460000.25 + 1.0 / 288, 1e-8);
}

}  // namespace
