/*
 * Pins down the text, JSON and link forms of a coordinate pair, its validity range and
 * normalising, the parsing of number pairs from free text, and the short-distance formula. Invalid
 * input yields a fixed neutral value instead of an error: a dash or JSON null on output, a default
 * position from JSON, and a zero pair from text. Most cases are tables of input and expected
 * result, with the input printed on failure. Argument order matters throughout, since positions
 * take latitude first while the text parser and the bounds do not.
 */
#include "core/LatLng.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace {

struct TextCase {
    LatLng position;
    CoordinateFormat format;
    const char* text;
};

class LatLngTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(LatLngTextTest, FormatsBothCoordinates) {
    const auto& c = GetParam();
    EXPECT_EQ(c.position.toString(c.format), c.text);
}

// Seconds are truncated, not rounded: 0.3508° is 21.048', and 0.048' is 2.88'', printed as 02''.
// Format 0 gives degrees, minutes and seconds; 1 gives five decimals, and so does the unlisted
// value 7. Zero counts as north and east, and a position with either coordinate out of range
// prints as a single dash.
INSTANTIATE_TEST_SUITE_P(
    Cases, LatLngTextTest,
    ::testing::Values(TextCase{{47.3508, 8.4908}, 1, "47.35080°N, 8.49080°E"},
                      TextCase{{47.3508, 8.4908}, 0, "47°21'02''N, 8°29'26''E"},
                      TextCase{{47.3508, 8.4908}, 7, "47.35080°N, 8.49080°E"},
                      TextCase{{0.0, 0.0}, 1, "0.00000°N, 0.00000°E"},
                      TextCase{{0.0, 0.0}, 0, "0°00'00''N, 0°00'00''E"},
                      TextCase{{-33.8567, -70.0}, 1, "33.85670°S, 70.00000°W"},
                      TextCase{{-33.8567, -70.5}, 0, "33°51'24''S, 70°30'00''W"},
                      TextCase{{85.0, 180.0}, 1, "85.00000°N, 180.00000°E"},
                      TextCase{{-85.0, -180.0}, 1, "85.00000°S, 180.00000°W"},
                      TextCase{{85.000001, 8.0}, 1, "-"}, TextCase{{47.0, 180.000001}, 1, "-"},
                      TextCase{LatLng(), 1, "-"}, TextCase{LatLng(), 0, "-"}));

TEST(LatLngTest, ValidityIncludesTheBounds) {
    EXPECT_TRUE(LatLng(85, 180).isValid());
    EXPECT_TRUE(LatLng(-85, -180).isValid());
    EXPECT_FALSE(LatLng(85.000001, 0).isValid());
    EXPECT_FALSE(LatLng(-85.000001, 0).isValid());
    EXPECT_FALSE(LatLng(0, -180.0000001).isValid());
    EXPECT_FALSE(LatLng().isValid());
    // NaN compares false with everything, so a check that merely looks for values below or above
    // the bounds would accept it.
    EXPECT_FALSE(LatLng(NAN, 0).isValid());
    // The default coordinate is the lowest finite double. It lies far outside the range, so the
    // ordinary bounds check reports a default position as invalid without a separate flag.
    EXPECT_EQ(LatLng().latitude, -1.7976931348623157e308);
}

TEST(LatLngTest, InvalidPositionForms) {
    const LatLng invalid;
    EXPECT_EQ(invalid.latitudeText(1), "-");
    EXPECT_EQ(invalid.longitudeText(0), "-");
    EXPECT_EQ(invalid.geoUri(), "geo:");
    EXPECT_EQ(invalid.toQuery(), "");
    EXPECT_TRUE(invalid.toJson(false)->is_null());
    EXPECT_TRUE(invalid.toJson(true)->is_null());
}

