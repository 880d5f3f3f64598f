#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tilekit {

/// One point of interest of a metadata (met) tile.
struct MetPoint {
    uint32_t id = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    /// Raw position fields for layouts that do not derive them from the
    /// position: (u, v) for short positions, (e, s) for long ones.
    int64_t first = 0;
    int64_t second = 0;
    int16_t elevation = 0;
    int16_t calcElevation = 0;
    int16_t importance = -1;
    uint8_t type = 0;
    uint8_t extra = 0;
    std::string name;
    std::string secondName;
    /// Indices into MetTile::regionCodes.
    std::vector<uint16_t> regions;
};

/// Which fields each record carries and which sections exist.
struct MetFlags {
    bool compressed = true;
    bool skip4 = false;
    bool id = true;
    bool regions = false;
    bool skip1 = false;
    bool secondNames = false;
    bool importance = true;
    bool skip2 = false;
    bool shortPosition = true;
    bool skip8 = false;
    bool charset = false;
    bool tileFraction = true;
    bool longPosition = false;
    bool extraByte = false;
};

struct MetTile {
    int16_t fileVersion = 11;
    int16_t version = 0;
    int16_t z = 8;
    int16_t x = 0;
    int16_t y = 0;
    MetFlags flags;
    std::vector<MetPoint> points;
    /// Five-character codes such as "LI-10"; the reader keeps them without
    /// their third character.
    std::vector<std::string> regionCodes;
    std::string charset;
    /// With positionsFromLatLng set, short tile-fraction positions are
    /// computed from each point's latitude and longitude inside tile z/x/y;
    /// otherwise the raw first/second fields are written.
    bool positionsFromLatLng = true;
};

/// Encodes the tile: 100-byte header, then entries, names, second names,
/// extra bytes, regions (each one zstd frame when compressed) and the
/// character set (never compressed).
std::vector<uint8_t> encodeMet(const MetTile& tile);

}  // namespace tilekit
