/*
 * Checks the arithmetic of azimuth sectors, given as a start and a width in units of 16384 to the
 * full circle. The tests cover wrapping of the start, overlap and containment, scaling about the
 * centre and conversion from radians. Most expected values are exact integers, so a change in
 * rounding or in edge handling shows up here.
 */
#include "core/AziSector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(AziSectorTest, StartIsNormalised) {
    struct Case {
        int32_t start, expected;
    };
    // The inputs include starts more than one turn out of range: -16385 must wrap twice, and 40000
    // loses two turns to give 7232.
    const Case cases[] = {{-1, 16383},           {16384, 0},  {0, 0},
                          {16383, 16383},        {-16384, 0}, {-16385, 16383},
                          {40000, 40000 - 32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(AziSector(c.start, 10).start, c.expected) << c.start;
        EXPECT_EQ(AziSector(c.start, 10).width, 10);
    }
    EXPECT_EQ(AziSector(), AziSector(0, 0x4000));
}

TEST(AziSectorTest, IntersectsAndContains) {
    struct Case {
        AziSector a, b;
        bool intersects, aContainsB;
    };
    // Ends count as part of a sector: 100 + 100 reaches 200, so a sector starting at 200 still
    // intersects and one at 201 does not.
    const Case cases[] = {
        {{16000, 1000}, {100, 10}, true, true},  // wraps past north
        {{16000, 1000}, {700, 10}, false, false},
        {{16000, 1000}, {610, 10}, true, false},  // overlaps up to a's end at 616
        {{100, 100}, {100, 100}, true, true},     // itself
        {{100, 100}, {50, 300}, true, false},     // wider never inside narrower
        {{100, 100}, {200, 50}, true, false},     // touches at the end
        {{100, 100}, {201, 50}, false, false},
        {{0, 0x4000}, {12345, 100}, true, true},  // the full circle holds everything
        {{8000, 400}, {8100, 100}, true, true},
        {{8000, 400}, {7990, 20}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AziSector::intersects(c.a, c.b), c.intersects) << c.a.start << "/" << c.b.start;
        // Overlap must not depend on the argument order; containment does, so it is checked one
        // way only.
        EXPECT_EQ(AziSector::intersects(c.b, c.a), c.intersects) << c.a.start << "/" << c.b.start;
        EXPECT_EQ(AziSector::contains(c.a, c.b), c.aContainsB) << c.a.start << "/" << c.b.start;
    }
}

TEST(AziSectorTest, ScaleAboutTheCentre) {
    AziSector s(100, 100);
    s.scale(0.5f);
    EXPECT_EQ(s, AziSector(125, 50));
    // The width stops at 2 instead of shrinking to 0, and the start follows from the centre: 150 -
    // 1 = 149.
    AziSector tiny(100, 100);
    tiny.scale(0.0001f);
    EXPECT_EQ(tiny.width, 2);
    EXPECT_EQ(tiny.start, 149);
    AziSector huge(10, 10000);
    huge.scale(3.0f);
    EXPECT_EQ(huge.width, 0x4000);
    EXPECT_EQ(huge.start, normalizeAziUnits(10 - (0x4000 - 10000) / 2));
    // The centre is 60, so doubling the width to 200 puts the start at -40, which wraps to 16344.
    AziSector wrap(10, 100);
    wrap.scale(2.0f);
    EXPECT_EQ(wrap, AziSector(16344, 200));
}

TEST(AziSectorTest, FromCentreAndWidthInRadians) {
    const AziSector east = AziSector::fromCentreWidth(1.5707964f, 0.2f);
    // A quarter turn is 4096 units and 0.2 radians about 521, half of which is subtracted; the
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(east.start, 4096 - 261, 1);
    EXPECT_EQ(east.width, static_cast<int32_t>(0.2f * 8192.0f / 3.1415927f));
    const AziSector north = AziSector::fromCentreWidth(0.0f, 0.2f);
    EXPECT_GT(north.start, 16000);  // wrapped from a negative start
    const AziSector bad = AziSector::fromCentreWidth(NAN, INFINITY);
    EXPECT_EQ(bad, AziSector(0, 0));
}

}  // namespace
