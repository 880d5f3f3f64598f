#pragma once

#include "astro/AziAltJd.h"
#include "astro/SunPosition.h"

// Position and phase of the moon after Meeus, Astronomical Algorithms
// (chapters 47 and 48). Conventions as in SunPosition.h.

/// Apparent ecliptic longitude [0, 360), latitude, distance (km).
double moonLongitude(double julianDayTT) noexcept;
double moonLatitude(double julianDayTT) noexcept;
double moonDistance(double julianDayTT) noexcept;

/// Azimuth from north [0, 360) and altitude for an observer at a UTC day.
AngularPosition moonHorizontalPosition(double latitude, double longitude, int height,
                                       bool refraction, double julianDayUTC) noexcept;
AziAltJd moonHorizontalRadians(double latitude, double longitude, int height, bool refraction,
                               double julianDayUTC) noexcept;

/// Geocentric apparent right ascension (hours) and declination at a UTC day.
AngularPosition moonEquatorialPosition(double julianDayUTC) noexcept;

double elongation(double moonAlpha, double moonDelta, double sunAlpha, double sunDelta) noexcept;
double phaseAngle(double elongation, double moonDistance, double sunDistance) noexcept;
double illuminatedFraction(double phaseAngle) noexcept;
double brightLimbAngle(double sunAlpha, double sunDelta, double moonAlpha,
                       double moonDelta) noexcept;

/// The moon's phase for an observer: bright-limb position angle chi, phase
/// angle i, illuminated fraction k, and chi - q (the bright limb measured from
/// the observer's zenith).
struct MoonPhase {
    double brightLimb = 0;
    double phaseAngle = 0;
    double illuminated = 0;
    double brightLimbFromZenith = 0;
};

MoonPhase moonPhase(double latitude, double longitude, int height, bool precise,
                    double julianDayUTC) noexcept;
