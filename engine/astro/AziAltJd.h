#pragma once

/// A body's direction for an observer: azimuth (radians, from north,
/// clockwise), altitude (radians) and the Julian day (UTC) it belongs to.
struct AziAltJd {
    double azimuth = 0;
    double altitude = 0;
    double julianDay = 0;

    friend bool operator==(const AziAltJd&, const AziAltJd&) = default;
};
