#pragma once

#include "astro/AziAltJd.h"

// Position of the sun and the coordinate transformations it shares with the
// moon, after Meeus, Astronomical Algorithms (2nd ed.): truncated VSOP87 for
// the Earth, nutation and obliquity, ecliptic -> equatorial -> horizontal,
// parallax and refraction. Angles in degrees, right ascension, hour angle and
// sidereal time in hours; "TT" Julian days are Terrestrial Time.

/// An azimuth/altitude or right ascension/declination pair.
struct AngularPosition {
    double first = 0;
    double second = 0;
};

double reduceDegrees(double degrees) noexcept;

double earthLongitude(double julianDayTT) noexcept;
double earthLatitude(double julianDayTT) noexcept;
double earthRadiusVector(double julianDayTT) noexcept;
double sunMeanAnomaly(double julianDayTT) noexcept;

/// Nutation in longitude and obliquity, arc seconds.
double nutationInLongitude(double julianDayTT) noexcept;
double nutationInObliquity(double julianDayTT) noexcept;
double meanObliquity(double julianDayTT) noexcept;
double trueObliquity(double julianDayTT) noexcept;

double fk5LongitudeCorrection(double longitude, double latitude, double julianDayTT) noexcept;
double fk5LatitudeCorrection(double longitude, double julianDayTT) noexcept;
/// Daily variation of the sun's longitude, arc seconds.
double solarLongitudeVariation(double julianDayTT) noexcept;
double solarApparentLongitude(bool precise, double julianDayTT) noexcept;
double solarApparentLatitude(double julianDayTT) noexcept;

double dmsToDegrees(bool positive, double degrees, double minutes, double seconds) noexcept;

/// -> right ascension (hours, [0, 24)), declination.
AngularPosition eclipticToEquatorial(double lambda, double beta, double epsilon) noexcept;
/// -> azimuth measured from the south ([0, 360)), altitude.
AngularPosition equatorialToHorizontal(double hourAngle, double declination,
                                       double latitude) noexcept;

double rhoSinPhi(double latitude, double heightMetres) noexcept;
double rhoCosPhi(double latitude, double heightMetres) noexcept;

/// Geocentric to topocentric right ascension (hours) and declination;
/// `longitudeWest` is positive to the west.
AngularPosition equatorialToTopocentric(double alpha, double delta, double distanceAU,
                                        double longitudeWest, double latitude, double height,
                                        double julianDayTT) noexcept;

/// Refraction (degrees) to add to a true altitude. Altitudes below the
/// horizon are clamped so that the formula stays finite.
double refractionFromTrueAltitude(double altitude, double pressureHPa,
                                  double temperatureC) noexcept;

/// Geocentric apparent right ascension (hours) and declination at a UTC day.
AngularPosition sunEquatorialPosition(bool precise, double julianDayUTC) noexcept;

/// Azimuth from north [0, 360) and altitude of the sun for an observer
/// (east-positive longitude, height in metres) at a UTC day.
AngularPosition sunHorizontalPosition(double latitude, double longitude, int height,
                                      bool refraction, bool precise, double julianDayUTC) noexcept;
AziAltJd sunHorizontalRadians(double latitude, double longitude, int height, bool refraction,
                              bool precise, double julianDayUTC) noexcept;

/// Azimuth measured from the south turned into one measured from the north,
/// in [0, 360).
double azimuthFromNorth(double azimuthFromSouth) noexcept;

/// Parallactic angle (degrees) from hour angle (hours), latitude and
/// declination (degrees).
double parallacticAngle(double hourAngle, double latitude, double declination) noexcept;
