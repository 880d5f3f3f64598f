/*
 * Converts between degrees, Web-Mercator tile numbers and the packed 64-bit hash, and walks the
 * tile pyramid up, down and sideways. Two inverse helpers carry the latitude projection: one gives
 * the row of a latitude, the other the latitude of a row edge. Position lookup and box cover share
 * the first, while tile bounds use the second. Tiles are immutable values here, so each step
 * builds a new one with its own hash. Only the box cover clamps to the world; single tiles may lie
 * outside it until they are wrapped.
 */
#include "data/MercatorTile.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

#include "core/Exceptions.h"
#include "core/WorldMeters.h"

namespace {

// Rounded slightly beyond the edge of the square world, so at this limit the row floors to -1 in
// the north or n in the south. The row clamps in appendTilesOfBox depend on that.
constexpr double kMaxMercatorLatitude = 85.051129;

// n is the number of rows, 2^zoom. At the equator the logarithm is 0, giving n / 2: row 1 at zoom
// 1. The result is not clamped.
int64_t tileRowOf(double latitude, double n) {
    const double phi = latitude * std::numbers::pi / 180.0;
    return static_cast<int64_t>(std::floor(
        n * (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0));
}

double latitudeOfRow(double y, double n) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 / std::numbers::pi;
}

// Plain division rounds towards zero and would move a tile just outside the world into it: -1 must
// give parent -1, not 0, and -3 gives -2.
int32_t floorHalf(int32_t v) noexcept {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// Appends without clearing, so that both halves of a split box can go into one list.
void appendTilesOfBox(std::vector<MercatorTile>& out, double west, double south, double east,
                      double north, int zoom) {
    const double n = std::ldexp(1.0, zoom);
    south = std::max(south, -kMaxMercatorLatitude);
    north = std::min(north, kMaxMercatorLatitude);
    const int64_t limit = static_cast<int64_t>(n);
    int64_t firstColumn =
        west <= -180.0 ? 0 : static_cast<int64_t>(std::floor((west + 180.0) / 360.0 * n));
    firstColumn = std::max<int64_t>(firstColumn, 0);
    // The end is exclusive, and a box edge lying on a tile border still takes the tile beyond it:
    // at zoom 1, east 0 gives floor(1) + 1 = 2, so column 1 is included.
    int64_t endColumn =
        east >= 180.0 ? limit : static_cast<int64_t>(std::floor((east + 180.0) / 360.0 * n)) + 1;
    endColumn = std::min(endColumn, limit);
    // Rows grow southwards, so the north edge gives the first row.
    const int64_t firstRow = std::max<int64_t>(tileRowOf(north, n), 0);
    const int64_t endRow = std::min<int64_t>(tileRowOf(south, n) + 1, limit);
    for (int64_t x = firstColumn; x < endColumn; ++x) {
        for (int64_t y = firstRow; y < endRow; ++y) {
            out.emplace_back(zoom, static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    }
}

}  // namespace

// Undoes hashOf only for zooms 0 to 27 with column and row inside the world; a negative column or
// row borrows from the field above it when packed.
MercatorTile MercatorTile::fromHash(int64_t hash) noexcept {
    const auto h = static_cast<uint64_t>(hash);
    const auto z = static_cast<int32_t>(h >> 56);
    const auto x = static_cast<int32_t>((h >> 28) & 0xFFFFFFF);
    const auto y = static_cast<int32_t>(h & 0xFFFFFFF);
    return MercatorTile(z, x, y);
}

MercatorTile MercatorTile::fromLatLng(const LatLng& position, int zoom) {
    return fromLatLng(position.latitude, position.longitude, zoom);
}

// Longitude 180 gives column 2^zoom, one past the last; wrapped() turns it into 0.
MercatorTile MercatorTile::fromLatLng(double latitude, double longitude, int zoom) {
    const double n = std::ldexp(1.0, zoom);
    const auto x = static_cast<int32_t>(std::floor((longitude + 180.0) / 360.0 * n));
    const auto y = static_cast<int32_t>(tileRowOf(latitude, n));
    return MercatorTile(zoom, x, y);
}

std::string MercatorTile::toString(const std::string& separator) const {
    return std::to_string(_z) + separator + std::to_string(_x) + separator + std::to_string(_y);
}

LatLngBounds MercatorTile::bounds() const {
    const double n = std::ldexp(1.0, _z);
    const double west = _x / n * 360.0 - 180.0;
    // Computed just as the eastern neighbour computes its west edge, so adjoining tiles share
    // identical borders.
    const double east = (_x + 1.0) / n * 360.0 - 180.0;
    const double north = latitudeOfRow(_y, n);
    const double south = latitudeOfRow(_y + 1.0, n);
    return LatLngBounds(west, south, east, north);
}

double MercatorTile::metersPerPixel(int tileSize) const {
    return kEarthCircumference / std::ldexp(1.0, _z) / tileSize;
}

MercatorTile MercatorTile::parent() const noexcept {
    return MercatorTile(_z - 1, floorHalf(_x), floorHalf(_y));
}

MercatorTile MercatorTile::parentAtZoom(int zoom) const {
    if (zoom > _z) {
        throw ArgumentException("zoom should be less than tile zoom level.");
    }
    MercatorTile tile = *this;
    while (tile._z > zoom) {
        tile = tile.parent();
    }
    return tile;
}

std::vector<MercatorTile> MercatorTile::children() const {
    return {MercatorTile(_z + 1, 2 * _x, 2 * _y), MercatorTile(_z + 1, 2 * _x + 1, 2 * _y),
            MercatorTile(_z + 1, 2 * _x, 2 * _y + 1), MercatorTile(_z + 1, 2 * _x + 1, 2 * _y + 1)};
}

std::vector<MercatorTile> MercatorTile::descendantsAtZoom(int zoom) const {
    if (zoom < _z) {
        throw ArgumentException("zoom should be greater than tile zoom level.");
    }
    std::deque<MercatorTile> queue{*this};
    // The queue is first in, first out, so when its front reaches the zoom all the others have
    // too. Replacing each tile by its children in order keeps the quadrants together; three levels
    // down gives 64 tiles.
    while (queue.front()._z < zoom) {
        const MercatorTile tile = queue.front();
        queue.pop_front();
        for (const MercatorTile& child : tile.children()) {
            queue.push_back(child);
        }
    }
    return {queue.begin(), queue.end()};
}

MercatorTile MercatorTile::neighbor(int direction) const noexcept {
    switch (direction) {
        case 0:
            return northNeighbor();
        case 1:
            return westNeighbor();
        case 2:
            return southNeighbor();
        case 3:
            return eastNeighbor();
        default:
            return *this;
    }
}

MercatorTile MercatorTile::wrapped() const noexcept {
    // Beyond zoom 31 a wrapped value may not fit 32 bits, and a negative zoom cannot be shifted
    // by.
    if (_z < 0 || _z > 31) {
        return *this;
    }
    const int64_t n = int64_t{1} << _z;
    // The remainder of a negative value is negative, hence the added n: at zoom 3, -1 becomes (-1
    // + 8) % 8 = 7. Rows wrap too, from the north edge to the south.
    const auto wrap = [n](int32_t v) { return static_cast<int32_t>(((v % n) + n) % n); };
    return MercatorTile(_z, wrap(_x), wrap(_y));
}

std::vector<MercatorTile> MercatorTile::tilesInBounds(const LatLngBounds& box, int zoom) {
    std::vector<MercatorTile> tiles;
    // A box from 170 to -170 becomes -180 to -170, then 170 to 180, so the columns at the west end
    // of the map come first.
    if (box.west > box.east) {
        appendTilesOfBox(tiles, -180.0, box.south, box.east, box.north, zoom);
        appendTilesOfBox(tiles, box.west, box.south, 180.0, box.north, zoom);
    } else {
        appendTilesOfBox(tiles, box.west, box.south, box.east, box.north, zoom);
    }
    return tiles;
}

LatLng nearestCorner(const LatLngBounds& bounds, const LatLng& position) {
    const double lat =
        std::abs(position.latitude - bounds.north) < std::abs(position.latitude - bounds.south)
            ? bounds.north
            : bounds.south;
    const double lng =
        std::abs(position.longitude - bounds.east) < std::abs(position.longitude - bounds.west)
            ? bounds.east
            : bounds.west;
    return LatLng(lat, lng);
}
