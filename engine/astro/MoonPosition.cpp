/*
 * Computes the moon's position and phase from periodic series. A UTC day is converted to TT, the
 * series give ecliptic longitude and latitude, and these are turned into geocentric right
 * ascension and declination. For an observer the position is then shifted for parallax using the
 * moon's distance, and turned into azimuth and altitude. The phase combines the geocentric moon
 * and sun, and uses the observer's place only to refer the bright limb to the zenith. Angles are
 * in degrees and right ascension in hours, except where radians are named.
 */
#include "astro/MoonPosition.h"

#include <cmath>

#include "astro/JulianDate.h"
#include "astro/SeriesTables.h"

namespace {

constexpr double kDeg = M_PI / 180;
// Brings the moon's distance from kilometres to the AU that equatorialToTopocentric expects.
constexpr double kKilometresPerAU = 149597870.691;

double sinDeg(double degrees) noexcept {
    return std::sin(degrees * kDeg);
}
double cosDeg(double degrees) noexcept {
    return std::cos(degrees * kDeg);
}

// Inputs shared by the three series at one instant: all are angles in degrees except `e`, which is
// a plain factor near 1.
struct Arguments {
    double lPrime, d, m, mPrime, f, e, a1, a2, a3;
};

Arguments arguments(double julianDayTT) noexcept {
    // Julian centuries from J2000.0 (day 2451545). One century on, t = 1, lPrime sums to about
    // 481486.196, which reduces to 166.196 degrees.
    const double t = (julianDayTT - 2451545) / 36525;
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    Arguments a;
    a.lPrime = reduceDegrees(218.3164477 + 481267.88123421 * t - 0.0015786 * t2 + t3 / 538841 -
                             t4 / 65194000);
    a.d = reduceDegrees(297.8501921 + 445267.1114034 * t - 0.0018819 * t2 + t3 / 545868 -
                        t4 / 113065000);
    a.m = sunMeanAnomaly(julianDayTT);
    a.mPrime = reduceDegrees(134.9633964 + 477198.8675055 * t + 0.0087414 * t2 + t3 / 69699 -
                             t4 / 14712000);
    a.f = reduceDegrees(93.2720950 + 483202.0175233 * t - 0.0036539 * t2 - t3 / 3526000 +
                        t4 / 863310000);
    a.e = 1 - 0.002516 * t - 0.0000074 * t2;
    a.a1 = reduceDegrees(119.75 + 131.849 * t);
    a.a2 = reduceDegrees(53.09 + 479264.290 * t);
    a.a3 = reduceDegrees(313.45 + 481266.484 * t);
    return a;
}

/// The factor E for terms that depend on the sun's mean anomaly.
double eccentricityFactor(int m, double e) noexcept {
    // The sign of the multiplier only turns the angle, so the factor depends on its size: -2 and 2
    // both give e * e, and 0 gives 1.
    const int order = m < 0 ? -m : m;
    return order == 1 ? e : order == 2 ? e * e : 1.0;
}

}  // namespace

// Adds the periodic terms to the mean longitude. The nutation term makes the result refer to the
// true equinox of date, which is why moonGeocentric pairs it with the true obliquity.
double moonLongitude(double julianDayTT) noexcept {
    const Arguments a = arguments(julianDayTT);
    double sum = 0;
    for (const MoonLongitudeTerm& term : kMoonLongitudeTerms) {
        const double argument = a.d * term.d + a.m * term.m + a.mPrime * term.mPrime + a.f * term.f;
        sum += term.longitude * eccentricityFactor(term.m, a.e) * sinDeg(argument);
    }
    // These terms are not in the table but share its unit of a millionth of a degree, so they must
    // be added before the division: 3958 stands for 0.003958 degrees.
    sum += 3958 * sinDeg(a.a1) + 1962 * sinDeg(a.lPrime - a.f) + 318 * sinDeg(a.a2);
    // Three units meet here: degrees, millionths of a degree, and arc seconds for nutation.
    return reduceDegrees(a.lPrime + sum / 1e6 + nutationInLongitude(julianDayTT) / 3600);
}

// Has no mean value to add and is not reduced to a full turn, so latitudes south of the ecliptic
// stay negative. Nutation in longitude does not change it.
double moonLatitude(double julianDayTT) noexcept {
    const Arguments a = arguments(julianDayTT);
    double sum = 0;
    for (const MoonLatitudeTerm& term : kMoonLatitudeTerms) {
        const double argument = a.d * term.d + a.m * term.m + a.mPrime * term.mPrime + a.f * term.f;
        sum += term.latitude * eccentricityFactor(term.m, a.e) * sinDeg(argument);
    }
    sum += -2235 * sinDeg(a.lPrime) + 382 * sinDeg(a.a3) + 175 * sinDeg(a.a1 - a.f) +
           175 * sinDeg(a.a1 + a.f) + 127 * sinDeg(a.lPrime - a.mPrime) -
           115 * sinDeg(a.lPrime + a.mPrime);
    return sum / 1e6;
}

// Runs over the longitude table again, but with the distance column and cosines in place of sines.
double moonDistance(double julianDayTT) noexcept {
    const Arguments a = arguments(julianDayTT);
    double sum = 0;
    for (const MoonLongitudeTerm& term : kMoonLongitudeTerms) {
        const double argument = a.d * term.d + a.m * term.m + a.mPrime * term.mPrime + a.f * term.f;
        sum += term.distance * eccentricityFactor(term.m, a.e) * cosDeg(argument);
    }
    // The sum is in thousandths of a kilometre, the mean distance in kilometres.
    return 385000.56 + sum / 1000;
}

