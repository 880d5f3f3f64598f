// The periodic-term tables (moon, nutation, Earth) are typed in from the
// published tables; a transcription error in one term would hide below the
// tolerance of the ephemeris cross-check. Here each series is compared over
// 1800-2100 with python3-erfa (the IAU SOFA routines), which carries the
// complete series the tables were cut from, at tolerances that leave room
// only for the terms the tables leave out. Skipped when erfa is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "astro/MoonPosition.h"
#include "astro/SunPosition.h"
#include "base/BuildTree.h"
#include "testsupport/Skip.h"

namespace {

struct Row {
    double jd, moonLon, moonLat, moonKm, dPsi, dEps, earthLon, earthLat, earthR;
};

std::vector<Row> referenceRows() {
    const std::string command = std::string("/usr/bin/python3 ") + buildtree::sourceDir() +
                                "/engine/astro/tests/series_reference.py";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        text.append(buffer, n);
    if (pclose(pipe.release()) != 0)
        return {};
    std::vector<Row> rows;
    std::istringstream in(text);
    Row r;
    while (in >> r.jd >> r.moonLon >> r.moonLat >> r.moonKm >> r.dPsi >> r.dEps >> r.earthLon >>
           r.earthLat >> r.earthR) {
        rows.push_back(r);
    }
    return rows;
}

double arcsecBetween(double a, double b) {
    return std::fabs(std::fmod(a - b + 540.0, 360.0) - 180.0) * 3600;
}

TEST(SeriesReferenceTest, TablesAgreeWithTheCompleteSeries) {
    const std::vector<Row> rows = referenceRows();
    if (rows.empty())
        ORVANTA_SKIP() << "python3-erfa not installed";
    ASSERT_EQ(rows.size(), 201u);
    // eraMoon98 leaves out the light-time term that Meeus folds into the
    // mean longitude L' (-0.70" there; 0.000206 degrees in the constants).
    constexpr double kLightTimeArcsec = 0.000206 * 3600;
    double worst[7] = {};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "jd " << r.jd);
        const double dPsi = nutationInLongitude(r.jd);
        const double dEps = nutationInObliquity(r.jd);
        // Our longitude is apparent (nutation added); erfa's is mean.
        const double meanLon = moonLongitude(r.jd) - dPsi / 3600;
        const double diffs[7] = {
            arcsecBetween(meanLon + kLightTimeArcsec / 3600, r.moonLon),
            std::fabs(moonLatitude(r.jd) - r.moonLat) * 3600,
            std::fabs(moonDistance(r.jd) - r.moonKm),
            std::fabs(dPsi - r.dPsi),
            std::fabs(dEps - r.dEps),
            arcsecBetween(earthLongitude(r.jd), r.earthLon),
            std::fabs(earthRadiusVector(r.jd) - r.earthR) * 1e8,
        };
        // Same moon series: only rounding of the published coefficients.
        EXPECT_LT(diffs[0], 0.05);
        EXPECT_LT(diffs[1], 0.05);
        EXPECT_LT(diffs[2], 0.05);
        // Table 22.A keeps the 63 largest of the 106 IAU 1980 terms; the
        // others are below 0.0003" each.
        EXPECT_LT(diffs[3], 0.01);
        EXPECT_LT(diffs[4], 0.01);
        // The truncated VSOP87 keeps the terms down to a few 1e-8 (radians or
        // AU); the hundreds left out add up to about a second of arc in
        // longitude, a few tenths in latitude and a few 1e-6 AU in distance.
        EXPECT_LT(diffs[5], 1.0);
        EXPECT_LT(diffs[6], 300.0);
        EXPECT_LT(std::fabs(earthLatitude(r.jd) - r.earthLat) * 3600, 0.3);
        for (int i = 0; i < 7; ++i)
            worst[i] = std::max(worst[i], diffs[i]);
    }
    std::printf(
        "worst vs erfa: moon lon %.4f\" lat %.4f\" distance %.4f km, nutation %.5f\"/%.5f\", "
        "earth lon %.3f\" radius %.2fe-8 AU\n",
        worst[0], worst[1], worst[2], worst[3], worst[4], worst[5], worst[6]);
}

}  // namespace
