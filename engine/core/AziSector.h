#pragma once

#include <cstdint>

/// Azimuths in the label and visibility code are integers: 0x4000 units per
/// turn, clockwise from north (east 4096, south 8192, west 12288), so angle
/// arithmetic wraps exactly and sector tests are integer comparisons.
inline constexpr int32_t kAziUnitsPerTurn = 0x4000;

/// v modulo one turn, in [0, 0x4000).
constexpr int32_t normalizeAziUnits(int32_t v) noexcept {
    int32_t r = v % kAziUnitsPerTurn;
    return r < 0 ? r + kAziUnitsPerTurn : r;
}

/// An azimuth interval in fixed units: from start clockwise through
/// start + width, both ends included. The start is always normalised; the
/// width is not (0x4000 is the full circle).
struct AziSector {
    int32_t start = 0;
    int32_t width = kAziUnitsPerTurn;

    /// The full circle.
    constexpr AziSector() noexcept = default;
    constexpr AziSector(int32_t s, int32_t w) noexcept : start(normalizeAziUnits(s)), width(w) {}

    /// From a centre and a width in radians (single precision, truncated).
    static AziSector fromCentreWidth(float centre, float width) noexcept;

    /// True when the sectors overlap.
    static bool intersects(const AziSector& a, const AziSector& b) noexcept;
    /// True when b lies inside a.
    static bool contains(const AziSector& a, const AziSector& b) noexcept;

    /// Widens or narrows the sector about its centre; the width stays within
    /// [2, 0x4000].
    void scale(float factor) noexcept;

    friend constexpr bool operator==(const AziSector&, const AziSector&) noexcept = default;
};
