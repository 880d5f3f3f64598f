#include "core/RectF.h"

#include <gtest/gtest.h>

TEST(RectFTest, EdgesAreInclusive) {
    const RectF r({0, 0}, {40, 10});
    EXPECT_TRUE(r.contains({5, 20}));
    EXPECT_TRUE(r.contains({-5, -20}));
    EXPECT_FALSE(r.contains({5.001f, 0}));
    EXPECT_FALSE(r.contains({0, -20.001f}));
}

TEST(RectFTest, WidthPairsWithHorizontalComponent) {
    const RectF r({0, 0}, {40, 10});
    EXPECT_TRUE(r.contains({4, 19}));   // 4 down, 19 right
    EXPECT_FALSE(r.contains({19, 4}));  // 19 down is outside the height
}

TEST(RectFTest, ContainsCornerOf) {
    const RectF base({0, 0}, {10, 10});
    struct Case {
        RectF other;
        bool expected;
    } cases[] = {
        {RectF({5, 5}, {4, 4}), true},       // bottom-right overlap
        {RectF({-5, -5}, {4, 4}), true},     // top-left overlap
        {RectF({0, 0}, {100, 100}), false},  // encloses base: no corner inside
        {RectF({0, 0}, {30, 2}), false},     // cross shape, wide and flat
        {RectF({0, 0}, {2, 30}), false},     // cross shape, narrow and tall
        {RectF({20, 20}, {4, 4}), false},    // apart
        {RectF({10, 10}, {10, 10}), true},   // corner touches exactly
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base.containsCornerOf(c.other), c.expected)
            << c.other.centre().first << "," << c.other.centre().second;
    }
    // Not symmetric.
    EXPECT_TRUE(RectF({0, 0}, {4, 4}).containsCornerOf(RectF({0, 0}, {4, 4})));
    EXPECT_TRUE(RectF({0, 0}, {100, 100}).containsCornerOf(base));
    EXPECT_FALSE(base.containsCornerOf(RectF({0, 0}, {100, 100})));
}
