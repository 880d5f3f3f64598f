/*
 * Computes the sun's apparent position and supplies the coordinate, nutation, parallax and
 * refraction steps that the moon code uses too. The Earth's heliocentric series is evaluated and
 * turned round to give the sun seen from the Earth, then corrected for the FK5 frame, nutation and
 * aberration. The result goes from ecliptic to equatorial coordinates, and for an observer on
 * through parallax to azimuth and altitude. The series take TT days, while the public sun
 * functions take UTC and convert once. Functions keep no state, so repeated calls evaluate the
 * series again.
 */
#include "astro/SunPosition.h"

#include <cmath>

#include "astro/JulianDate.h"
#include "astro/SeriesTables.h"

namespace {

constexpr double kDeg = M_PI / 180;

double sinDeg(double degrees) noexcept {
    return std::sin(degrees * kDeg);
}
double cosDeg(double degrees) noexcept {
    return std::cos(degrees * kDeg);
}
double tanDeg(double degrees) noexcept {
    return std::tan(degrees * kDeg);
}

// Time from J2000.0 in units of 36525 days, for the polynomials written in centuries.
double centuries(double julianDay) noexcept {
    return (julianDay - 2451545) / 36525;
}
// The Earth series and solarLongitudeVariation count in thousands of years, so this is a tenth of
// centuries(); mixing the two would scale every rate by ten.
double millennia(double julianDay) noexcept {
    return (julianDay - 2451545) / 365250;
}

// The phases are in radians, so this calls std::cos directly and not cosDeg.
double series(std::span<const VsopTerm> terms, double tau) noexcept {
    double sum = 0;
    for (const VsopTerm& term : terms)
        sum += term.a * std::cos(term.b + term.c * tau);
    return sum;
}

// Table k of the array is weighted by tau to the power k. The array length is deduced, so the same
// code serves the six longitude, two latitude and five radius tables.
template <std::size_t N>
double polynomialSeries(const std::span<const VsopTerm> (&powers)[N], double tau) noexcept {
    double sum = 0;
    // Starts at 1 because the first table is the part without a factor of tau.
    double power = 1;
    for (const auto& terms : powers) {
        sum += series(terms, tau) * power;
        power *= tau;
    }
    return sum;
}

// Hour counterpart of reduceDegrees: -1 becomes 23.
double reduceHours(double hours) noexcept {
    double h = std::fmod(hours, 24.0);
    if (h < 0)
        h += 24;
    return h;
}

}  // namespace

double reduceDegrees(double degrees) noexcept {
    // fmod keeps the sign of its input: 750 gives 30, but -30 stays -30 until a turn is added to
    // make 330.
    double d = std::fmod(degrees, 360.0);
    if (d < 0)
        d += 360;
    return d;
}

double earthLongitude(double julianDayTT) noexcept {
    // The table amplitudes are in units of 1e-8 radian.
    const double radians = polynomialSeries(kEarthL, millennia(julianDayTT)) / 1e8;
    return reduceDegrees(radians / kDeg);
}

// Latitude is a small signed angle, but the reduction puts it on a full circle, so it has to be
// folded back to -90 to 90. A sum of -0.0002 degrees becomes 359.9998 and returns to -0.0002.
double earthLatitude(double julianDayTT) noexcept {
    const double radians = polynomialSeries(kEarthB, millennia(julianDayTT)) / 1e8;
    const double value = reduceDegrees(radians / kDeg);
    if (value > 270)
        return value - 360;
    if (value > 90)
        return 180 - value;
    return value;
}

// In AU, the unit that the aberration and parallax steps rely on.
double earthRadiusVector(double julianDayTT) noexcept {
    return polynomialSeries(kEarthR, millennia(julianDayTT)) / 1e8;
}

// Also feeds the moon's series, so a change here moves the moon as well.
double sunMeanAnomaly(double julianDayTT) noexcept {
    const double t = centuries(julianDayTT);
    return reduceDegrees(357.5291092 + 35999.0502909 * t - 0.0001536 * t * t +
                         t * t * t / 24490000);
}

