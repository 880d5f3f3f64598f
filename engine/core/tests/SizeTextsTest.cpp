/*
 * Checks the texts made from sizes, offsets and integer pairs, and the length of an offset.
 */
#include "core/SizeTexts.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SizeTextsTest, SizeText) {
    struct Case {
        SizeF size;
        std::string expected;
    } cases[] = {
        {{1920, 1080}, "1920/1080"},
        {{0.5f, 1234567.0f}, "0.5/1.23457e+06"},  // six significant digits
        {{1.0f / 3.0f, 0}, "0.333333/0"},
        {{-4, 2.25f}, "-4/2.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sizeFToString(c.size), c.expected);
    }
}

TEST(SizeTextsTest, ProjectedTextIsEastThenSouth) {
    // The offset holds south first, but the text puts east first: {1.5, -2.25} becomes
    // "-2.25/1.5". Sizes keep their order.
    struct Case {
        WorldMeters offset;
        std::string expected;
    } cases[] = {
        {{1.5, -2.25}, "-2.25/1.5"},
        {{20037508.342789244, 0}, "0/2.00375e+07"},
        {{0, 0}, "0/0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectedToString(c.offset), c.expected);
    }
}

TEST(SizeTextsTest, OffsetLength) {
    EXPECT_EQ(offsetLength({3, 4}), 5.0);
    EXPECT_EQ(offsetLength({-3, -4}), 5.0);
    EXPECT_EQ(offsetLength({0, 0}), 0.0);
    // Lengths that are not whole numbers may differ from std::hypot in the last digits, hence the
    // tolerance.
    EXPECT_NEAR(offsetLength({12000.5, -3000.25}), std::hypot(12000.5, -3000.25), 1e-9);
}

TEST(SizeTextsTest, PairTexts) {
    EXPECT_EQ(formatIntPair({1170, 2532}), "1170/2532");
    EXPECT_EQ(formatIntPair({-1, 0}), "-1/0");
    EXPECT_EQ(formatSizeQuery({4032, 3024}), "w=4032&h=3024");
}
