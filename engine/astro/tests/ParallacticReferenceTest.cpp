// The parallactic angle against astronomia (npm), whose values
// tools/npm/parallactic-reference/generate.mjs wrote into the fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "astro/SunPosition.h"
#include "base/BuildTree.h"

namespace {

TEST(ParallacticReference, MatchesAstronomiaInAllQuadrants) {
    std::ifstream in(buildtree::sourceDir() +
                     "/engine/astro/tests/data/parallactic_astronomia.csv");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    std::getline(in, line);  // header
    int rows = 0, positive = 0, negative = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double h, lat, dec, expected;
        char comma;
        // The char swallows each separator; a missing or unreadable number puts the stream in a
        // failed state, and the next assertion then stops the test.
        fields >> h >> comma >> lat >> comma >> dec >> comma >> expected;
        ASSERT_TRUE(fields) << line;
        const double q = parallacticAngle(h, lat, dec);
        EXPECT_NEAR(q, expected, 1e-9) << line;
        EXPECT_GE(q, -180.0);
        EXPECT_LE(q, 180.0);
        positive += q > 0;
        negative += q < 0;
        ++rows;
    }
    EXPECT_EQ(rows, 420);
    // Both signs must be well represented, or a fixture from one side of the meridian would pass.
    EXPECT_GT(positive, 100);
    EXPECT_GT(negative, 100);
}

TEST(ParallacticReference, OnTheMeridianZeroOrHalfATurn) {
    // tan φ cos δ − sin δ positive: 0; negative: 180.
    EXPECT_EQ(parallacticAngle(0.0, 46.5, 10.0), 0.0);
    // tan 10° cos 28° is about 0.156 and sin 28° about 0.469: negative, so half a turn. The case
    // above gives 1.038 - 0.174, positive.
    EXPECT_EQ(parallacticAngle(0.0, 10.0, 28.0), 180.0);
}

}  // namespace
