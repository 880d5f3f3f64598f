/*
 * Follows viewpoints through their text and stored forms: the engine's "changed" query, the app's
 * links and the user defaults. Link cases go through AppLink and fromQueryItems, or through the
 * whole UrlHandOver; the height cases then write the result in the engine's form and read it back.
 * Heights and names are bounded as they are read, and much of the table data sits on or just past
 * those bounds. The last cases save to and load from a defaults store that each test gets anew.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "shell/AppLink.h"
#include "shell/ShellViewPoint.h"
#include "shell/UrlHandOver.h"
#include "shell/UserDefaults.h"

namespace {

using shell::ViewPoint;

TEST(ChangedQuery, KeepsThePositionInDoublePrecision) {
    // Near 180 a float moves in steps of about 0.000015 degrees, so a value that passed through
    // single precision would miss these nine decimals.
    const auto viewpoint = ViewPoint::fromChangedQuery("lat=47.123456789&lng=179.987654321");
    ASSERT_TRUE(viewpoint);
    EXPECT_DOUBLE_EQ(viewpoint->latitude, 47.123456789);
    EXPECT_DOUBLE_EQ(viewpoint->longitude, 179.987654321);
    // Without a tail the other fields keep their defaults: source 0, no name and an accuracy of
    // -1.
    EXPECT_EQ(viewpoint->source, 0u);
    EXPECT_EQ(viewpoint->name, "");
    EXPECT_FLOAT_EQ(viewpoint->horizaccuracy, -1.0f);
}

TEST(ChangedQuery, ReadsTheFullTailWithANameRunningToTheEnd) {
    // The name has to come last, because everything after "name=" belongs to it; the "&" and "="
    // inside "A & B=C" start no new item.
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
    // Only percent escapes are decoded: "+" stays a plus, and a percent sign without two hex
    // digits after it is kept as it is. The second literal is split after \x9C because the
    // compiler would otherwise read the "be" of "bersicht" as more hex digits.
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
    // Whole degrees are refused even when in range, since the form needs a decimal point; 95.0 has
    // one but lies beyond the pole.
    EXPECT_FALSE(ViewPoint::fromChangedQuery("lat=47&lng=8"));
    EXPECT_FALSE(ViewPoint::fromChangedQuery("lat=95.0&lng=8.0"));
    EXPECT_FALSE(ViewPoint::fromChangedQuery("nothing"));
    // A tail that does not match whole leaves only the position.
    const auto partial = ViewPoint::fromChangedQuery("lat=1.5&lng=2.5&elev=x");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->name, "");
}

/// The "viewpoint changed" text the engine writes for a viewpoint of the
/// shell: its heights rounded to whole metres (the engine's own tests hold
/// it to this form, and read its link of such a viewpoint back).
std::string engineChangedText(const ViewPoint& given) {
    // std::to_string writes six decimals, so a position may lose digits here; the callers compare
    // only heights. The name goes in unescaped and last, where the reader takes it to the end of
    // the text.
    return "lat=" + std::to_string(given.latitude) + "&lng=" + std::to_string(given.longitude) +
           "&elev=" + std::to_string(std::lround(given.elevation)) +
           "&off=" + std::to_string(std::lround(given.elevationOffset)) +
           "&acc=-1&src=1&gpsalt=-1&vacc=-1&name=" + given.name;
}

TEST(LinkHeights, OffsetAndElevationReadBackAtTheRangeEdges) {
    // off=1e9 put the eye a million km up; off=2147483647 came back from
    // the engine as 2147483648, which no parser took.
    struct Case {
        const char* query;
        float elevation, offset;
    };
    // The two heights are bounded differently. An offset above 20000 is cut to 20000, while an
    // elevation outside -20000 to 20000 is dropped to 0, as is a missing one:
    // "off=20001&ele=-20001" gives 20000 and 0. The edges themselves are kept. Links spell the
    // elevation "ele", the engine's text "elev".
    const Case cases[] = {
        {"lat=47.1&lng=9.5&off=1e9", 0, 20000},
        {"lat=47.1&lng=9.5&off=2147483647&ele=2147483647", 0, 20000},
        {"lat=47.1&lng=9.5&off=3e9&ele=3e9", 0, 20000},
        {"lat=47.1&lng=9.5&off=1e300&ele=-1e300", 0, 20000},
        {"lat=47.1&lng=9.5&off=20000&ele=20000", 20000, 20000},
        {"lat=47.1&lng=9.5&off=20001&ele=-20001", 0, 20000},
        {"lat=47.1&lng=9.5&off=19999.6&ele=-20000", -20000, 19999.6f},
        {"lat=47.1&lng=9.5&off=2&ele=8848", 8848, 2},
        {"lat=47.1&lng=9.5&off=12", 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto link = AppLink::parse(std::string("orvanta://?") + c.query);
        ASSERT_TRUE(link);
        const auto viewpoint = ViewPoint::fromQueryItems(&link->queryItems);
        ASSERT_TRUE(viewpoint);
        EXPECT_FLOAT_EQ(viewpoint->elevation, c.elevation);
        EXPECT_FLOAT_EQ(viewpoint->elevationOffset, c.offset);
        // The way back must not push a height over the edge: 19999.6 is written as 20000, which is
        // still in range and is read back as 20000. The expected values are rounded for the same
        // reason.
        const std::string changed = engineChangedText(*viewpoint);
        const auto back = ViewPoint::fromChangedQuery(changed);
        ASSERT_TRUE(back) << changed;
        EXPECT_FLOAT_EQ(back->elevation, std::round(c.elevation));
        EXPECT_FLOAT_EQ(back->elevationOffset, std::round(c.offset));
    }
}

TEST(ChangedQuery, AnOutOfRangeHeightFromTheEngineIsBounded) {
    const auto viewpoint = ViewPoint::fromChangedQuery(
        "lat=47.1&lng=9.5&elev=2147483648&off=99999999999&acc=1&src=8&gpsalt=1&vacc=1&name=x");
    ASSERT_TRUE(viewpoint);
    // The engine's text is held to the same bounds as a link: the elevation is dropped to 0, the
    // offset cut to 20000.
    EXPECT_FLOAT_EQ(viewpoint->elevation, 0);
    EXPECT_FLOAT_EQ(viewpoint->elevationOffset, 20000);
}

TEST(ChangedQuery, ALongNameTakesNoStackAndIsCut) {
    // A 27,000-character name once recursed 130,000 frames deep in a regular
    // expression and ended in SIGSEGV.
    std::string name;
    // Each "%20" decodes to one space, so 27,000 characters become 9,000. The cut comes after
    // decoding; cutting the escaped text first would leave only about a third of the allowed
    // spaces.
    for (int i = 0; i < 9000; ++i)
        name += "%20";
    const std::string text =
        "lat=47.1&lng=9.5&elev=0&off=2&acc=-1&src=8&gpsalt=-1&vacc=-1&name=" + name;
    const auto viewpoint = ViewPoint::fromChangedQuery(text);
    ASSERT_TRUE(viewpoint);
    EXPECT_EQ(viewpoint->name, std::string(ViewPoint::kMaxNameCharacters, ' '));
    // Megabytes of near matches stay linear.
    std::string many;
    // Each of the 200,000 pieces starts like a position but none has a longitude. A search that
    // read on to the end from every start would take quadratic time over these 1.2 million
    // characters.
    for (int i = 0; i < 200000; ++i)
        many += "lat=1.";
    EXPECT_FALSE(ViewPoint::fromChangedQuery(many));
    const auto huge = ViewPoint::fromChangedQuery(
        "lat=1.5&lng=2.5&elev=0&off=2&acc=-1&src=8&gpsalt=-1&vacc=-1&name=" +
        std::string(4 << 20, 'x'));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->name.size(), ViewPoint::kMaxNameCharacters);
}

TEST(ChangedQuery, TheFirstPlaceThatMatchesWins) {
    // The first "lat=" has no number and the second has no readable longitude, so the search moves
    // on to "lat=3.5&lng=4.5". The tail is read from that same place, hence source 4 and name "n".
    const auto viewpoint = ViewPoint::fromChangedQuery(
        "camera lat=x lat=1.5&lng=x lat=3.5&lng=4.5&elev=1&off=2&acc=3&src=4&gpsalt=5&vacc=6&name=n");
    ASSERT_TRUE(viewpoint);
    EXPECT_DOUBLE_EQ(viewpoint->latitude, 3.5);
    EXPECT_EQ(viewpoint->name, "n");
    EXPECT_EQ(viewpoint->source, 4u);
}

TEST(LinkNames, InvalidUtf8IsReplacedAndALongNameCut) {
    // EF BF BD is U+FFFD, the replacement character. A sequence that breaks off gives one of them,
    // not one per byte: the two bytes of "%E2%82" become a single mark.
    const std::pair<const char*, const char*> cases[] = {
        {"orvanta://?lat=47.17&lng=9.46&name=%FF", "\xEF\xBF\xBD"},
        {"orvanta://?lat=47.17&lng=9.46&name=%C3", "\xEF\xBF\xBD"},
        {"orvanta://?lat=47.17&lng=9.46&name=%E2%82", "\xEF\xBF\xBD"},
        {"orvanta://?lat=47.17&lng=9.46&name=S%C3%A4ntis", "S\xC3\xA4ntis"},
    };
    for (const auto& [text, name] : cases) {
        // A new object for each link, so that a name left by the link before cannot satisfy the
        // check.
        UrlHandOver handOver;
        ASSERT_TRUE(handOver.openUrl(text)) << text;
        ASSERT_TRUE(handOver.loadstartupViewpoint);
        EXPECT_EQ(handOver.loadstartupViewpoint->name, name) << text;
    }
    std::string longName;
    // Each "%C3%A4" is one character of two bytes. The expected text holds kMaxNameCharacters
    // whole characters, so the limit counts characters, not bytes, and the cut never splits one.
    for (int i = 0; i < 200; ++i)
        longName += "%C3%A4";
    UrlHandOver handOver;
    ASSERT_TRUE(handOver.openUrl("orvanta://?lat=47.17&lng=9.46&name=" + longName));
    std::string cut;
    for (std::size_t i = 0; i < ViewPoint::kMaxNameCharacters; ++i)
        cut += "\xC3\xA4";
    EXPECT_EQ(handOver.loadstartupViewpoint->name, cut);
}

TEST(ViewPointDescription, ShowsNameOnlyWhenThere) {
    // An empty name leaves no gap: the source follows the longitude after a single space.
    EXPECT_EQ(ViewPoint("", 8, 47.1, 8.2).description(), "47.10000 8.20000 8");
    EXPECT_EQ(ViewPoint("Säntis", 0, 47.2497, 9.3432).description(), "47.24970 9.34320 Säntis 0");
    EXPECT_EQ(shell::LatLng(-33.9, 151.2).description(), "33.90000°S 151.20000°E");
}

class LastViewpoint : public ::testing::Test {
protected:
    // Built without a file path. GoogleTest makes a new fixture for each test, so nothing is
    // stored when a test begins.
    UserDefaults defaults;
};

TEST_F(LastViewpoint, RoundTripsThroughTheDefaults) {
    EXPECT_FALSE(ViewPoint::hasLast(defaults));
    EXPECT_FALSE(ViewPoint::loadLast(defaults));
    const auto before = std::chrono::system_clock::now();
    ViewPoint::saveAsLast(ViewPoint("Vaduz", 3, 47.1410, 9.5209), defaults);
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(ViewPoint::hasLast(defaults));
    const auto loaded = ViewPoint::loadLast(defaults);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, ViewPoint("Vaduz", 3, 47.1410, 9.5209));
    const auto stamp = ViewPoint::lastTimestamp(defaults);
    ASSERT_TRUE(stamp);
    // The bounds are widened to whole seconds because the stamp may lose its fraction: a save at
    // 10.7 s that is stored as 10 still passes against a start of 10.6 s, floored to 10.
    EXPECT_GE(*stamp, std::chrono::floor<std::chrono::seconds>(before));
    EXPECT_LE(*stamp, std::chrono::ceil<std::chrono::seconds>(after));
}

TEST_F(LastViewpoint, AStoredValueOfTheWrongKindCannotBeRead) {
    // hasLast only asks whether something is stored, while loadLast needs values of the right
    // kind. A caller must therefore still check loadLast after hasLast has said yes.
    defaults.setRaw("viewpoint.latitude", "forty-seven");
    defaults.setNumber("viewpoint.longitude", 8.0);
    EXPECT_TRUE(ViewPoint::hasLast(defaults));    // something is stored ...
    EXPECT_FALSE(ViewPoint::loadLast(defaults));  // ... but not a viewpoint
    EXPECT_EQ(ViewPoint::builtInDefault().name, "Üetliberg");
    // A number under the timestamp key is not taken as a date; the result is empty.
    defaults.setRaw("viewpoint.timestamp", 12);
    EXPECT_FALSE(ViewPoint::lastTimestamp(defaults));
}

}  // namespace