namespace {

struct NutationSums {
    double longitude = 0;  // arc seconds
    double obliquity = 0;
};

// Computes both nutation components in one pass, since they share the arguments. The two public
// wrappers each run the full sum and keep one half.
NutationSums nutation(double julianDayTT) noexcept {
    const double t = centuries(julianDayTT);
    const double t2 = t * t;
    const double t3 = t2 * t;
    // This set of polynomials belongs to the nutation table. It differs slightly from the ones
    // used elsewhere, for example 357.52772 here against 357.5291092 in sunMeanAnomaly, so the two
    // are not interchangeable.
    const double d = reduceDegrees(297.85036 + 445267.111480 * t - 0.0019142 * t2 + t3 / 189474);
    const double m = reduceDegrees(357.52772 + 35999.050340 * t - 0.0001603 * t2 - t3 / 300000);
    const double mPrime =
        reduceDegrees(134.96298 + 477198.867398 * t + 0.0086972 * t2 + t3 / 56250);
    const double f = reduceDegrees(93.27191 + 483202.017538 * t - 0.0036825 * t2 + t3 / 327270);
    const double omega = reduceDegrees(125.04452 - 1934.136261 * t + 0.0020708 * t2 + t3 / 450000);
    NutationSums sums;
    for (const NutationTerm& term : kNutationTerms) {
        const double argument =
            d * term.d + m * term.m + mPrime * term.mPrime + f * term.f + omega * term.omega;
        // Each coefficient drifts linearly with time, t being in centuries.
        sums.longitude += (term.sine + term.sineT * t) * sinDeg(argument);
        sums.obliquity += (term.cosine + term.cosineT * t) * cosDeg(argument);
    }
    // From units of 0.0001 arc second to arc seconds.
    sums.longitude *= 0.0001;
    sums.obliquity *= 0.0001;
    return sums;
}

}  // namespace

// In arc seconds: callers divide by 3600 before adding it to degrees.
double nutationInLongitude(double julianDayTT) noexcept {
    return nutation(julianDayTT).longitude;
}

double nutationInObliquity(double julianDayTT) noexcept {
    return nutation(julianDayTT).obliquity;
}

// The sign is a separate flag so that it also covers angles below one degree: false, 0, 0, 1800
// gives -0.5. The three parts are expected to be zero or positive.
double dmsToDegrees(bool positive, double degrees, double minutes, double seconds) noexcept {
    const double value = degrees + minutes / 60 + seconds / 3600;
    return positive ? value : -value;
}

double meanObliquity(double julianDayTT) noexcept {
    // Units of 10000 years. The last term goes with the tenth power of u, so the polynomial grows
    // quickly once u passes 1 in either direction.
    const double u = (julianDayTT - 2451545) / 3652500;
    const double coefficients[] = {-4680.93, -1.55, 1999.25, -51.38, -249.67,
                                   -39.05,   7.12,  27.87,   5.79,   2.45};
    // The value at J2000.0, about 23.43929 degrees. As this constant term is set here, the powers
    // in the loop start at u and not at 1.
    double epsilon = dmsToDegrees(true, 23, 26, 21.448);
    double power = u;
    for (double c : coefficients) {
        // The coefficients are signed arc seconds, so the sign goes into the flag and the size
        // into the seconds.
        epsilon += dmsToDegrees(c >= 0, 0, 0, std::fabs(c)) * power;
        power *= u;
    }
    return epsilon;
}

// Obliquity of date including nutation, to be used with longitudes that include nutation in
// longitude.
double trueObliquity(double julianDayTT) noexcept {
    return meanObliquity(julianDayTT) + nutationInObliquity(julianDayTT) / 3600;
}

double fk5LongitudeCorrection(double longitude, double latitude, double julianDayTT) noexcept {
    const double t = centuries(julianDayTT);
    // An auxiliary longitude for the correction only; it does not replace the caller's longitude.
    const double lambdaPrime = longitude - 1.397 * t - 0.00031 * t * t;
    const double arcsec =
        -0.09033 + 0.03916 * (cosDeg(lambdaPrime) + sinDeg(lambdaPrime)) * tanDeg(latitude);
    // Returned in degrees, ready to add. At latitude 0 the tangent term drops out and -0.09033 arc
    // seconds remain.
    return arcsec / 3600;
}

