#pragma once

#include <cstddef>

/// One row of the observed Delta T series: Julian day (UT) and TT - UT in seconds.
struct DeltaTRow {
    double julianDay;
    double deltaT;
};

/// One row of the TAI - UTC table: valid from `julianDay` on,
/// TAI - UTC = base + (MJD - mjdBase) * rate seconds.
struct LeapSecondRow {
    double julianDay;
    double base;
    double mjdBase;
    double rate;
};

// Both tables are generated at build time from data shipped by Debian packages
// (tools/astro_tables/generate_time_tables.py), sorted by Julian day.
extern const DeltaTRow kDeltaTTable[];
extern const std::size_t kDeltaTTableSize;
extern const LeapSecondRow kLeapSecondTable[];
extern const std::size_t kLeapSecondTableSize;
