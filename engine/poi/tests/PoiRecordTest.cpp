/*
 * Checks single POI records without a manager or database: azimuth, distance and importance
 * relative to the observer, what a new observer resets, label choice with and without a mark, the
 * debug line and region texts. Most records come from poiAt, whose coordinates are metres south
 * and east of the observer. The label test switches the global distance unit and leaves it metric.
 */
#include <gtest/gtest.h>

#include "PoiTestSupport.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "poi/POI.h"
#include "poi/POIMark.h"

using poitest::poiAt;

// A full turn has 16384 units and runs clockwise from north, which is negative south: due east is
// 4096 and north-east 2048.
TEST(PoiRecord, CompassAzimuthsWithSouthGrowingY) {
    struct Case {
        float south, east;
        int16_t azimuth;
    };
    for (const Case& c : {Case{-1000, 0, 0}, Case{0, 1000, 4096}, Case{1000, 0, 8192},
                          Case{0, -1000, 12288}, Case{-1000, 1000, 2048}}) {
        EXPECT_EQ(poiAt(1, c.south, c.east, 100)->azimuth(), c.azimuth) << c.south << "/" << c.east;
    }
}

// The packed importance of 77 is reported only away from the observer; 5 m is already enough.
TEST(PoiRecord, AtTheObserverDistanceAndImportanceAreZero) {
    const auto poi = poiAt(1, 0, 0, 100, 1, 77);
    EXPECT_EQ(poi->distance(), 0);
    EXPECT_EQ(poi->importance(), 0);
    EXPECT_EQ(poiAt(2, 0, 5, 100, 1, 77)->importance(), 77);
}

TEST(PoiRecord, ObserverChangeKeepsTheLastResult) {
    const auto poi = poiAt(1, -3000, 4000, 1500);
    poi->setVisibilityResult(0, 1490, PointF(-2990, 3990), 1200);
    EXPECT_EQ(poi->visibleHeight(), 290);
    // The peak is now 4000 m due east. Of the earlier result only the elevation 1490 survives: the
    // visible position returns to the summit and the visible height falls from 1490 - 1200 = 290
    // to 0.
    poi->updateObserver(PointF(-3000, 0));
    EXPECT_EQ(poi->distance(), 4000);
    EXPECT_EQ(poi->azimuth(), 4096);
    EXPECT_EQ(poi->stage(), POI::CalcStage::None);
    EXPECT_EQ(poi->visibleLevel(), 0);
    EXPECT_EQ(poi->visibleElevation(), 1490);
    EXPECT_EQ(poi->visiblePosition(), poi->position());
    EXPECT_EQ(poi->visibleHeight(), 0);
}

TEST(PoiRecord, DisplayNameOfUnnamedPoints) {
    const auto poi = poiAt(1, 500, 500, 1234, 1, 1, "");
    EngineSettings::distanceUnit = 0;
    EXPECT_EQ(poi->displayName(true), "1234");
    EngineSettings::distanceUnit = 1;
    EXPECT_EQ(poi->displayName(true), "4049");  // ceil(1234 x 3.2808...)
    EngineSettings::distanceUnit = 0;
    EXPECT_EQ(poi->displayName(false), "");
}

TEST(PoiRecord, OnlyAnActiveMarkRenamesTheLabel) {
    const auto poi = poiAt(1, 500, 500, 1234, 1, 1, "Alp");
    auto mark = std::make_shared<POIMark>("id", 1, LatLng(47, 9), POIMarkGroup::Star, "black",
                                          "Alp", "Meine Alp", 0);
    mark->setActive(false);
    poi->setMark(mark);
    EXPECT_EQ(poi->displayName(true), "Alp");
    // The record shares the mark, so switching it on after setMark changes the label at once.
    mark->setActive(true);
    EXPECT_EQ(poi->displayName(true), "Meine Alp");
    // Filter 0 lets every record pass, marked or not. Any other value is a set of group bits, of
    // which the mark's group must be one.
    EXPECT_TRUE(poi->matchesMarkFilter(0));
    EXPECT_TRUE(poi->matchesMarkFilter(POIMarkGroup::Star | POIMarkGroup::Home));
    EXPECT_FALSE(poi->matchesMarkFilter(POIMarkGroup::Home));
    EXPECT_TRUE(poiAt(2, 1, 1, 1)->matchesMarkFilter(0));
    EXPECT_FALSE(poiAt(2, 1, 1, 1)->matchesMarkFilter(POIMarkGroup::Star));
}

TEST(PoiRecord, DebugLine) {
    const auto plain = poiAt(7, -1000, 0, 2000);
    const std::string text = plain->toString();
    EXPECT_EQ(text.rfind("7: az:", 0), 0u) << text;
    EXPECT_NE(text.find(", daz:0, e:2000 (2000), p:10, p:"), std::string::npos) << text;
    EXPECT_NE(text.find(", n:peak visible: 32767"), std::string::npos) << text;
    EXPECT_EQ(text.find(", l:"), std::string::npos);
    // A nonzero last constructor argument adds the link part to the line; poiAt passes 0, which
    // leaves it out.
    const POI linked(8, WorldMeters(1, 1), PointF(5, 5), "x", "", 1, 1, 1ull << 32, 5);
    EXPECT_NE(linked.toString().find(", l:wg"), std::string::npos);
}

TEST(PoiRecord, RegionTexts) {
    EXPECT_EQ(formatRegions(""), "");
    const std::string italy = countryDisplayName("IT");
    const std::string austria = countryDisplayName("AT");
    const std::string germany = countryDisplayName("DE");
    EXPECT_EQ(formatRegions("IT__"), italy);
    EXPECT_EQ(formatRegions("ITTNITBZ"), italy + " (TN, BZ)");
    // Codes come in groups of four, country then region, with "__" for no region. Only
    // neighbouring groups of one country are merged, so Germany in between makes Austria appear
    // twice, and a trailing "AT" that fills no group is dropped.
    EXPECT_EQ(formatRegions("AT01AT02DE__"), austria + " (01, 02), " + germany);
    EXPECT_EQ(formatRegions("AT01DE__AT02"),
              austria + " (01), " + germany + ", " + austria + " (02)");
    EXPECT_EQ(formatRegions("IT__AT"), italy);
}