double fk5LatitudeCorrection(double longitude, double julianDayTT) noexcept {
    const double t = centuries(julianDayTT);
    const double lambdaPrime = longitude - 1.397 * t - 0.00031 * t * t;
    return 0.03916 * (cosDeg(lambdaPrime) - sinDeg(lambdaPrime)) / 3600;
}

// The sun's daily motion in longitude, in arc seconds per day. The leading 3548.193 is about
// 0.9856 degrees a day, and the sines add the yearly and shorter variations.
double solarLongitudeVariation(double julianDayTT) noexcept {
    const double tau = millennia(julianDayTT);
    const double tau2 = tau * tau;
    const double tau3 = tau2 * tau;
    return 3548.193 + 118.568 * sinDeg(87.5287 + 359993.7286 * tau) +
           2.476 * sinDeg(85.0561 + 719987.4571 * tau) +
           1.376 * sinDeg(27.8502 + 4452671.1152 * tau) +
           0.119 * sinDeg(73.1375 + 450368.8564 * tau) +
           0.114 * sinDeg(337.2264 + 329644.6718 * tau) +
           0.086 * sinDeg(222.5400 + 659289.3436 * tau) +
           0.078 * sinDeg(162.8136 + 9224659.7915 * tau) +
           0.054 * sinDeg(82.5823 + 1079981.1857 * tau) +
           0.052 * sinDeg(171.5189 + 225184.4282 * tau) +
           0.034 * sinDeg(30.3214 + 4092677.3866 * tau) +
           0.033 * sinDeg(119.8105 + 337181.4711 * tau) +
           0.023 * sinDeg(247.5418 + 299295.6151 * tau) +
           0.023 * sinDeg(325.1526 + 315559.5560 * tau) +
           0.021 * sinDeg(155.1241 + 675553.2846 * tau) +
           7.311 * tau * sinDeg(333.4515 + 359993.7286 * tau) +
           0.305 * tau * sinDeg(330.9814 + 719987.4571 * tau) +
           0.010 * tau * sinDeg(328.5170 + 1079981.1857 * tau) +
           0.309 * tau2 * sinDeg(241.4518 + 359993.7286 * tau) +
           0.021 * tau2 * sinDeg(205.0482 + 719987.4571 * tau) +
           0.004 * tau2 * sinDeg(297.8610 + 4452671.1152 * tau) +
           0.010 * tau3 * sinDeg(154.7066 + 359993.7286 * tau);
}

// The order matters: the FK5 correction works on the geometric longitude, so it comes before
// nutation and aberration. The final value is not reduced again and can lie slightly outside 0 to
// 360, which is harmless to the sines and cosines it is passed to.
double solarApparentLongitude(bool precise, double julianDayTT) noexcept {
    // The sun seen from the Earth lies opposite to the Earth seen from the sun, so the longitude
    // turns by 180 degrees and the latitude changes sign.
    double lambda = reduceDegrees(earthLongitude(julianDayTT) + 180);
    const double beta = -earthLatitude(julianDayTT);
    lambda += fk5LongitudeCorrection(lambda, beta, julianDayTT);
    lambda += nutationInLongitude(julianDayTT) / 3600;
    const double r = earthRadiusVector(julianDayTT);
    if (precise) {
        // Aberration as the sun's motion during the light time: days per AU times AU times arc
        // seconds per day. At r = 1 with the mean motion this is about 20.493 arc seconds, close
        // to the fixed 20.4898 of the simpler branch.
        lambda += -0.005775518 * r * solarLongitudeVariation(julianDayTT) / 3600;
    } else {
        lambda -= 20.4898 / r / 3600;
    }
    return lambda;
}

double solarApparentLatitude(double julianDayTT) noexcept {
    const double lambda = reduceDegrees(earthLongitude(julianDayTT) + 180);
    // The correction takes the geometric longitude, without nutation or aberration.
    return -earthLatitude(julianDayTT) + fk5LatitudeCorrection(lambda, julianDayTT);
}

