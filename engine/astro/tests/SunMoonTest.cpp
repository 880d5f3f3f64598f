#include <gtest/gtest.h>

#include <cmath>

#include "astro/JulianDate.h"
#include "astro/MoonPosition.h"
#include "astro/SunPosition.h"

namespace {

TEST(SunTest, NutationAndObliquityMeeus22a) {
    EXPECT_NEAR(nutationInLongitude(2446895.5), -3.788, 0.0005);
    EXPECT_NEAR(nutationInObliquity(2446895.5), 9.443, 0.0005);
    EXPECT_NEAR(trueObliquity(2446895.5), 23.44357, 0.000005);
    EXPECT_NEAR(meanObliquity(2446895.5), 23 + 26 / 60.0 + 27.407 / 3600, 0.0005 / 3600);
}

TEST(SunTest, EarthAndSunMeeus25b) {
    // 1992-10-13 0h TD.
    const double jd = 2448908.5;
    // L = -43.63484796 rad, B = -0.00000312 rad, R = 0.99760775 AU.
    EXPECT_NEAR(earthLongitude(jd), 19.907372, 1e-6);
    EXPECT_NEAR(earthLatitude(jd), -0.00000312 * 180 / M_PI, 1e-6);
    EXPECT_NEAR(earthRadiusVector(jd), 0.99760775, 1e-8);
    // Apparent longitude 199 deg 54' 21.818"; Meeus's latitude +0.72" comes
    // from the complete VSOP87, the truncated series gives about 0.1" less.
    EXPECT_NEAR(solarApparentLongitude(false, jd), 199 + 54 / 60.0 + 21.818 / 3600, 0.02 / 3600);
    EXPECT_NEAR(solarApparentLongitude(true, jd), 199 + 54 / 60.0 + 21.818 / 3600, 0.02 / 3600);
    EXPECT_NEAR(solarApparentLatitude(jd) * 3600, 0.72, 0.15);
    const AngularPosition eq = eclipticToEquatorial(solarApparentLongitude(false, jd),
                                                    solarApparentLatitude(jd), trueObliquity(jd));
    // 13h13m30.749s and -7 deg 47' 01.74" (complete VSOP87); the truncated
    // series agrees within a few tenths of an arc second.
    EXPECT_NEAR(eq.first, 13 + 13 / 60.0 + 30.749 / 3600, 0.02 / 3600);
    EXPECT_NEAR(eq.second, -(7 + 47 / 60.0 + 1.74 / 3600), 0.3 / 3600);
}

TEST(SunTest, EarthLatitudeStaysNearZeroWhenNegative) {
    // The raw latitude is a few hundredths of an arc second either side of
    // zero; a negative value must come back negative, never near 180.
    for (double jd = 2451545; jd < 2451545 + 400; jd += 7) {
        EXPECT_LT(std::fabs(earthLatitude(jd)), 0.001) << jd;
    }
}

TEST(SunTest, Refraction) {
    EXPECT_NEAR(refractionFromTrueAltitude(90, 1010, 10), 0, 1e-9);
    EXPECT_NEAR(refractionFromTrueAltitude(0, 1013, 10), 0.48450, 0.00001);
    const double floor = refractionFromTrueAltitude(-1.9006387, 1013, 10);
    EXPECT_NEAR(floor, 0.74637, 0.00001);
    EXPECT_DOUBLE_EQ(refractionFromTrueAltitude(-30, 1013, 10), floor);
    EXPECT_TRUE(std::isfinite(refractionFromTrueAltitude(-89, 1013, 10)));
}

TEST(SunTest, AzimuthWrapsFromSouthToNorth) {
    EXPECT_DOUBLE_EQ(azimuthFromNorth(190), 10);
    EXPECT_DOUBLE_EQ(azimuthFromNorth(170), 350);
    EXPECT_DOUBLE_EQ(azimuthFromNorth(0), 180);
    EXPECT_DOUBLE_EQ(azimuthFromNorth(180), 0);
    EXPECT_GE(azimuthFromNorth(359.9999999), 0);
    EXPECT_LT(azimuthFromNorth(179.99999999), 360);
}

TEST(SunTest, TransformationsMeeus13b) {
    // Venus at Washington, 1987-04-10 19:21:00 UT: A = 68.0337 (from south), h = 15.1249.
    const double hourAngle = 64.352133 / 15;
    const AngularPosition h =
        equatorialToHorizontal(hourAngle, -6.719892, 38 + 55 / 60.0 + 17 / 3600.0);
    EXPECT_NEAR(h.first, 68.0337, 0.0001);
    EXPECT_NEAR(h.second, 15.1249, 0.0001);
    // Meeus 11.a: Palomar.
    EXPECT_NEAR(rhoSinPhi(33.356111, 1706), 0.546861, 1e-6);
    EXPECT_NEAR(rhoCosPhi(33.356111, 1706), 0.836339, 1e-6);
}

TEST(MoonTest, PositionMeeus47a) {
    const double jd = 2448724.5;
    EXPECT_NEAR(moonLongitude(jd), 133.167264, 2e-6);
    EXPECT_NEAR(moonLatitude(jd), -3.229126, 1e-6);
    EXPECT_NEAR(moonDistance(jd), 368409.68, 0.01);
}

TEST(MoonTest, PhaseMeeus48a) {
    EXPECT_NEAR(phaseAngle(110.7929, 368410, 149971520), 69.0756, 0.0001);
    EXPECT_NEAR(illuminatedFraction(phaseAngle(110.7929, 368410, 149971520)), 0.67857, 0.00001);
    // Elongation and bright limb of the same example (1992-04-12 0h TD).
    const double psi = elongation(134.688470 / 15, 13.768368, 20.6579 / 15, 8.6964);
    EXPECT_NEAR(psi, 110.7929, 0.0001);
    EXPECT_NEAR(brightLimbAngle(20.6579 / 15, 8.6964, 134.688470 / 15, 13.768368), 285.0, 0.1);
    EXPECT_NEAR(illuminatedFraction(0), 1, 1e-12);
    EXPECT_NEAR(illuminatedFraction(180), 0, 1e-12);
}

TEST(MoonTest, ParallacticAngle) {
    // Hour angle 0 on the meridian south of the zenith: q = 0.
    EXPECT_NEAR(parallacticAngle(0, 46, 10), 0, 1e-12);
    EXPECT_GT(parallacticAngle(3, 46, 10), 0);
    EXPECT_LT(parallacticAngle(-3, 46, 10), 0);
}

}  // namespace
