// A journey's distance, flight time and debug text, before and after its
// elevations are known.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Geodesy.h"
#include "core/ViewPointJourney.h"

namespace {

/// A journey `meters` world metres north of 47° N 9° E.
ViewPointJourney journeyNorth(double meters, int mode = ViewPointJourney::Walk) {
    const WorldMeters from = latLngToMeters(LatLng(47.0, 9.0));
    const WorldMeters to(from.y - meters, from.x);
    return ViewPointJourney(std::make_shared<ViewPoint>("target"), from, to, PointF(), mode);
}

TEST(ViewPointJourneyTest, FlightDurationTable) {
    struct Case {
        double distance;
        float seconds;
    };
    // 2.4 s standing still, growing linearly to 7.2 s at 139.5 km and staying there.
    const Case cases[] = {{0.0, 2.4f},       {69750.0, 4.8f},  {139499.0, 7.19997f},
                          {139500.0, 7.2f},  {139501.0, 7.2f}, {500000.0, 7.2f}};
    for (const Case& c : cases) {
        const ViewPointJourney j = journeyNorth(c.distance);
        EXPECT_NEAR(j.horizontalDistance(), c.distance, 1e-2) << c.distance;
        EXPECT_NEAR(j.duration(), c.seconds, 1e-4f) << c.distance;
    }
}

TEST(ViewPointJourneyTest, DistanceIsTheStraightWorldOffset) {
    // East and north at once: the length of the offset in world metres.
    const WorldMeters from(1000.0, 2000.0);
    const WorldMeters to(1000.0 - 3000.0, 2000.0 + 4000.0);
    const ViewPointJourney j(std::make_shared<ViewPoint>("t"), from, to, PointF(),
                             ViewPointJourney::Fly);
    EXPECT_FLOAT_EQ(j.horizontalDistance(), 5000.0f);
    EXPECT_FLOAT_EQ(j.travelDistance(), 5000.0f);
}

TEST(ViewPointJourneyTest, ElevationsCountOnceKnown) {
    ViewPointJourney j = journeyNorth(3000.0);
    EXPECT_FALSE(j.hasElevations());
    EXPECT_EQ(j.startElevation(), -1.0f);
    EXPECT_EQ(j.destinationElevation(), -1.0f);
    EXPECT_FLOAT_EQ(j.travelDistance(), 3000.0f);
    j.setElevations(400.0f, 4400.0f);
    EXPECT_TRUE(j.hasElevations());
    EXPECT_FLOAT_EQ(j.travelDistance(), std::hypot(4000.0f, 3000.0f));
}

TEST(ViewPointJourneyTest, ClimbAloneIsTheDistance) {
    ViewPointJourney j = journeyNorth(0.0);
    j.setElevations(500.0f, 1500.0f);
    EXPECT_FLOAT_EQ(j.travelDistance(), 1000.0f);
    const std::string text = j.toString();
    EXPECT_NE(text.find(", 1500m, \u03941000m"), std::string::npos) << text;
}

TEST(ViewPointJourneyTest, TravelModeNames) {
    EXPECT_EQ(ViewPointJourney::travelModeName(0), "Walk");
    EXPECT_EQ(ViewPointJourney::travelModeName(1), "Fly");
    EXPECT_EQ(ViewPointJourney::travelModeName(2), "Teleport");
    EXPECT_EQ(ViewPointJourney::travelModeName(3), "");
    EXPECT_EQ(ViewPointJourney::travelModeName(-1), "");
}

TEST(ViewPointJourneyTest, DebugTextOfAFreshJourney) {
    const WorldMeters from(5000000.4, 10000000.6);
    const WorldMeters to(5000000.4, 10012345.2);
    const ViewPointJourney j(std::make_shared<ViewPoint>("Hut", CoordinateFormat(1), 47.0, 9.5),
                             from, to, PointF(-3.0f, 4.0f), ViewPointJourney::Walk);
    const std::string text = j.toString();
    EXPECT_EQ(text.rfind("journey: Walk to ", 0), 0u) << text;
    // East component first, to the nearest metre; the local target likewise.
    EXPECT_NE(text.find(" (travel: 10000001/5000000 -> 10012345/5000000 (4.000000/-3.000000)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(", elev not set"), std::string::npos) << text;
    // 12344.6 m: truncated to whole metres, one decimal from 10 km on.
    EXPECT_NE(text.find(", dist: 12.3\u2006km"), std::string::npos) << text;
    EXPECT_NE(text.find(", time:"), std::string::npos) << text;
    EXPECT_EQ(text.back(), ')');
    // Below 10 km: three decimals.
    EXPECT_NE(journeyNorth(9876.9).toString().find(", dist: 9.876\u2006km"), std::string::npos);
}

}  // namespace
