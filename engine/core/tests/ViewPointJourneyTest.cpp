// A journey's distance and flight time, and its elevations before and after
// they are known.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Geodesy.h"
#include "core/ViewPointJourney.h"

namespace {

ViewPointJourney journeyNorth(double meters) {
    const WorldMeters from = latLngToMeters(LatLng(47.0, 9.0));
    const WorldMeters to(from.y - meters, from.x);
    return ViewPointJourney(std::make_shared<ViewPoint>("target"), from, to, PointF(),
                            ViewPointJourney::Walk);
}

TEST(ViewPointJourneyTest, DurationGrowsWithDistanceUpToSevenSeconds) {
    // The ground distance of a world-metre step north, by the degree lengths.
    const double perWorldMeter = metersPerDegreeLatitude(47.0) * kDegreesPerMeter;
    struct Case {
        double ground;
        float seconds;
    };
    const Case cases[] = {{0.0, 2.4f}, {69750.0, 4.8f}, {139500.0, 7.2f}, {500000.0, 7.2f}};
    for (const Case& c : cases) {
        const ViewPointJourney j = journeyNorth(c.ground / perWorldMeter);
        EXPECT_NEAR(j.horizontalDistance(), c.ground, c.ground * 1e-4 + 0.01) << c.ground;
        EXPECT_NEAR(j.duration(), c.seconds, 1e-3f) << c.ground;
    }
}

TEST(ViewPointJourneyTest, ElevationsCountOnceKnown) {
    ViewPointJourney j = journeyNorth(3000.0);
    EXPECT_FALSE(j.hasElevations());
    EXPECT_EQ(j.startElevation(), -1.0f);
    EXPECT_EQ(j.destinationElevation(), -1.0f);
    const float ground = j.horizontalDistance();
    EXPECT_EQ(j.travelDistance(), ground);
    j.setElevations(400.0f, 4400.0f);
    EXPECT_TRUE(j.hasElevations());
    EXPECT_FLOAT_EQ(j.travelDistance(), std::hypot(4000.0f, ground));
}

}  // namespace