TEST(LatLngTest, LinkFragments) {
    const LatLng p(47.3508, 8.4908);
    EXPECT_EQ(p.geoUri(), "geo:47.35080,8.49080");
    EXPECT_EQ(p.toQuery(), "lat=47.35080&lng=8.49080");
    EXPECT_EQ(LatLng(-1.5, -0.25).toQuery(), "lat=-1.50000&lng=-0.25000");
    EXPECT_EQ(p.toDefaultString(), p.toString(1));
}

// Latitude is clamped to ±85 while longitude wraps into the range above -180 up to and including
// 180. So 190 becomes 190 - 360 = -170, 540 becomes 180, and -180 turns into 180, which gives the
// antimeridian one single value.
TEST(LatLngTest, NormalisingForm) {
    struct Case {
        double lat, lng, expectLat, expectLng;
    };
    const Case cases[] = {{90, 0, 85, 0},      {-90, 10, -85, 10},  {10, 180, 10, 180},
                          {10, -180, 10, 180}, {10, 190, 10, -170}, {10, 540, 10, 180},
                          {10, -190, 10, 170}, {10, 360, 10, 0},    {10, -359, 10, 1}};
    for (const auto& c : cases) {
        const LatLng p(true, c.lat, c.lng);
        EXPECT_DOUBLE_EQ(p.latitude, c.expectLat) << c.lat << "," << c.lng;
        EXPECT_DOUBLE_EQ(p.longitude, c.expectLng) << c.lat << "," << c.lng;
    }
    // With false as first argument the values are stored unchanged, even out of range.
    const LatLng raw(false, 90, 190);
    EXPECT_EQ(raw, LatLng(90, 190));
}

TEST(LatLngTest, JsonForms) {
    const LatLng p(47.350804, 8.490796);
    // The plain form rounds to five decimals and does not truncate: 8.490796 becomes 8.4908, not
    // 8.49079.
    const auto plain = p.toJson(false);
    EXPECT_DOUBLE_EQ((*plain)["lat"].get<double>(), 47.3508);
    EXPECT_DOUBLE_EQ((*plain)["lng"].get<double>(), 8.4908);
    EXPECT_EQ(p.toJson(true)->dump(), R"({"latlng":"47.35080;8.49080"})");
}

// A text must be a number as a whole: blanks around it, a plus sign and an exponent are accepted,
// a trailing letter is not. If either coordinate fails, the result is the default invalid
// position, not a half-filled one. The combined "latlng" text that toJson(true) writes is not read
// back here.
TEST(LatLngTest, FromJsonAcceptsNumbersAndNumberTexts) {
    struct Case {
        const char* json;
        LatLng expected;
    };
    const Case cases[] = {
        {R"({"lat":"47.1","lng":8})", {47.1, 8}},
        {R"({"lat":47.35,"lng":-8.5})", {47.35, -8.5}},
        {R"({"lat":" -1e1 ","lng":"+2"})", {-10, 2}},
        {R"({"latlng":"47.35080;8.49080"})", {}},
        {R"({"lat":47})", {}},
        {R"({"lat":true,"lng":8})", {}},
        {R"({"lat":"47x","lng":8})", {}},
        {R"({"lat":"","lng":8})", {}},
        {R"({"lat":null,"lng":8})", {}},
        {R"([47, 8])", {}},
        {R"("47,8")", {}},
        {R"(null)", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LatLng::fromJson(nlohmann::json::parse(c.json)), c.expected) << c.json;
    }
    const LatLng p(47.35081, 8.49082);
    EXPECT_EQ(LatLng::fromJson(*p.toJson(false)), p);
}