// Takes degrees and returns right ascension in hours and declination in degrees. Latitudes of 90
// degrees are outside its range because of the tangent.
AngularPosition eclipticToEquatorial(double lambda, double beta, double epsilon) noexcept {
    // atan2 keeps the quadrant, which a plain arctangent would lose. Longitude 270 at latitude 0
    // gives -90 degrees, so -6 hours, which the step below turns into 18.
    double alpha = std::atan2(sinDeg(lambda) * cosDeg(epsilon) - tanDeg(beta) * sinDeg(epsilon),
                              cosDeg(lambda)) /
                   kDeg / 15;
    if (alpha < 0)
        alpha += 24;
    const double delta = std::asin(sinDeg(beta) * cosDeg(epsilon) +
                                   cosDeg(beta) * sinDeg(epsilon) * sinDeg(lambda)) /
                         kDeg;
    return {alpha, delta};
}

// Takes the hour angle in hours. The azimuth counts from south towards west, so callers pass it
// through azimuthFromNorth. On the meridian at latitude 50, declination 0 gives azimuth 0 and
// altitude 40.
AngularPosition equatorialToHorizontal(double hourAngle, double declination,
                                       double latitude) noexcept {
    const double h = hourAngle * 15;
    double azimuth = std::atan2(sinDeg(h), cosDeg(h) * sinDeg(latitude) -
                                               tanDeg(declination) * cosDeg(latitude)) /
                     kDeg;
    if (azimuth < 0)
        azimuth += 360;
    const double altitude = std::asin(sinDeg(latitude) * sinDeg(declination) +
                                      cosDeg(latitude) * cosDeg(declination) * cosDeg(h)) /
                            kDeg;
    return {azimuth, altitude};
}

// Together with rhoCosPhi, the observer's place relative to the centre of the flattened Earth, in
// equatorial radii. `u` corrects the latitude for the flattening, and the height in metres is
// divided by the radius in metres.
double rhoSinPhi(double latitude, double heightMetres) noexcept {
    const double u = std::atan(0.99664719 * tanDeg(latitude));
    return 0.99664719 * std::sin(u) + heightMetres / 6378140 * sinDeg(latitude);
}

// At the equator and height 0 this is 1 and rhoSinPhi is 0.
double rhoCosPhi(double latitude, double heightMetres) noexcept {
    const double u = std::atan(0.99664719 * tanDeg(latitude));
    return std::cos(u) + heightMetres / 6378140 * cosDeg(latitude);
}

// Shifts a geocentric place to what the observer sees. `alpha` is in hours, `delta` in degrees,
// the longitude positive to the west and the day in TT.
AngularPosition equatorialToTopocentric(double alpha, double delta, double distanceAU,
                                        double longitudeWest, double latitude, double height,
                                        double julianDayTT) noexcept {
    const double rhoSin = rhoSinPhi(latitude, height);
    const double rhoCos = rhoCosPhi(latitude, height);
    // Sidereal time follows the Earth's rotation, i.e. UT: taken at the TT
    // instant it would be off by Delta T (15' of hour angle today).
    const double theta = apparentSiderealTime(julianDayTT - deltaT(julianDayTT) / 86400);
    // Sine of the horizontal parallax. At 1 AU it amounts to about 8.8 arc seconds; at the moon's
    // mean distance of 0.00257 AU it is 0.0166, almost a full degree.
    const double sinPi = 4.263451510385646e-5 / distanceAU;
    const double h = (theta - longitudeWest / 15 - alpha) * 15;
    // Stays in radians, because the declination below needs its cosine through std::cos; only the
    // right ascension converts it to hours.
    const double deltaAlpha =
        std::atan2(-rhoCos * sinPi * sinDeg(h), cosDeg(delta) - rhoCos * sinPi * cosDeg(h));
    // The shift can cross 0h: 0.01 - 0.03 has to become 23.98.
    const double alphaPrime = reduceHours(alpha + deltaAlpha / kDeg / 15);
    const double deltaPrime = std::atan2((sinDeg(delta) - rhoSin * sinPi) * std::cos(deltaAlpha),
                                         cosDeg(delta) - rhoCos * sinPi * cosDeg(h)) /
                              kDeg;
    return {alphaPrime, deltaPrime};
}

