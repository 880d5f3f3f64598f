/*
 * Converts between degrees, world metres and area tiles, and measures offsets and cell sizes on
 * that plane. The conversions chain without state: degrees become metres, and metres divided by
 * the tile size are floored to a row and column. They do not wrap, so longitude 190 gives column
 * 263, not 7.
 */
#include "core/WorldMeters.h"

#include <cmath>

namespace {

int32_t floorIndex(double value) noexcept {
    // Floor rather than truncation puts -0.5 in tile -1. The negated test below is also true for
    // NaN, which therefore yields INT32_MIN.
    const double f = std::floor(value);
    // Out-of-range or NaN input must not turn into undefined conversions.
    if (!(f >= static_cast<double>(INT32_MIN))) {
        return INT32_MIN;
    }
    if (f > static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(f);
}

}  // namespace

WorldMeters latLngToMeters(const LatLng& position) noexcept {
    return {(180.0 - position.latitude) * kEarthCircumference / 360.0,
            (position.longitude + 180.0) * kEarthCircumference / 360.0};
}

LatLng metersToLatLng(const WorldMeters& meters) noexcept {
    return {180.0 - meters.y * 360.0 / kEarthCircumference,
            meters.x * 360.0 / kEarthCircumference - 180.0};
}

AreaTile latLngToTile(const LatLng& position) noexcept {
    return metersToTile(latLngToMeters(position));
}

AreaTile metersToTile(const WorldMeters& meters) noexcept {
    return {floorIndex(meters.y / kAreaTileSize), floorIndex(meters.x / kAreaTileSize)};
}

std::pair<WorldMeters, WorldMeters> tileToBounds(const AreaTile& tile) noexcept {
    const auto edge = [](int64_t n) {
        return static_cast<double>(static_cast<float>(n) * 40075016.0f * (1.0f / 256.0f));
    };
    // Widened so that row + 1 cannot overflow at INT32_MAX.
    const int64_t row = tile.row;
    const int64_t column = tile.column;
    return {{edge(row), edge(column)}, {edge(row + 1), edge(column + 1)}};
}

WorldMeters projectedDelta(const WorldMeters& a, const WorldMeters& b) noexcept {
    // Longitudes 179 and -179 differ by 358 degrees, which becomes -2. The single correction
    // suffices while both X lie within one circumference.
    double dx = a.x - b.x;
    if (dx > kEarthCircumference / 2) {
        dx -= kEarthCircumference;
    } else if (dx < -kEarthCircumference / 2) {
        dx += kEarthCircumference;
    }
    return {a.y - b.y, dx};
}

float gridResolution(int n) noexcept {
    return static_cast<float>(std::ldexp(38.21851414258813, n));
}