namespace {

// Geocentric place, `alpha` in hours and `delta` in degrees, kept with its TT day so that the
// parallax step uses the same instant without a second conversion.
struct MoonEquatorial {
    double alpha;
    double delta;
    double julianDayTT;
};

MoonEquatorial moonGeocentric(double julianDayUTC) noexcept {
    const double tt = utcToTT(julianDayUTC);
    const AngularPosition eq =
        eclipticToEquatorial(moonLongitude(tt), moonLatitude(tt), trueObliquity(tt));
    return {eq.first, eq.second, tt};
}

AngularPosition moonTopocentric(const MoonEquatorial& moon, double latitude, double longitude,
                                int height) noexcept {
    const double distanceAU = moonDistance(moon.julianDayTT) / kKilometresPerAU;
    // Longitude is positive to the east here, but the callee counts it positive to the west, hence
    // the minus.
    return equatorialToTopocentric(moon.alpha, moon.delta, distanceAU, -longitude, latitude, height,
                                   moon.julianDayTT);
}

}  // namespace

AngularPosition moonEquatorialPosition(double julianDayUTC) noexcept {
    const MoonEquatorial moon = moonGeocentric(julianDayUTC);
    return {moon.alpha, moon.delta};
}

AngularPosition moonHorizontalPosition(double latitude, double longitude, int height,
                                       bool refraction, double julianDayUTC) noexcept {
    const MoonEquatorial moon = moonGeocentric(julianDayUTC);
    const AngularPosition topo = moonTopocentric(moon, latitude, longitude, height);
    // Local hour angle in hours: 30 degrees east adds 2 hours to the sidereal time. It takes the
    // UTC day because sidereal time follows the Earth's rotation, not TT. The result may leave 0
    // to 24, which the trigonometry that follows does not mind.
    const double hourAngle = apparentSiderealTime(julianDayUTC) + longitude / 15 - topo.first;
    AngularPosition horizontal = equatorialToHorizontal(hourAngle, topo.second, latitude);
    // Refraction is a function of the true altitude, so it is added last, for 1013 hPa and 10
    // degrees Celsius.
    if (refraction)
        horizontal.second += refractionFromTrueAltitude(horizontal.second, 1013, 10);
    return {azimuthFromNorth(horizontal.first), horizontal.second};
}

AziAltJd moonHorizontalRadians(double latitude, double longitude, int height, bool refraction,
                               double julianDayUTC) noexcept {
    const AngularPosition p =
        moonHorizontalPosition(latitude, longitude, height, refraction, julianDayUTC);
    // Only the two angles become radians; the day is handed back as the UTC value that came in.
    return {p.first * kDeg, p.second * kDeg, julianDayUTC};
}

// Spherical law of cosines with right ascensions in hours and declinations in degrees. Two bodies
// on the equator 6 hours apart give acos(0), 90 degrees.
double elongation(double moonAlpha, double moonDelta, double sunAlpha, double sunDelta) noexcept {
    return std::acos(sinDeg(sunDelta) * sinDeg(moonDelta) +
                     cosDeg(sunDelta) * cosDeg(moonDelta) * cosDeg((sunAlpha - moonAlpha) * 15)) /
           kDeg;
}

// Both distances must be in the same unit, as only their ratio matters. With elongation 0 the
// second argument is negative for a sun farther than the moon, giving 180 degrees, the new moon.
double phaseAngle(double elongation, double moonDistance, double sunDistance) noexcept {
    return reduceDegrees(std::atan2(sunDistance * sinDeg(elongation),
                                    moonDistance - sunDistance * cosDeg(elongation)) /
                         kDeg);
}

// Phase angle 0 gives 1 (full), 90 gives 0.5 and 180 gives 0 (new).
double illuminatedFraction(double phaseAngle) noexcept {
    return (1 + cosDeg(phaseAngle)) / 2;
}

// Position angle counted from north towards east: with both bodies on the equator and the sun at
// the greater right ascension, atan2 gets a positive value and 0, which gives 90.
double brightLimbAngle(double sunAlpha, double sunDelta, double moonAlpha,
                       double moonDelta) noexcept {
    const double difference = (sunAlpha - moonAlpha) * 15;
    return reduceDegrees(std::atan2(cosDeg(sunDelta) * sinDeg(difference),
                                    sinDeg(sunDelta) * cosDeg(moonDelta) -
                                        cosDeg(sunDelta) * sinDeg(moonDelta) * cosDeg(difference)) /
                         kDeg);
}

MoonPhase moonPhase(double latitude, double longitude, int height, bool precise,
                    double julianDayUTC) noexcept {
    const MoonEquatorial moon = moonGeocentric(julianDayUTC);
    const AngularPosition sun = sunEquatorialPosition(precise, julianDayUTC);
    const double psi = elongation(moon.alpha, moon.delta, sun.first, sun.second);
    const AngularPosition topo = moonTopocentric(moon, latitude, longitude, height);
    const double hourAngle = apparentSiderealTime(julianDayUTC) + longitude / 15 - topo.first;
    const double q = parallacticAngle(hourAngle, latitude, topo.second);
    MoonPhase phase;
    phase.brightLimb = brightLimbAngle(sun.first, sun.second, moon.alpha, moon.delta);
    // The phase angle uses fixed distances in kilometres, so it varies with the elongation alone.
    phase.phaseAngle = phaseAngle(psi, 368410, 149971520);
    phase.illuminated = illuminatedFraction(phase.phaseAngle);
    // Not reduced to a full turn: a limb at 20 with a parallactic angle of 50 gives -30.
    phase.brightLimbFromZenith = phase.brightLimb - q;
    return phase;
}
