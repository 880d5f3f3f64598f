#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/LatLng.h"

/// A Web-Mercator tile: zoom, column (0 at longitude -180, growing east) and
/// row (0 at the north edge, growing south), with the 64-bit hash that keys
/// the tile containers, the offline-area store and the engine's tile maps.
/// Tiles are never validated: neighbours outside the world are representable
/// and `wrapped` brings them back.
class MercatorTile {
public:
    constexpr MercatorTile() noexcept = default;
    constexpr MercatorTile(int32_t z, int32_t x, int32_t y) noexcept
        : _z(z), _x(x), _y(y), _hash(hashOf(z, x, y)) {}

    /// z << 56 | x << 28 | y in signed 64-bit arithmetic; -1 from zoom 28 up.
    static constexpr int64_t hashOf(int32_t z, int32_t x, int32_t y) noexcept {
        if (z > 27) {
            return -1;
        }
        const uint64_t h = (static_cast<uint64_t>(static_cast<int64_t>(z)) << 56) +
                           (static_cast<uint64_t>(static_cast<int64_t>(x)) << 28) +
                           static_cast<uint64_t>(static_cast<int64_t>(y));
        return static_cast<int64_t>(h);
    }

    static MercatorTile fromHash(int64_t hash) noexcept;
    static MercatorTile fromLatLng(const LatLng& position, int zoom);
    static MercatorTile fromLatLng(double latitude, double longitude, int zoom);

    constexpr int32_t z() const noexcept { return _z; }
    constexpr int32_t x() const noexcept { return _x; }
    constexpr int32_t y() const noexcept { return _y; }
    constexpr int64_t hash() const noexcept { return _hash; }

    /// "z<sep>x<sep>y", e.g. 11,1073,720.
    std::string toString(const std::string& separator) const;

    /// West, south, east, north in degrees.
    LatLngBounds bounds() const;
    /// Ground size of one pixel at the equator for tiles of that many pixels.
    double metersPerPixel(int tileSize) const;

    MercatorTile parent() const noexcept;
    /// Throws ArgumentException "zoom should be less than tile zoom level."
    /// when the zoom lies above the tile's.
    MercatorTile parentAtZoom(int zoom) const;
    /// NW, NE, SW, SE children.
    std::vector<MercatorTile> children() const;
    MercatorTile firstChild() const noexcept { return MercatorTile(_z + 1, 2 * _x, 2 * _y); }
    MercatorTile lastChild() const noexcept { return MercatorTile(_z + 1, 2 * _x + 1, 2 * _y + 1); }
    /// Descendants in recursive quadrant order. Throws ArgumentException
    /// "zoom should be greater than tile zoom level." below the tile's zoom.
    std::vector<MercatorTile> descendantsAtZoom(int zoom) const;

    MercatorTile westNeighbor() const noexcept { return MercatorTile(_z, _x - 1, _y); }
    MercatorTile eastNeighbor() const noexcept { return MercatorTile(_z, _x + 1, _y); }
    MercatorTile northNeighbor() const noexcept { return MercatorTile(_z, _x, _y - 1); }
    MercatorTile southNeighbor() const noexcept { return MercatorTile(_z, _x, _y + 1); }
    MercatorTile northWestNeighbor() const noexcept { return MercatorTile(_z, _x - 1, _y - 1); }
    MercatorTile southEastNeighbor() const noexcept { return MercatorTile(_z, _x + 1, _y + 1); }
    /// Direction 0 north, 1 west, 2 south, 3 east; any other code gives the
    /// tile itself.
    MercatorTile neighbor(int direction) const noexcept;
    /// Column and row reduced into 0..2^z-1.
    MercatorTile wrapped() const noexcept;

    /// Tiles of one zoom covering a box, column by column; a box whose west
    /// lies east of its east crosses the antimeridian and is split.
    static std::vector<MercatorTile> tilesInBounds(const LatLngBounds& box, int zoom);

    friend constexpr bool operator==(const MercatorTile& a, const MercatorTile& b) noexcept {
        return a._z == b._z && a._x == b._x && a._y == b._y;
    }
    /// Higher zoom first, then higher row, then higher column.
    friend constexpr bool operator>(const MercatorTile& a, const MercatorTile& b) noexcept {
        if (a._z != b._z) {
            return a._z > b._z;
        }
        if (a._y != b._y) {
            return a._y > b._y;
        }
        return a._x > b._x;
    }

private:
    int32_t _z = 0;
    int32_t _x = 0;
    int32_t _y = 0;
    int64_t _hash = 0;
};

/// Hash of tile sets and maps: the tile's own 64-bit hash value with its
/// bits mixed. The value keeps zoom, column and row in separate bit fields,
/// and open-addressing tables place an entry by a few of its bits: unmixed,
/// the tiles of a region share those bits and fill one probe chain, so that
/// a set of a million tiles took minutes to build.
struct MercatorTileHash {
    std::size_t operator()(const MercatorTile& tile) const noexcept {
        // The 64-bit finaliser of MurmurHash3: every input bit reaches every
        // output bit.
        auto h = static_cast<uint64_t>(tile.hash());
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

template <>
struct std::hash<MercatorTile> : MercatorTileHash {};

/// Corner of a box nearest to a position, chosen per axis; ties go to the
/// south and the west.
LatLng nearestCorner(const LatLngBounds& bounds, const LatLng& position);
