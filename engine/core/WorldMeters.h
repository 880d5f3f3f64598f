#pragma once

#include <cstdint>
#include <utility>

#include "core/LatLng.h"

/// The engine's planar equirectangular metres: Y from the latitude, growing
/// southwards, X from the longitude, growing eastwards. Also used for
/// differences of such positions (offsets in world metres).
struct WorldMeters {
    double y = 0.0;
    double x = 0.0;

    constexpr WorldMeters() noexcept = default;
    constexpr WorldMeters(double yMeters, double xMeters) noexcept : y(yMeters), x(xMeters) {}
    friend constexpr bool operator==(const WorldMeters&, const WorldMeters&) noexcept = default;
};

/// Equatorial circumference of the WGS84 ellipsoid (2π · 6378137 m).
inline constexpr double kEarthCircumference = 40075016.68557849;
/// Side of an area tile: C / 256.
inline constexpr double kAreaTileSize = kEarthCircumference / 256.0;
/// Degrees per world metre (360 / C).
inline constexpr double kDegreesPerMeter = 360.0 / kEarthCircumference;

/// An area tile of the world-metre plane: (row, column) = (⌊Y/T⌋, ⌊X/T⌋).
struct AreaTile {
    int32_t row = 0;
    int32_t column = 0;

    friend constexpr bool operator==(const AreaTile&, const AreaTile&) noexcept = default;
};

/// Y = (180 - latitude)·C/360, X = (longitude + 180)·C/360.
WorldMeters latLngToMeters(const LatLng& position) noexcept;
LatLng metersToLatLng(const WorldMeters& meters) noexcept;

AreaTile latLngToTile(const LatLng& position) noexcept;
AreaTile metersToTile(const WorldMeters& meters) noexcept;
/// The tile's world-metre box as (minimum corner, maximum corner). Edges are
/// float products n · 40075016 / 256 (not exact multiples of the tile size),
/// which is what the stored legacy area files were cut with.
std::pair<WorldMeters, WorldMeters> tileToBounds(const AreaTile& tile) noexcept;

/// a - b with the east-west difference taken the short way round the globe.
WorldMeters projectedDelta(const WorldMeters& a, const WorldMeters& b) noexcept;

/// Ground size of a grid cell at level n: float(2^n · C / 2^20) metres.
float gridResolution(int n) noexcept;