double refractionFromTrueAltitude(double altitude, double pressureHPa,
                                  double temperatureC) noexcept {
    // Below this altitude the tangent's argument would approach zero and the
    // formula blow up; the clamp keeps refraction at its horizon-like maximum.
    constexpr double kLowest = -1.9006387000003735;
    const double h = altitude < kLowest ? kLowest : altitude;
    // In arc minutes. The small constant brings the result to practically zero at the zenith,
    // where the tangent term is about -0.0019.
    const double r = 1.02 / tanDeg(h + 10.3 / (h + 5.11)) + 0.0019279;
    // Scales to the given air and converts to degrees. At altitude 0 with 1013 hPa and 10 degrees
    // Celsius the result is about 0.48 degrees.
    return r * (pressureHPa / 1010) * (283 / (273 + temperatureC)) / 60;
}

double azimuthFromNorth(double azimuthFromSouth) noexcept {
    // The inner fmod can leave a negative value, so a turn is added and the result reduced again:
    // -200 gives -20, then 340, and 190 gives 10.
    return std::fmod(std::fmod(azimuthFromSouth + 180, 360.0) + 360, 360.0);
}

namespace {

// Keeps the TT day beside the position so that later steps use the same instant.
struct SunEquatorial {
    double alpha;
    double delta;
    double julianDayTT;
};

// `precise` only selects the aberration formula of the longitude; the latitude and obliquity are
// the same either way.
SunEquatorial sunApparentEquatorial(bool precise, double julianDayUTC) noexcept {
    const double tt = utcToTT(julianDayUTC);
    const double lambda = solarApparentLongitude(precise, tt);
    const double beta = solarApparentLatitude(tt);
    const AngularPosition eq = eclipticToEquatorial(lambda, beta, trueObliquity(tt));
    return {eq.first, eq.second, tt};
}

}  // namespace

AngularPosition sunEquatorialPosition(bool precise, double julianDayUTC) noexcept {
    const SunEquatorial sun = sunApparentEquatorial(precise, julianDayUTC);
    return {sun.alpha, sun.delta};
}

AngularPosition sunHorizontalPosition(double latitude, double longitude, int height,
                                      bool refraction, bool precise, double julianDayUTC) noexcept {
    const SunEquatorial sun = sunApparentEquatorial(precise, julianDayUTC);
    const double r = earthRadiusVector(sun.julianDayTT);
    // The Earth's radius vector is also the sun's distance in AU. Longitude comes in positive to
    // the east and is negated for the west-positive parameter.
    const AngularPosition topo = equatorialToTopocentric(sun.alpha, sun.delta, r, -longitude,
                                                         latitude, height, sun.julianDayTT);
    // Uses the right ascension already shifted for parallax, together with the sidereal time of
    // the UTC day, all in hours.
    const double hourAngle = apparentSiderealTime(julianDayUTC) + longitude / 15 - topo.first;
    AngularPosition horizontal = equatorialToHorizontal(hourAngle, topo.second, latitude);
    // Has to follow the conversion to horizontal coordinates, since refraction depends on the
    // altitude and acts on it alone.
    if (refraction)
        horizontal.second += refractionFromTrueAltitude(horizontal.second, 1013, 10);
    return {azimuthFromNorth(horizontal.first), horizontal.second};
}

AziAltJd sunHorizontalRadians(double latitude, double longitude, int height, bool refraction,
                              bool precise, double julianDayUTC) noexcept {
    const AngularPosition p =
        sunHorizontalPosition(latitude, longitude, height, refraction, precise, julianDayUTC);
    return {p.first * kDeg, p.second * kDeg, julianDayUTC};
}

// Angle at the body between the directions to the pole and to the zenith, in degrees. It is
// negative before the meridian passage and positive after it; on the meridian it is 0 for a body
// south of the zenith and 180 for one north of it.
double parallacticAngle(double hourAngle, double latitude, double declination) noexcept {
    const double h = hourAngle * 15;
    return std::atan2(sinDeg(h),
                      tanDeg(latitude) * cosDeg(declination) - sinDeg(declination) * cosDeg(h)) /
           kDeg;
}
