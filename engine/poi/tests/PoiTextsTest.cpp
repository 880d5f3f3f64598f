// Display texts of heights, distances, angles and accuracies, checked
// against Python's own format() on a table of boundary values (floats passed
// through single precision as the engine holds them).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/EngineSettings.h"
#include "poi/POI.h"
#include "poi/PoiTexts.h"
#include "testsupport/Skip.h"

namespace {

// The narrow space between a number and its unit; an ordinary space would fail every comparison
// here.
const std::string kSixPerEm = "\u2006";

/// Python's answer for one expression per line, each evaluated after
/// `f = float32 rounding`; empty when Python is missing.
std::vector<std::string> python(const std::vector<std::string>& expressions) {
    // f rounds to single precision by packing a number into four bytes and back. Each expression
    // prints one line, so line i of the output answers expression i.
    std::string script =
        "import struct, math\n"
        "def f(x): return struct.unpack('f', struct.pack('f', x))[0]\n";
    for (const auto& e : expressions)
        script += "print(" + e + ")\n";
    const std::string path = testing::TempDir() + "/display_texts.py";
    if (FILE* out = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), out);
        std::fclose(out);
    }
    std::vector<std::string> lines;
    // The deleter closes the pipe on every return and is not called for a null pointer. popen
    // starts a shell, so a missing Python usually shows as no output and not as a null pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("/usr/bin/python3 " + path).c_str(), "r"),
                                               pclose);
    if (!pipe)
        return lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/// Enough digits that Python's f() gets the same single-precision value back.
std::string floatText(float v) {
    char buffer[32];
    // Nine significant digits identify any single-precision value; -0.1f is written as
    // -0.100000001.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// Selects a unit for one scope. The destructor sets metric and not the earlier value, so guards
// should not be nested, and tests without one count on metric.
struct UnitGuard {
    explicit UnitGuard(int unit) { EngineSettings::distanceUnit = unit; }
    ~UnitGuard() { EngineSettings::distanceUnit = 0; }
};

}  // namespace

TEST(DisplayTexts, DistancesAndAnglesMatchPythonFormat) {
    struct Case {
        std::string engine;
        std::string expression;  // Python, giving the same text
    };
    std::vector<Case> cases;
    // The values surround the change at 10 km from one decimal to none. The test is on the
    // unrounded value: 9999 m is 9.999 and reads "10.0", while 10000 m reads "10". 10500 m is an
    // exact half and goes to the even "10".
    const float distances[] = {0.0f, 999.0f, 9949.0f, 9950.0f, 9999.0f, 10000.0f, 10499.0f,
                               10500.0f, 312474.0f};
    for (float m : distances) {
        const std::string km = "'{:.1f}'.format(f(f(" + floatText(m) + ")/1000))";
        const std::string whole = "'{:.0f}'.format(f(f(" + floatText(m) + ")/1000))";
        cases.push_back({formatDistance(m),
                         "(" + km + " if f(" + floatText(m) + ")/1000 < 10 else " + whole +
                             ") + '\\u2006km'"});
    }
    // The tiny negative angle checks the wrap: -1e-7 is about -0.0000057°, adding 360 in single
    // precision gives exactly 360, and the second fmod turns that into 0. Without wrapping,
    // formatAngle keeps the sign.
    const float radians[] = {0.0f, -0.1f, 6.2824f, 6.28318f, 3.14159f, 1e-7f, -1e-7f};
    for (float r : radians) {
        const std::string d = "f(f(" + floatText(r) + ")*180/3.141592653589793)";
        cases.push_back({formatAzimuth(r),
                         "'{:.1f}'.format(f(math.fmod(f(f(math.fmod(" + d + ",360))+360),360))) + '°'"});
        cases.push_back({formatAngle(r), "'{:.1f}'.format(" + d + ") + '°'"});
        cases.push_back({formatAzimuthWhole(r),
                         "'{:.0f}'.format(f(math.fmod(f(f(math.fmod(" + d + ",360))+360),360))) + '°'"});
    }
    std::vector<std::string> expressions;
    for (const auto& c : cases)
        expressions.push_back(c.expression);
    // All expressions go through one Python run; a different number of lines means the answers
    // cannot be paired with the cases.
    const auto expected = python(expressions);
    if (expected.size() != cases.size())
        ORVANTA_SKIP() << "no python3";
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].engine, expected[i]) << cases[i].expression;
}

