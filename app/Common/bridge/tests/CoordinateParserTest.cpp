#include <gtest/gtest.h>

#include <sstream>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/CoordinateParser.h"
#include "testsupport/Skip.h"

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    double latitude;
    double longitude;
};

// Every case of the typed-coordinate rules: decimal degrees, degrees with
// minutes and seconds, hemisphere letters, the packed notations, the
// decimal comma, "-0" and the failures.
const ParseCase kCases[] = {
    {"46.5, 7.25", true, 46.5, 7.25},
    {"46°30' N 7°15' E", true, 46.5, 7.25},
    {"46 30 0 S 7 15 0 W", true, -46.5, -7.25},
    {"4630N 715E", true, 46.5, 7.25},           // DDMM
    {"4630.5N 715.25E", true, 46.508333333333333, 7.2541666666666664},
    {"463000 71500", true, 46.5, 7.25},         // DDMMSS
    {"463059.9 71500", true, 46.516388888888891, 7.25},  // fractions of a second dropped
    {"1674000000 26100000", true, 465.0, 7.25},  // thousandths of an arc second
    {"-46.5 7.25", true, -46.5, 7.25},
    {"-46.5 S 7.25", true, 46.5, 7.25},         // the sign and the S cancel
    {"-0 30 7 15", true, 0.5, 7.25},            // the sign of -0 is lost
    {"46,5 7,25", true, 46.083333333333336, 7.416666666666667},  // a comma separates
    {"360 9090", true, 360.0, 91.5},            // strictly greater: 360 decimal, 9090 DDMM
    {"361 9091", true, 4.0166666666666666, 1.5252777777777777},
    {"46d30m N 7d15m E", false, 0, 0},         // the letter m
    {"46.5e 7.25n", false, 0, 0},               // E before N
    {"46.5E 7.25N", false, 0, 0},
    {"46.5 deg 7.25", false, 0, 0},             // the letter g
    {"46.5", false, 0, 0},                      // odd count
    {"1 2 3 4 5 6 7 8", false, 0, 0},           // more than 6
    {"N E", false, 0, 0},                       // no number
    {"", false, 0, 0},
    {"46 N 47 S 7 E", false, 0, 0},             // two latitude letters
    {"46 7 x", false, 0, 0},
};

}  // namespace

TEST(CoordinateParser, EveryRuleAsATable) {
    for (const auto& c : kCases) {
        const ParsedCoordinates parsed = parseCoordinateText(c.text);
        EXPECT_EQ(parsed.ok, c.ok) << c.text;
        EXPECT_DOUBLE_EQ(parsed.latitude, c.latitude) << c.text;
        EXPECT_DOUBLE_EQ(parsed.longitude, c.longitude) << c.text;
    }
}

// Standard DMS texts as GeoConvert reads them: the reference for what the
// notation means.
TEST(CoordinateParser, StandardTextsAgreeWithGeoConvert) {
    if (!bridgetest::hasProgram("GeoConvert"))
        ORVANTA_SKIP() << "GeoConvert (geographiclib-tools) is not installed";
    const struct {
        const char* ours;
        const char* reference;
    } texts[] = {
        {"46°30' N 7°15' E", "46d30'N 7d15'E"},
        {"46 30 0 S 7 15 0 W", "46d30'0\"S 7d15'0\"W"},
        {"47 21 3.1 N 8 29 26.9 E", "47d21'3.1\"N 8d29'26.9\"E"},
        {"27.9881 86.925", "27.9881 86.925"},
        {"33 51 35.9 S 151 12 40 E", "33d51'35.9\"S 151d12'40\"E"},
        {"0 0 30 N 179 59 59.999 W", "0d0'30\"N 179d59'59.999\"W"},
    };
    for (const auto& t : texts) {
        const std::string out =
            bridgetest::run({"GeoConvert", "-g", "-p", "12"}, std::string(t.reference) + "\n");
        std::istringstream in(out);
        double latitude = 0, longitude = 0;
        ASSERT_TRUE(in >> latitude >> longitude) << t.reference << ": " << out;
        const ParsedCoordinates parsed = parseCoordinateText(t.ours);
        ASSERT_TRUE(parsed.ok) << t.ours;
        EXPECT_NEAR(parsed.latitude, latitude, 1e-11) << t.ours;
        EXPECT_NEAR(parsed.longitude, longitude, 1e-11) << t.ours;
    }
}
