// Hue colours: the three primaries at their sector borders, a blend inside a
// sector, and negative angles.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/Color.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Red, green and blue come from float trigonometry, so they are compared within 1e-5, while alpha
// has to match exactly.
void expectColorNear(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f);
    EXPECT_NEAR(actual.g, expected.g, 1e-5f);
    EXPECT_NEAR(actual.b, expected.b, 1e-5f);
    EXPECT_EQ(actual.a, expected.a);
}

TEST(ColorTest, DefaultIsOpaqueBlack) { EXPECT_EQ(Color(), Color(0, 0, 0, 1)); }

TEST(ColorTest, HueRunsThroughBlueRedAndGreen) {
    struct Case {
        float angle;
        Color expected;
    };
    // Halfway through a sector both neighbouring primaries stand at sin(pi/4) = cos(pi/4) =
    // sqrt(0.5), about 0.707, not at 0.5.
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {0.0f, {0, 0, 1, 1}},
        {kPi / 3.0f, {half, 0, half, 1}},
        {2.0f * kPi / 3.0f, {1, 0, 0, 1}},
        {kPi, {half, half, 0, 1}},
        {4.0f * kPi / 3.0f, {0, 1, 0, 1}},
        {5.0f * kPi / 3.0f, {0, half, half, 1}},
        {2.0f * kPi + 2.0f * kPi / 3.0f, {1, 0, 0, 1}},  // a second turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        expectColorNear(Color::fromHue(c.angle), c.expected);
    }
}

TEST(ColorTest, NegativeHueStaysInTheFirstSector) {
    const Color c = Color::fromHue(-0.1f);
    EXPECT_LT(c.r, 0.0f);
    // A sector is 2*pi/3 wide and follows a quarter sine wave: -0.1 * 3 / (2*pi) is about -0.048
    // sectors, and times pi/2 that is -0.075. Red therefore dips just below zero instead of
    // wrapping round.
    EXPECT_NEAR(c.r, std::sin(-0.1f * 3.0f / (2.0f * kPi) * kPi / 2.0f), 1e-6f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_GT(c.b, 0.99f);
}

}  // namespace
