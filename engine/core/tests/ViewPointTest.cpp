/*
 * Pins how a viewpoint is built, named and turned into text, and how it is read back. The same
 * values travel through three forms with different rules: the full query rounds heights and lists
 * every field, the short link query truncates them and leaves out defaults, and JSON keeps
 * fractions. Most tests write one form, parse it and compare. Input that cannot be read has to
 * give an invalid default viewpoint, never an exception or a null pointer. Tables of cases hold
 * the limits, so a changed limit shows up as a failing row.
 */
#include "core/ViewPoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "testsupport/LogCapture.h"

namespace {

// An empty name with a valid position is filled with the coordinates in the chosen format, while
// hasName() stays false. Format 1 writes decimal degrees, format 0 degrees, minutes and seconds.
TEST(ViewPointTest, UnnamedViewpointIsNamedAfterItsCoordinates) {
    const ViewPoint vp("", 1, 47.3508, 8.4908);
    EXPECT_EQ(vp.name(), "47.35080°N, 8.49080°E");
    EXPECT_FALSE(vp.hasName());
    EXPECT_EQ(vp.displayText(1), "47.35080°N, 8.49080°E 0m +2m");
    // Seconds are cut, not rounded: 0.4908 degrees is 29.448 minutes, and 0.448 minutes is 26.88
    // seconds, shown as 26.
    EXPECT_EQ(ViewPoint("", 0, 47.3508, 8.4908).name(), "47°21'02''N, 8°29'26''E");
    // Invalid positions stay without a name.
    const ViewPoint invalid("");
    EXPECT_EQ(invalid.name(), "");
    // hasName() reports a flag, not whether there is text. The flag is cleared only when a name is
    // made from coordinates, so an invalid viewpoint with an empty name still answers true.
    EXPECT_TRUE(invalid.hasName());
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(ViewPoint(LatLng(), "", 1).name(), "");
}

// A double quote becomes an apostrophe and a semicolon becomes a space, one character for one.
// Nothing is trimmed or merged, so "; " turns into two spaces and a trailing semicolon leaves a
// trailing space. Bytes of UTF-8 letters pass unchanged.
TEST(ViewPointTest, NamesLoseQuotesAndSemicolons) {
    ViewPoint vp("Piz \"Bernina\"; 4048", 1, 46.38, 9.91);
    EXPECT_EQ(vp.name(), "Piz 'Bernina'  4048");
    EXPECT_TRUE(vp.hasName());
    vp.setName("a;b\"c");
    EXPECT_EQ(vp.name(), "a b'c");
    EXPECT_EQ(ViewPoint("\"x\"").name(), "'x'");
    EXPECT_EQ(ViewPoint(LatLng(1, 2), "M\xc3\xbcnster;", 1).name(), "M\xc3\xbcnster ");
}

// The flag moves one way: the first non-empty name marks the viewpoint as named, and a later empty
// name does not undo that. An empty name also does not bring the coordinate text back.
TEST(ViewPointTest, SetNameOnlyClearsTheUnnamedFlagWhenNotEmpty) {
    ViewPoint vp("", 1, 47.0, 8.0);
    vp.setName("");
    EXPECT_FALSE(vp.hasName());
    EXPECT_EQ(vp.name(), "");
    vp.setName("Rigi");
    EXPECT_TRUE(vp.hasName());
    vp.setName("");
    EXPECT_TRUE(vp.hasName());
}

// The constructor taking two numbers clamps latitude to 85 and wraps longitude, 190 - 360 = -170.
// The one taking a LatLng stores it untouched, so an out-of-range position stays visible as
// invalid.
TEST(ViewPointTest, ConstructorsNormaliseOrKeepThePosition) {
    const ViewPoint normalised("x", 1, 89.0, 190.0);
    EXPECT_EQ(normalised.latLng(), LatLng(85.0, -170.0));
    const ViewPoint kept(LatLng(89.0, 190.0), "x", 1);
    EXPECT_EQ(kept.latLng(), LatLng(89.0, 190.0));
    EXPECT_FALSE(kept.isValid());
}

TEST(ViewPointTest, ElevationOffsetMinimum) {
    ViewPoint vp("x", 1, 47.0, 8.0);
    EXPECT_EQ(vp.elevationOffset(), 2.0f);
    vp.setElevationOffset(1.5f);
    // The setter raises anything below 2 m to 2 m.
    EXPECT_EQ(vp.elevationOffset(), 2.0f);
    vp.setElevationOffset(3.5f);
    EXPECT_EQ(vp.elevationOffset(), 3.5f);
    // The constructor takes the offset as given, without that minimum. Reading a link with off=0
    // depends on this.
    EXPECT_EQ(ViewPoint("x", 1, 47.0, 8.0, 0.0f).elevationOffset(), 0.0f);
    // A value of -1 stands for "not known" in the accuracies and the GPS altitude; the debug text
    // leaves such accuracies out.
    EXPECT_EQ(vp.horizAccuracy(), -1.0f);
    EXPECT_EQ(vp.gpsAltitude(), -1.0f);
    EXPECT_EQ(vp.vertAccuracy(), -1.0f);
    EXPECT_EQ(vp.source(), 0);
}

TEST(ViewPointTest, FullQueryRoundsAndPercentEncodesTheName) {
    auto vp = ViewPoint::defaultViewPoint();
    EXPECT_EQ(vp->toQuery(false),
              "lat=47.35080&lng=8.49080&elev=0&off=2&acc=-1&src=0&gpsalt=-1&vacc=-1&name="
              "Uetliberg");
    EXPECT_EQ(vp->toQuery(true), "lat=47.35080&lng=8.49080");
    ViewPoint gps("Z\xc3\xbcrich See", 1, 47.3, 8.5);
    // The heights here sit on or near a half to pin the rounding, which goes away from zero: 2.5
    // gives 3, -2.5 gives -3 and 0.5 gives 1, while 4.49 gives 4.
    gps.setElevation(2.5f);
    gps.setElevationOffset(3.5f);
    gps.setHorizAccuracy(4.49f);
    gps.setGpsAltitude(-2.5f);
    gps.setVertAccuracy(0.5f);
    gps.setSource(ViewPointSource::GPS);
    EXPECT_EQ(gps.toQuery(false),
              "lat=47.30000&lng=8.50000&elev=3&off=4&acc=4&src=1&gpsalt=-3&vacc=1&name="
              "Z%c3%bcrich%20See");
    // A name cannot add keys to what the shell parses.
    const ViewPoint tricky("x&lat=0&src=1", 1, 47.3, 8.5);
    EXPECT_EQ(tricky.toQuery(false).substr(tricky.toQuery(false).find("&name=")),
              "&name=x%26lat%3d0%26src%3d1");
    // An unnamed viewpoint sends an empty name although name() returns the coordinate text, so the
    // receiver can still tell that no name was given.
    const ViewPoint unnamed("", 1, 47.3, 8.5);
    EXPECT_EQ(unnamed.toQuery(false),
              "lat=47.30000&lng=8.50000&elev=0&off=2&acc=-1&src=0&gpsalt=-1&vacc=-1&name=");
    // Without a valid position the query is empty as a whole, not a list of defaults.
    EXPECT_EQ(ViewPoint("x").toQuery(false), "");
}

TEST(ViewPointTest, LinkQueryCarriesOnlyWhatDiffersFromTheDefaults) {
    struct Case {
        float elevation, offset;
        const char* name;
        const char* query;
    };
    // Elevation is written only when above 0 and offset only when above 2, so -10 and 1 vanish.
    // The test is made on the float before the fraction is cut: 0.5 still appears as ele=0, and
    // 1234.9 as 1234, where the full query would round it to 1235.
    const Case cases[] = {
        {0.0f, 2.0f, "", "lat=47.35080&lng=8.49080"},
        {1234.9f, 2.5f, "", "lat=47.35080&lng=8.49080&ele=1234&off=2"},
        {-10.0f, 1.0f, "", "lat=47.35080&lng=8.49080"},
        {0.5f, 2.0f, "Uetliberg", "lat=47.35080&lng=8.49080&ele=0&name=Uetliberg"},
        {0.0f, 2.0f, "Z\xc3\xbcrich See", "lat=47.35080&lng=8.49080&name=Z%c3%bcrich%20See"},
        {0.0f, 2.0f, "a&b=c?d/e%f+g", "lat=47.35080&lng=8.49080&name=a%26b%3dc%3fd%2fe%25f%2bg"},
    };
    for (const auto& c : cases) {
        // The offset goes through the constructor because the setter would raise the 1.0 case to 2
        // and hide what the link does with a smaller value.
        ViewPoint vp(c.name, 1, 47.3508, 8.4908, c.offset);
        vp.setElevation(c.elevation);
        EXPECT_EQ(vp.linkQuery(), c.query) << c.name;
        EXPECT_EQ(vp.appLink(), std::string("orvanta://?") + c.query);
        EXPECT_EQ(vp.webLink(), std::string(ViewPoint::webLinkBase) + "/?" + c.query);
    }
    const ViewPoint invalid("x");
    EXPECT_EQ(invalid.linkQuery(), "");
    // An invalid viewpoint still yields the bare scheme, so callers get a non-empty string that
    // carries no position.
    EXPECT_EQ(invalid.appLink(), "orvanta://?");
    EXPECT_EQ(invalid.geoUri(), "geo:");
}

TEST(ViewPointTest, QueryTextReadsTheShortQuery) {
    struct Case {
        const char* text;
        bool valid;
        double lat, lng;
        float offset, elevation;
        const char* name;
    };
    // Both coordinates need digits on each side of the point, so 47, 8 and .5 are refused.
    // Longitude must directly follow latitude, which is why the second of two lat keys wins. The
    // optional parts are read in order and stop at the first that does not fit: off=x keeps the
    // offset at 2 and also loses the name after it. A line break ends a name.
    const Case cases[] = {
        {"?lat=47.35080&lng=8.49080", true, 47.3508, 8.4908, 2, 0, "47.35080°N, 8.49080°E"},
        {"lat=47.35080&lng=8.49080&off=0", true, 47.3508, 8.4908, 0, 0, "47.35080°N, 8.49080°E"},
        {"lat=-33.5&lng=-70.25&off=7&name=Cerro", true, -33.5, -70.25, 7, 0, "Cerro"},
        {"lat=47&lng=8.4908", false, 0, 0, 2, 0, ""},
        {"lat=47.1&lng=8", false, 0, 0, 2, 0, ""},
        {"lat=.5&lng=8.1", false, 0, 0, 2, 0, ""},
        {"no query here", false, 0, 0, 2, 0, ""},
        {"", false, 0, 0, 2, 0, ""},
        {"lat=1.5&lat=47.5&lng=8.5&name=second", true, 47.5, 8.5, 2, 0, "second"},
        {"lat=47.5&lng=8.5&off=x&name=y", true, 47.5, 8.5, 2, 0, "47.50000°N, 8.50000°E"},
        {"lat=47.5&lng=8.5&name=", true, 47.5, 8.5, 2, 0, "47.50000°N, 8.50000°E"},
        {"lat=47.5&lng=8.5&name=a\nb", true, 47.5, 8.5, 2, 0, "a"},
        {"lat=95.5&lng=190.5", true, 85, -169.5, 2, 0, "85.00000°N, 169.50000°W"},
    };
    for (const auto& c : cases) {
        const auto vp = ViewPoint::fromQueryText(c.text);
        // Even text without any query must give an object; callers test isValid() instead of the
        // pointer.
        ASSERT_TRUE(vp) << c.text;
        EXPECT_EQ(vp->isValid(), c.valid) << c.text;
        // Only the valid rows state a position; the zeros in the others are fillers and are not
        // compared.
        if (c.valid) {
            EXPECT_EQ(vp->latitude(), c.lat) << c.text;
            EXPECT_EQ(vp->longitude(), c.lng) << c.text;
        }
        EXPECT_EQ(vp->elevationOffset(), c.offset) << c.text;
        EXPECT_EQ(vp->elevation(), c.elevation) << c.text;
        EXPECT_EQ(vp->name(), c.name) << c.text;
    }
}

TEST(ViewPointTest, AppLinkParsesBackWithNameElevationAndDoublePrecision) {
    // The names hold each character that has a meaning in a query, and percent signs that look
    // like escapes. A name containing %25 must come back as %25, which fails if the text is
    // decoded twice or the percent sign is not encoded.
    const char* names[] = {"Uetliberg",
                           "Z\xc3\xbcrich See",
                           "a&b=c?d/e%25f+g",
                           "Piz 'Palü'",
                           "\xe5\xaf\x8c\xe5\xa3\xab\xe5\xb1\xb1",
                           "100%",
                           "%zz"};
    for (const char* name : names) {
        // Five decimals and whole metres are what a link can carry, so these values survive the
        // trip without loss. The offset is above 2, otherwise it would be left out.
        ViewPoint vp(name, 1, 47.35081, -8.49082, 3.0f);
        vp.setElevation(1234.0f);
        const auto back = ViewPoint::fromQueryText(vp.appLink());
        EXPECT_EQ(back->name(), vp.name()) << vp.appLink();
        EXPECT_TRUE(back->hasName());
        // Decimal text read as double: exactly the written five decimals.
        EXPECT_EQ(back->latitude(), 47.35081);
        EXPECT_EQ(back->longitude(), -8.49082);
        EXPECT_EQ(back->elevation(), 1234.0f);
        EXPECT_EQ(back->elevationOffset(), 3.0f);
        EXPECT_EQ(back->linkQuery(), vp.linkQuery());
        EXPECT_EQ(ViewPoint::fromQueryText(vp.webLink())->name(), vp.name());
    }
    const ViewPoint unnamed("", 1, 46.0, 7.0);
    // The link of an unnamed viewpoint has no name key, so the reader makes the coordinate text
    // again and the flag stays cleared.
    EXPECT_FALSE(ViewPoint::fromQueryText(unnamed.appLink())->hasName());
}

TEST(ViewPointTest, QueryTextThatDoesNotConvertLogsAndGivesTheDefault) {
    LogCapture log;
    // A latitude beyond the double range does not convert.
    const std::string text = "lat=" + std::string(400, '9') + ".5&lng=8.5&off=3";
    const auto vp = ViewPoint::fromQueryText(text);
    EXPECT_FALSE(vp->isValid());
    // The offset is 2, not the 3 given in the text: when a coordinate fails to convert, everything
    // read so far is dropped.
    EXPECT_EQ(vp->elevationOffset(), 2.0f);
    EXPECT_TRUE(log.contains("[E] Cannot parse value of command " + text));
    // Long and hostile input neither crashes nor takes long.
    const std::string longName = "lat=1.5&lng=2.5&name=" + std::string(1 << 20, 'x');
    EXPECT_EQ(ViewPoint::fromQueryText(longName)->name().size(), 1u << 20);
    // Digits alone and, below, 20000 repeated starts of a match that never completes are the
    // costly inputs for a pattern search. No time is asserted, so a slowdown would show only as a
    // slow test.
    EXPECT_FALSE(ViewPoint::fromQueryText(std::string(1 << 20, '9'))->isValid());
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "lat=1.";
    EXPECT_FALSE(ViewPoint::fromQueryText(many)->isValid());
}

TEST(ViewPointTest, JsonRoundTrip) {
    ViewPoint vp("Matterhorn", 1, 45.9764, 7.65861);
    vp.setElevation(4478.5f);
    vp.setElevationOffset(3.0f);
    vp.setHorizAccuracy(5.0f);
    vp.setSource(ViewPointSource::PeakInfo);
    const auto json = vp.toJson();
    // The keys come out sorted because the JSON library keeps objects in a sorted map, which makes
    // comparing the text reliable. The unknown vertical accuracy is not written and reads back as
    // -1. The half metre of 4478.5 is kept, unlike in a link.
    EXPECT_EQ(json->dump(), R"({"acc":5.0,"elev":4478.5,"name":"Matterhorn","off":3.0,"src":6,)"
                            R"("wgs":{"lat":45.9764,"lng":7.65861}})");
    const auto back = ViewPoint::fromJson(*json);
    EXPECT_EQ(back->latLng(), vp.latLng());
    EXPECT_EQ(back->name(), "Matterhorn");
    EXPECT_EQ(back->elevation(), 4478.5f);
    EXPECT_EQ(back->elevationOffset(), 3.0f);
    EXPECT_EQ(back->horizAccuracy(), 5.0f);
    EXPECT_EQ(back->vertAccuracy(), -1.0f);
    EXPECT_EQ(back->source(), 6);
}

TEST(ViewPointTest, JsonOfUnnamedViewpointKeepsTheFlag) {
    const ViewPoint unnamed("", 1, 47.0, 8.0);
    const auto json = unnamed.toJson();
    // The stored name is empty rather than the coordinate text. Reading it back restores the
    // cleared flag but leaves name() empty, whereas reading a link fills the coordinates in.
    EXPECT_EQ((*json)["name"], "");
    const auto back = ViewPoint::fromJson(*json);
    EXPECT_EQ(back->name(), "");
    EXPECT_FALSE(back->hasName());
    EXPECT_FALSE(ViewPoint("x").toJson()->contains("wgs"));
}

// One unusable field rejects the whole object: a good position with a name of the wrong type, or a
// source outside the 32-bit range, still gives the invalid default. An elevation without a
// position is dropped as well, so 100 reads as 0.
TEST(ViewPointTest, BadJsonGivesTheDefaultViewpoint) {
    const char* texts[] = {
        R"({})",
        R"({"elev":100})",
        R"({"wgs":{"lat":47,"lng":8},"name":5})",
        R"({"wgs":{"lat":47,"lng":8},"elev":"high"})",
        R"({"wgs":{"lat":47,"lng":8},"off":true})",
        R"({"wgs":{"lat":47,"lng":8},"src":[1]})",
        R"({"wgs":{"lat":47,"lng":8},"src":1e20})",
        R"({"wgs":{"lat":47,"lng":8},"src":-3000000000})",
        R"([1,2])",
        R"(null)",
    };
    for (const char* text : texts) {
        const auto vp = ViewPoint::fromJson(nlohmann::json::parse(text));
        EXPECT_FALSE(vp->isValid()) << text;
        EXPECT_EQ(vp->name(), "") << text;
        EXPECT_EQ(vp->elevation(), 0.0f) << text;
        EXPECT_EQ(vp->elevationOffset(), 2.0f) << text;
    }
    const auto low =
        ViewPoint::fromJson(nlohmann::json::parse(R"({"wgs":{"lat":47,"lng":8},"off":1})"));
    // An offset that is merely too low is no error; it is raised to 2 and the rest is kept.
    EXPECT_EQ(low->elevationOffset(), 2.0f);
    EXPECT_TRUE(low->isValid());
}

TEST(ViewPointTest, HeightsBeyondTheLinkRangeAreLeftOutOfJson) {
    // 1e30 m once reached a float-to-integer conversion: the display showed
    // -9223372036854775808 m and the link did not parse back.
    struct Case {
        const char* text;
        float elevation, offset;
    };
    // The two heights are limited in different ways. An elevation beyond 20000 m either way is
    // dropped to 0, while an offset above 20000 m is lowered to 20000. The limit itself is
    // allowed: 20000 stays and 20001 does not.
    const Case cases[] = {
        {R"({"wgs":{"lat":47.35,"lng":8.49},"elev":1e30,"name":"x"})", 0.0f, 2.0f},
        {R"({"wgs":{"lat":47.35,"lng":8.49},"elev":-1e30,"off":1e30,"name":"x"})", 0.0f, 20000.0f},
        {R"({"wgs":{"lat":47.35,"lng":8.49},"elev":1e300,"off":5,"name":"x"})", 0.0f, 5.0f},
        {R"({"wgs":{"lat":47.35,"lng":8.49},"elev":8848,"off":1e10,"name":"x"})", 8848.0f, 20000.0f},
        {R"({"wgs":{"lat":47.35,"lng":8.49},"elev":20001,"off":20001,"name":"x"})", 0.0f, 20000.0f},
        {R"({"wgs":{"lat":47.35,"lng":8.49},"elev":20000,"off":20000,"name":"x"})", 20000.0f, 20000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto vp = ViewPoint::fromJson(nlohmann::json::parse(c.text));
        ASSERT_TRUE(vp->isValid());
        EXPECT_EQ(vp->name(), "x");
        EXPECT_EQ(vp->elevation(), c.elevation);
        EXPECT_EQ(vp->elevationOffset(), c.offset);
        EXPECT_EQ(vp->displayText(1).find("-9223372036854775808"), std::string::npos);
        // The name and elevation limits of JSON have to fit those of the link, otherwise a
        // viewpoint loaded from a file could produce a link that does not read back.
        const auto back = ViewPoint::fromQueryText(vp->appLink());
        EXPECT_TRUE(back->isValid());
        EXPECT_EQ(back->elevation(), vp->elevation());
    }
    // Set directly (not read from a file), a huge height still gives sound texts.
    ViewPoint direct("y", 1, 47.0, 8.0);
    // The setter applies no limit to the elevation, so the display text has to cope with values
    // too large for an integer.
    direct.setElevation(1e30f);
    EXPECT_EQ(direct.displayText(1).find("-9223372036854775808"), std::string::npos);
}

TEST(ViewPointTest, LinkHeightsStayWithinTheOffsetControlsRangeAndReadBack) {
    // From 2147483584 on, the float kept for a height is 2^31, which the
    // link's integer can no longer carry: such a viewpoint's own link read
    // back invalid; off=1e9 put the eye a million km up. Offsets above
    // 20000 m are lowered to it, elevations beyond ±20000 m left out.
    struct Case {
        const char* text;
        float elevation, offset;
    };
    // Each height is handled on its own, so ele=-20001 is dropped while off=3 beside it is kept.
    // Digits too many for a 64-bit integer still leave the viewpoint valid, in contrast to a
    // latitude that does not convert.
    const Case cases[] = {
        {"?lat=47.10000&lng=9.50000&ele=2147483584&name=x", 0.0f, 2.0f},
        {"?lat=47.10000&lng=9.50000&off=2147483647&name=x", 0.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=-2147483648&off=2147483584&name=x", 0.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=8848&off=2147483600&name=x", 8848.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=1000000000&off=1000000000&name=x", 0.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=3000000000&off=3000000000&name=x", 0.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=99999999999999999999999&off=99999999999999999999999&name=x",
         0.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=20000&off=20000&name=x", 20000.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=19999&off=19999&name=x", 19999.0f, 19999.0f},
        {"?lat=47.10000&lng=9.50000&ele=20001&off=20001&name=x", 0.0f, 20000.0f},
        {"?lat=47.10000&lng=9.50000&ele=-20001&off=3&name=x", 0.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto vp = ViewPoint::fromQueryText(c.text);
        ASSERT_TRUE(vp->isValid());
        EXPECT_EQ(vp->elevation(), c.elevation);
        EXPECT_EQ(vp->elevationOffset(), c.offset);
        const auto back = ViewPoint::fromQueryText(vp->appLink());
        ASSERT_TRUE(back->isValid()) << vp->appLink();
        EXPECT_EQ(back->elevation(), vp->elevation());
        // Equality holds because the resulting offsets are whole metres of at least 2. An offset
        // of exactly 2 is absent from the link and returns as the default.
        EXPECT_EQ(back->elevationOffset(), vp->elevationOffset());
        EXPECT_EQ(back->name(), "x");
    }
}

TEST(ViewPointTest, AShellViewpointAtTheHeightEdgesComesBackRoundedAndReadsItsLinkBack) {
    // The shell bounds a link's heights (elevation within 20000 m, offset up
    // to 20000 m) and hands them over; "viewpoint changed" carries them back
    // as whole metres, which the shell's parser reads.
    struct Case {
        float elevation, offset;
        const char* heights;
    };
    // 19999.6 rounds up to 20000 in the full query, so rounding may reach the limit but must not
    // pass it.
    const Case cases[] = {
        {0, 20000, "&elev=0&off=20000&"},         {20000, 20000, "&elev=20000&off=20000&"},
        {-20000, 19999.6f, "&elev=-20000&off=20000&"}, {8848, 2, "&elev=8848&off=2&"},
        {0, 12, "&elev=0&off=12&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heights);
        ViewPoint engine("", 1, 47.1, 9.5, c.offset);
        engine.setElevationOffset(c.offset);
        engine.setElevation(c.elevation);
        const std::string changed = engine.toQuery(false);
        EXPECT_EQ(changed.rfind("lat=47.10000&lng=9.50000&", 0), 0u) << changed;
        EXPECT_NE(changed.find(c.heights), std::string::npos) << changed;
        const auto back = ViewPoint::fromQueryText(engine.appLink());
        // Only validity is checked, since the link loses detail here: -20000 is left out for not
        // being above 0, and 19999.6 is cut to 19999.
        EXPECT_TRUE(back->isValid()) << engine.appLink();
    }
}

TEST(ViewPointTest, InvalidUtf8InANameIsReplacedAndTheViewpointSaves) {
    // "%FF", "%C3" and "%E2%82" in a link once aborted the program when the
    // name reached the JSON writer.
    const std::pair<const char*, const char*> cases[] = {
        {"?lat=47.17&lng=9.46&name=%FF", "\xEF\xBF\xBD"},
        {"?lat=47.17&lng=9.46&name=%C3", "\xEF\xBF\xBD"},
        {"?lat=47.17&lng=9.46&name=%E2%82", "\xEF\xBF\xBD"},
        {"?lat=47.17&lng=9.46&name=a%E2%82b%C3%A4", "a\xEF\xBF\xBD" "b\xC3\xA4"},
    };
    // FF can never occur in UTF-8, C3 lacks its second byte and E2 82 lacks its third. Each broken
    // sequence becomes one replacement character, not one per byte, and the valid text around it
    // stays: in the last row both b and the following letter survive.
    for (const auto& [link, name] : cases) {
        SCOPED_TRACE(link);
        const auto vp = ViewPoint::fromQueryText(link);
        ASSERT_TRUE(vp->isValid());
        EXPECT_EQ(vp->name(), name);
        // With its default settings dump() throws on invalid UTF-8, so reaching the comparison
        // already shows that the name was repaired before it was stored.
        const nlohmann::json back = nlohmann::json::parse(vp->toJson()->dump());
        EXPECT_EQ(back["name"], name);
        // The repaired name is valid text, so a second trip through a link must leave it
        // unchanged.
        EXPECT_EQ(ViewPoint::fromQueryText(vp->appLink())->name(), name);
    }
}

TEST(ViewPointTest, DebugTextListsKnownAccuraciesAndSource) {
    ViewPoint vp("Rigi", 1, 47.0567, 8.4853);
    EXPECT_EQ(vp.debugText(), "47.05670°N, 8.48530°E 0m +2m (Rigi) sr:Default");
    vp.setHorizAccuracy(12.5f);
    vp.setVertAccuracy(3.0f);
    vp.setSource(ViewPointSource::UrlScheme);
    EXPECT_EQ(vp.debugText(),
              "47.05670°N, 8.48530°E 0m +2m (Rigi) hacc:12.5m vacc:3m sr:UrlScheme");
    // A source without a name is printed as its number. The tail " sr:42" is 6 characters long,
    // hence the substring.
    vp.setSource(42);
    EXPECT_EQ(vp.debugText().substr(vp.debugText().size() - 6), " sr:42");
}

TEST(ViewPointTest, Presets) {
    struct Case {
        std::shared_ptr<ViewPoint> vp;
        const char* name;
        double lat, lng;
    };
    const Case cases[] = {
        {ViewPoint::finsteraarhorn(), "Finsteraarhorn", 46.537222, 8.126111},
        {ViewPoint::defaultViewPoint(), "Uetliberg", 47.3508, 8.4908},
        {ViewPoint::matterhorn(), "Matterhorn", 45.9764, 7.65861},
        {ViewPoint::mountWhitney(), "Mount Whitney", 36.5783, -118.293},
        {ViewPoint::tehran(), "Tehran", 35.6717, 51.3766},
        {ViewPoint::magerholm(), "Magerholm (NO)", 62.4343, 6.487},
        {ViewPoint::fraenkeltoppen(), "Fr\xc3\xa6nkeltoppen (SV)", 79.6859, 12.5023},
        {ViewPoint::staelibuckturm(), "St\xc3\xa4\xc3\xa4libuckturm", 47.54883, 8.93967},
        {ViewPoint::zollikofen(), "Zollikofen", 46.99243, 7.45288},
    };
    // The presets are named, lie inside the valid range and keep the default heights and source,
    // so a preset's short link holds only its position and name.
    for (const auto& c : cases) {
        EXPECT_EQ(c.vp->name(), c.name);
        EXPECT_EQ(c.vp->latLng(), LatLng(c.lat, c.lng));
        EXPECT_TRUE(c.vp->hasName());
        EXPECT_EQ(c.vp->elevation(), 0.0f);
        EXPECT_EQ(c.vp->elevationOffset(), 2.0f);
        EXPECT_EQ(c.vp->source(), 0);
    }
}

}  // namespace
