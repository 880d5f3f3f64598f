/*
 * Does sector arithmetic by measuring clockwise distances from a sector's start, so a sector that
 * crosses north needs no special case.
 */
#include "core/AziSector.h"

#include <cmath>

namespace {

/// Clockwise distance from s to t in units.
int32_t forward(int32_t s, int32_t t) noexcept {
    // From 16000 to 100 this gives 100 - 16000 + 16384 = 484.
    return s > t ? t - s + kAziUnitsPerTurn : t - s;
}

/// Truncation towards zero that stays defined for huge or NaN input.
int32_t truncateUnits(float value) noexcept {
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(std::fabs(value) < 2.0e9f)) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

int32_t sectorEnd(const AziSector& s) noexcept {
    return normalizeAziUnits(
        static_cast<int32_t>((static_cast<int64_t>(s.start) + s.width) % kAziUnitsPerTurn));
}

}  // namespace

AziSector AziSector::fromCentreWidth(float centre, float width) noexcept {
    constexpr float kUnitsPerRadian = 8192.0f / 3.1415927f;
    const float start = (centre - width / 2.0f) * kUnitsPerRadian;
    return AziSector(truncateUnits(start), truncateUnits(width * kUnitsPerRadian));
}

bool AziSector::intersects(const AziSector& a, const AziSector& b) noexcept {
    // The narrower sector cannot enclose the wider one, so any overlap puts one of its ends inside
    // the wider.
    const AziSector& narrow = a.width < b.width ? a : b;
    const AziSector& wide = a.width < b.width ? b : a;
    return forward(wide.start, narrow.start) <= wide.width ||
           forward(wide.start, sectorEnd(narrow)) <= wide.width;
}

bool AziSector::contains(const AziSector& a, const AziSector& b) noexcept {
    // Ends alone would mislead here: a full circle starting at 50 has both ends inside a sector
    // from 0 to 100.
    if (a.width < b.width) {
        return false;
    }
    if (forward(a.start, b.start) > a.width) {
        return false;
    }
    return forward(a.start, sectorEnd(b)) <= a.width;
}

void AziSector::scale(float factor) noexcept {
    const float scaled = std::fmax(static_cast<float>(width) * factor, 2.0f);
    const int32_t newWidth = scaled >= static_cast<float>(kAziUnitsPerTurn)
                                 ? kAziUnitsPerTurn
                                 : static_cast<int32_t>(scaled);
    // Needs the old width, so it runs before the assignment below: start 100, width 200, factor 2
    // gives start 0, width 400.
    start = normalizeAziUnits(start - (newWidth - width) / 2);
    width = newWidth;
}