TEST(DisplayTexts, HeightsInBothUnits) {
    EXPECT_EQ(formatHeight(1000), "1000" + kSixPerEm + "m");
    EXPECT_EQ(formatHeight(999), "999" + kSixPerEm + "m");
    // From here to the end of the test heights are in feet and distances in miles; the two checks
    // above need metric.
    UnitGuard imperial(1);
    EXPECT_EQ(formatHeight(1000), "3281" + kSixPerEm + "ft");  // 3280.84 rounded up
    EXPECT_EQ(formatHeight(0), "0" + kSixPerEm + "ft");
    EXPECT_EQ(heightToString(999), "3278");
    // Miles lose their decimal at 10 just as kilometres do.
    EXPECT_EQ(formatDistance(16093.44f), "10" + kSixPerEm + "mi");
    EXPECT_EQ(formatDistance(1609.344f), "1.0" + kSixPerEm + "mi");
}

TEST(DisplayTexts, ElevationOffsetReadsTheDefaultEyeHeightAsZero) {
    struct Case {
        float metres;
        const char* text;
    };
    // The value is rounded first and only a result of 2 reads as 0: 1.6 and 2.4 give +0, but 2.6
    // gives the full +3 and not +1. The half in 2.5 goes up.
    for (const Case& c : {Case{2.4f, "+0"}, Case{1.6f, "+0"}, Case{2.6f, "+3"},
                          Case{1.4f, "+1"}, Case{2.5f, "+3"}, Case{150.0f, "+150"}})
        EXPECT_EQ(formatElevationOffset(c.metres), std::string(c.text) + kSixPerEm + "m")
            << c.metres;
}

TEST(DisplayTexts, AccuraciesRoundDownToReadableSteps) {
    struct Case {
        float metres;
        int unit;
        const char* text;
    };
    // Steps are 10 below 200 and 100 from there on, always downwards, with 10 as the least: 199
    // gives 190 and 237 gives 200. Feet are stepped after conversion, so 60 m is 196.9 ft and
    // reads 190. The larger units cut to one decimal, 1.46 km to 1.4.
    for (const Case& c : {Case{7.0f, 0, "±10m"}, Case{0.0f, 0, "±10m"}, Case{19.9f, 0, "±10m"},
                          Case{199.0f, 0, "±190m"}, Case{237.0f, 0, "±200m"},
                          Case{999.9f, 0, "±900m"}, Case{1460.0f, 0, "±1.4km"},
                          Case{30.0f, 1, "±90ft"}, Case{60.0f, 1, "±190ft"},
                          Case{304.0f, 1, "±900ft"}, Case{500.0f, 1, "±0.3mi"}}) {
        UnitGuard unit(c.unit);
        EXPECT_EQ(formatAccuracy(c.metres), c.text) << c.metres << " unit " << c.unit;
    }
}

TEST(DisplayTexts, AnglesAndNames) {
    // The same -5.73° is wrapped to 354.3 as an azimuth, keeps its sign as an angle and loses it
    // as a magnitude.
    EXPECT_EQ(formatAzimuth(-0.1f), "354.3°");
    EXPECT_EQ(formatAngle(-0.1f), "-5.7°");
    EXPECT_EQ(formatAzimuth(std::nanf("")), "");
    EXPECT_EQ(formatAngle(std::nanf("")), "");
    EXPECT_EQ(formatAngleMagnitude(-0.1f), "6°");
    EXPECT_EQ(formatAzimuthDelta(-0.1f), "Δ 354°");
    EXPECT_EQ(formatNameAndHeight("", 1200, true), "1200" + kSixPerEm + "m");
    // The left-to-right mark before the height keeps digits and unit in order after a name written
    // from right to left. Without a name there are no brackets either.
    EXPECT_EQ(formatNameAndHeight("Alpspitz", 1200, true),
              "Alpspitz (\u200e1200" + kSixPerEm + "m)");
    // The fine form has three decimals below 10 km, where formatDistance would show 10.0 for the
    // same 9999 m.
    EXPECT_EQ(formatDistanceFine(9999), "9.999" + kSixPerEm + "km");
    EXPECT_EQ(formatDistanceFine(12345), "12.3" + kSixPerEm + "km");
}

TEST(DisplayTexts, PoiDetailsAddTheExtraEyeHeight) {
    auto poi = std::make_shared<POI>(5, WorldMeters{}, PointF(0.0f, 2000.0f), "P", "", 1000, 1000,
                                     uint64_t{1} << 32, 0);
    // Must come before setVisibilityResult, because a new observer resets the visible height. The
    // +10 is then 1000 - 990.
    poi->updateObserver(PointF(0, 0));
    poi->setVisibilityResult(1, 1000, PointF(0.0f, 2000.0f), 990);
    EXPECT_EQ(formatPoiDetails(poi, PointF(0, 0)),
              "2.0" + kSixPerEm + "km, 90.0°, +10" + kSixPerEm + "m");
    // Empty region codes leave no trailing comma.
    EXPECT_EQ(formatDistanceAzimuthRegions(PointF(-3000.0f, 0.0f), ""),
              "3.0" + kSixPerEm + "km, 0.0°");
}