// The pair is taken around the first comma, and the number after it becomes the first member.
// Digits are read backwards from the comma as far as they form a plain decimal: "1e5,3" gives 5
// because exponents are not understood, and "1.2.5,7.5.3" gives 2.5 and 7.5. A missing or
// overflowing number turns the whole result into (0, 0), which callers cannot tell from a parsed
// "0,0".
TEST(LatLngTest, ParseLatLngReturnsSecondNumberFirst) {
    struct Case {
        const char* text;
        PointF expected;
    };
    const Case cases[] = {
        {"12.5,-3", {-3.0f, 12.5f}},
        {"azialt 45.25,0.5 1", {0.5f, 45.25f}},
        {"-0.5,.25", {0.25f, -0.5f}},
        {"1,2,3,4", {2.0f, 1.0f}},
        {"no comma here", {0.0f, 0.0f}},
        {"", {0.0f, 0.0f}},
        {",", {0.0f, 0.0f}},
        {"5,", {0.0f, 0.0f}},
        {"-,3", {0.0f, 0.0f}},
        {"1e5,3", {3.0f, 5.0f}},
        {"47.123456789,8.1", {8.1f, 47.123456789f}},
        {"a..5,1", {1.0f, 0.5f}},
        {"1.2.5,7.5.3", {7.5f, 2.5f}},
        {"--4,-", {0.0f, 0.0f}},
        {"x-4,5 ", {5.0f, -4.0f}},
        {"1e40,2", {2.0f, 40.0f}},
        {"99999999999999999999999999999999999999999,2", {0.0f, 0.0f}},  // float overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLatLng(c.text), c.expected) << c.text;
    }
}

TEST(LatLngTest, ParseLatLngCopesWithLongInput) {
    // About a million digits: a search that recursed per character or restarted at each digit
    // would overflow the stack or take far too long.
    const std::string digits(1 << 20, '7');
    EXPECT_EQ(parseLatLng(digits), PointF(0, 0));
    EXPECT_EQ(parseLatLng(digits + ",").first, 0.0f);           // empty second number
    EXPECT_EQ(parseLatLng("1," + digits + "x"), PointF(0, 0));  // overflow does not convert
    // The first comma has no numbers beside it, and the valid pair at the end is not picked up.
    EXPECT_EQ(parseLatLng(std::string(100000, ',') + "3,4"), PointF(0, 0));
}

TEST(LatLngTest, DistanceKmIsEquirectangularSinglePrecision) {
    const LatLng a(47.3508, 8.4908);
    EXPECT_EQ(LatLng::distanceKm(a, a), 0.0f);
    // One degree of latitude on the 6371 km sphere.
    EXPECT_NEAR(LatLng::distanceKm(LatLng(0, 0), LatLng(1, 0)), 111.19493f, 1e-3f);
    // 0.009° at 47.35° is about 1 km of latitude: the history's threshold.
    EXPECT_LT(LatLng::distanceKm(a, LatLng(47.3508 + 0.0089, 8.4908)), 1.0f);
    // One degree is about 111.195 km, so 0.0089° is 0.990 km and 0.0091° is 1.012 km, one on
    // either side of the threshold.
    EXPECT_GT(LatLng::distanceKm(a, LatLng(47.3508 + 0.0091, 8.4908)), 1.0f);
    // At 60° a degree of longitude is half as long as at the equator, because cos 60° = 0.5.
    const float east = LatLng::distanceKm(LatLng(60, 0), LatLng(60, 1));
    EXPECT_NEAR(east, 111.19493f * 0.5f, 1e-2f);
}

TEST(LatLngBoundsTest, TextAndNormalised) {
    // The constructor takes west, south, east, north, whereas the text puts the latitudes first.
    const LatLngBounds box(8.1, 46.5, 8.9, 47.25);
    EXPECT_EQ(box.toString(), "46.50000°..47.25000° 8.10000°..8.90000°");
    // West wraps from -190 to 170 and east from 190 to -170. A normalised box across the
    // antimeridian thus has west greater than east, so code using it must not assume the opposite.
    const LatLngBounds wrapped = LatLngBounds(-190, -89, 190, 89).normalized();
    EXPECT_EQ(wrapped, LatLngBounds(170, -85, -170, 85));
    EXPECT_EQ(LatLngBounds().west, LatLng::invalidValue);
}

}  // namespace
