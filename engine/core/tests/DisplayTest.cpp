/*
 * Checks how Display derives its ratio from width and height, when setDimensions reports a change,
 * and how the two text forms print. A repeated size counts as a change only after something has
 * requested a forced update.
 */
#include "core/Display.h"

#include <gtest/gtest.h>

TEST(DisplayTest, DefaultsAndRatio) {
    Display display;
    EXPECT_EQ(display.width, 1);
    EXPECT_EQ(display.height, 1);
    EXPECT_FLOAT_EQ(display.ratio, 1.0f);
    EXPECT_EQ(display.summary(), "display: 1/1, 1");
    EXPECT_TRUE(display.setDimensions(1170, 2532));
    EXPECT_FLOAT_EQ(display.ratio, 1170.0f / 2532.0f);
    Display hires(2340, 5064, 3.0f, 2.0f);
    EXPECT_FLOAT_EQ(hires.ratio, 2340.0f / 5064.0f);
    EXPECT_FALSE(hires.forceUpdate);
}

TEST(DisplayTest, SameSizeReportsAChangeOnlyWhenForced) {
    Display display;
    ASSERT_TRUE(display.setDimensions(800, 600));
    EXPECT_FALSE(display.setDimensions(800, 600));
    // A density change forces one update, which the next setDimensions call uses up, so the call
    // after it returns false again. invalidate() works the same way.
    display.setDensity(2.0f);
    EXPECT_TRUE(display.setDimensions(800, 600));
    EXPECT_FALSE(display.setDimensions(800, 600));
    display.invalidate();
    EXPECT_TRUE(display.setDimensions(800, 600));
    EXPECT_FALSE(display.setDimensions(800, 600));
    display.setInsets(47, 34, 0, 0);  // insets do not force an update
    EXPECT_FALSE(display.setDimensions(800, 600));
}

TEST(DisplayTest, DescribesItself) {
    // The third argument is the density and the fourth the scale; the summary ends with the
    // density.
    Display display(1170, 2532, 3.0f, 1.0f);
    display.setInsets(47.0f, 34.0f, 0.0f, 0.5f);
    EXPECT_EQ(display.toString(),
              "display\n"
              "dimensions:          1170/2532\n"
              "ratio:               0.462085\n"
              "scale:               1\n"
              "density:             3\n"
              "inset:               t:47, b:34, l:0, r:0.5\n");
    EXPECT_EQ(display.summary(), "display: 1170/2532, 3");
}
