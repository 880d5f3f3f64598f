#pragma once

#include <cstdint>
#include <span>

// Periodic-term tables of the sun and moon series (published tables of
// Meeus, Astronomical Algorithms: Appendix III for the Earth, 22.A for
// nutation, 47.A and 47.B for the moon). Internal to the astronomy code.

/// A VSOP87 term A * cos(B + C * tau).
struct VsopTerm {
    double a;
    double b;
    double c;
};

/// Earth series: L0..L5, B0..B1, R0..R4.
extern const std::span<const VsopTerm> kEarthL[6];
extern const std::span<const VsopTerm> kEarthB[2];
extern const std::span<const VsopTerm> kEarthR[5];

/// A nutation row: multipliers of D, M, M', F, Omega; sine coefficient and its
/// T term; cosine coefficient and its T term (units of 0.0001").
struct NutationTerm {
    std::int32_t d, m, mPrime, f, omega;
    std::int32_t sine;
    double sineT;
    std::int32_t cosine;
    double cosineT;
};
extern const std::span<const NutationTerm> kNutationTerms;

/// Moon: multipliers of D, M, M', F and the coefficient(s).
struct MoonLongitudeTerm {
    std::int32_t d, m, mPrime, f;
    double longitude;
    double distance;
};
struct MoonLatitudeTerm {
    std::int32_t d, m, mPrime, f;
    double latitude;
};
extern const std::span<const MoonLongitudeTerm> kMoonLongitudeTerms;
extern const std::span<const MoonLatitudeTerm> kMoonLatitudeTerms;
