#include "data/TileIds.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr uint64_t kFirstInvalidId = 0x5555555555555555ULL;

constexpr uint64_t firstIdOfZoom(unsigned z) {
    return ((uint64_t{1} << (2 * z)) - 1) / 3;
}

// One quadrant rotation of the Hilbert walk.
void rotate(uint64_t s, uint64_t& x, uint64_t& y, uint64_t rx, uint64_t ry) {
    if (ry == 0) {
        if (rx == 1) {
            x = s - 1 - x;
            y = s - 1 - y;
        }
        std::swap(x, y);
    }
}

}  // namespace

uint64_t tileIdFromZxy(uint8_t z, uint32_t x, uint32_t y) {
    if (z >= 32) {
        throw std::overflow_error("tile zoom exceeds 64-bit limit");
    }
    const uint64_t n = uint64_t{1} << z;
    if (x > n - 1 || y > n - 1) {
        throw std::overflow_error("tile x/y outside zoom level bounds");
    }
    uint64_t tx = x;
    uint64_t ty = y;
    uint64_t d = 0;
    for (uint64_t s = n / 2; s > 0; s /= 2) {
        const uint64_t rx = (tx & s) ? 1 : 0;
        const uint64_t ry = (ty & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        rotate(s, tx, ty, rx, ry);
    }
    return firstIdOfZoom(z) + d;
}

TileZxy zxyFromTileId(uint64_t id) {
    if (id >= kFirstInvalidId) {
        throw std::overflow_error("tile zoom exceeds 64-bit limit");
    }
    unsigned z = 0;
    while (z < 31 && id >= firstIdOfZoom(z + 1)) {
        ++z;
    }
    uint64_t p = id - firstIdOfZoom(z);
    const uint64_t n = uint64_t{1} << z;
    uint64_t x = 0;
    uint64_t y = 0;
    for (uint64_t s = 1; s < n; s *= 2) {
        const uint64_t rx = 1 & (p / 2);
        const uint64_t ry = 1 & (p ^ rx);
        rotate(s, x, y, rx, ry);
        x += s * rx;
        y += s * ry;
        p /= 4;
    }
    return TileZxy{static_cast<uint8_t>(z), static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

MercatorTile archiveTileOf(const MercatorTile& tile) {
    if (tile.z() <= 5) {
        return MercatorTile(0, 0, 0);
    }
    const int shift = tile.z() - 6;
    return MercatorTile(6, tile.x() >> shift, tile.y() >> shift);
}

uint64_t archiveLocalTileId(uint64_t globalId) {
    const TileZxy t = zxyFromTileId(globalId);
    if (t.z <= 5) {
        return globalId;
    }
    const unsigned shift = t.z - 6u;
    const uint32_t mask = (uint32_t{1} << shift) - 1;
    return tileIdFromZxy(static_cast<uint8_t>(shift), t.x & mask, t.y & mask);
}

uint64_t globalTileIdOf(const MercatorTile& archiveTile, uint64_t localId) {
    const TileZxy local = zxyFromTileId(localId);
    const unsigned z = static_cast<unsigned>(archiveTile.z()) + local.z;
    if (z <= 5) {
        return tileIdFromZxy(local.z, local.x, local.y);
    }
    const unsigned shift = z - 6;
    const uint64_t x = local.x + (uint64_t{static_cast<uint32_t>(archiveTile.x())} << shift);
    const uint64_t y = local.y + (uint64_t{static_cast<uint32_t>(archiveTile.y())} << shift);
    if (z >= 32 || x > UINT32_MAX || y > UINT32_MAX) {
        throw std::overflow_error("tile zoom exceeds 64-bit limit");
    }
    return tileIdFromZxy(static_cast<uint8_t>(z), static_cast<uint32_t>(x),
                         static_cast<uint32_t>(y));
}
