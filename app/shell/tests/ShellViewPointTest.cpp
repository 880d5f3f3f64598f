#include <gtest/gtest.h>

#include <filesystem>

#include "shell/ShellViewPoint.h"
#include "shell/UserDefaults.h"

namespace {

using shell::ViewPoint;

TEST(ChangedQuery, KeepsThePositionInDoublePrecision) {
    const auto viewpoint = ViewPoint::fromChangedQuery("lat=47.123456789&lng=179.987654321");
    ASSERT_TRUE(viewpoint);
    EXPECT_DOUBLE_EQ(viewpoint->latitude, 47.123456789);
    EXPECT_DOUBLE_EQ(viewpoint->longitude, 179.987654321);
    EXPECT_EQ(viewpoint->source, 0u);
    EXPECT_EQ(viewpoint->name, "");
    EXPECT_FLOAT_EQ(viewpoint->horizaccuracy, -1.0f);
}

TEST(ChangedQuery, ReadsTheFullTailWithANameRunningToTheEnd) {
    const auto viewpoint = ViewPoint::fromChangedQuery(
        "lat=47.1&lng=9.5&elev=1500&off=-2&acc=12&src=3&gpsalt=-1&vacc=4&name=A & B=C");
    ASSERT_TRUE(viewpoint);
    EXPECT_FLOAT_EQ(viewpoint->elevation, 1500);
    EXPECT_FLOAT_EQ(viewpoint->elevationOffset, -2);
    EXPECT_FLOAT_EQ(viewpoint->horizaccuracy, 12);
    EXPECT_EQ(viewpoint->source, 3u);
    EXPECT_FLOAT_EQ(viewpoint->gpsaltitude, -1);
    EXPECT_FLOAT_EQ(viewpoint->vertaccuracy, 4);
    EXPECT_EQ(viewpoint->name, "A & B=C");
}

TEST(ChangedQuery, TheNameIsStoredUnescaped) {
    const std::pair<const char*, const char*> cases[] = {
        {"Kala%20Patthar", "Kala Patthar"},
        {"%C3%9Cbersicht+Nord", "\xC3\x9C" "bersicht+Nord"},
        {"50%", "50%"},
        {"a%zzb", "a%zzb"},
    };
    for (const auto& [sent, stored] : cases) {
        const auto viewpoint = ViewPoint::fromChangedQuery(
            std::string("lat=27.9&lng=86.8&elev=0&off=2&acc=-1&src=8&gpsalt=-1&vacc=-1&name=") +
            sent);
        ASSERT_TRUE(viewpoint) << sent;
        EXPECT_EQ(viewpoint->name, stored) << sent;
    }
}

TEST(ChangedQuery, RefusesPositionsWithoutDecimalsOrOutOfRange) {
    EXPECT_FALSE(ViewPoint::fromChangedQuery("lat=47&lng=8"));
    EXPECT_FALSE(ViewPoint::fromChangedQuery("lat=95.0&lng=8.0"));
    EXPECT_FALSE(ViewPoint::fromChangedQuery("nothing"));
    // A tail that does not match whole leaves only the position.
    const auto partial = ViewPoint::fromChangedQuery("lat=1.5&lng=2.5&elev=x");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->name, "");
}

TEST(ViewPointDescription, ShowsNameOnlyWhenThere) {
    EXPECT_EQ(ViewPoint("", 8, 47.1, 8.2).description(), "47.10000 8.20000 8");
    EXPECT_EQ(ViewPoint("Säntis", 0, 47.2497, 9.3432).description(), "47.24970 9.34320 Säntis 0");
    EXPECT_EQ(shell::LatLng(-33.9, 151.2).description(), "33.90000°S 151.20000°E");
}

class LastViewpoint : public ::testing::Test {
protected:
    UserDefaults defaults;
};

TEST_F(LastViewpoint, RoundTripsThroughTheDefaults) {
    EXPECT_FALSE(ViewPoint::hasLast(defaults));
    EXPECT_FALSE(ViewPoint::loadLast(defaults));
    ViewPoint::saveAsLast(ViewPoint("Vaduz", 3, 47.1410, 9.5209), defaults);
    ASSERT_TRUE(ViewPoint::hasLast(defaults));
    const auto loaded = ViewPoint::loadLast(defaults);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, ViewPoint("Vaduz", 3, 47.1410, 9.5209));
    const auto stamp = ViewPoint::lastTimestamp(defaults);
    ASSERT_TRUE(stamp);
    EXPECT_LE(std::chrono::abs(std::chrono::system_clock::now() - *stamp), std::chrono::seconds(2));
}

TEST_F(LastViewpoint, AStoredValueOfTheWrongKindCannotBeRead) {
    defaults.setRaw("viewpoint.latitude", "forty-seven");
    defaults.setNumber("viewpoint.longitude", 8.0);
    EXPECT_TRUE(ViewPoint::hasLast(defaults));    // something is stored ...
    EXPECT_FALSE(ViewPoint::loadLast(defaults));  // ... but not a viewpoint
    EXPECT_EQ(ViewPoint::builtInDefault().name, "Üetliberg");
    defaults.setRaw("viewpoint.timestamp", 12);
    EXPECT_FALSE(ViewPoint::lastTimestamp(defaults));
}

}  // namespace
