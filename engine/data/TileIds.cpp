#include "data/TileIds.h"

#include <array>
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

// The Hilbert walk below some level is the plain one with the coordinates
// swapped and/or complemented: that pair of flags is the walk's state. For
// one level (state, x bit, y bit) gives the quadrant's digit and the state
// for the levels below, exactly as the quadrant rotation above does.
struct HilbertStep {
    uint8_t digits = 0;
    uint8_t state = 0;  // bit 0: swapped, bit 1: complemented
};

constexpr HilbertStep hilbertLevel(unsigned state, unsigned xb, unsigned yb) {
    const unsigned swapped = state & 1u;
    const unsigned complemented = (state >> 1) & 1u;
    const unsigned rx = (swapped ? yb : xb) ^ complemented;
    const unsigned ry = (swapped ? xb : yb) ^ complemented;
    unsigned next = state;
    if (ry == 0) {
        if (rx == 1) {
            next ^= 2u;
        }
        next ^= 1u;
    }
    return HilbertStep{static_cast<uint8_t>((3 * rx) ^ ry), static_cast<uint8_t>(next)};
}

// Index: state << 2 | x bit << 1 | y bit.
constexpr std::array<HilbertStep, 16> kHilbertLevel = [] {
    std::array<HilbertStep, 16> table{};
    for (unsigned i = 0; i < 16; ++i) {
        table[i] = hilbertLevel(i >> 2, (i >> 1) & 1u, i & 1u);
    }
    return table;
}();

// Four levels at once; index: state << 8 | x nibble << 4 | y nibble (top
// level in the nibbles' high bits), digits of the top level highest.
constexpr std::array<HilbertStep, 1024> kHilbertFourLevels = [] {
    std::array<HilbertStep, 1024> table{};
    for (unsigned i = 0; i < 1024; ++i) {
        unsigned state = i >> 8;
        unsigned digits = 0;
        for (int bit = 3; bit >= 0; --bit) {
            const HilbertStep step = hilbertLevel(state, (i >> (4 + bit)) & 1u, (i >> bit) & 1u);
            digits = digits << 2 | step.digits;
            state = step.state;
        }
        table[i] = HilbertStep{static_cast<uint8_t>(digits), static_cast<uint8_t>(state)};
    }
    return table;
}();

}  // namespace

uint64_t tileIdFromZxy(uint8_t z, uint32_t x, uint32_t y) {
    if (z >= 32) {
        throw std::overflow_error("tile zoom exceeds 64-bit limit");
    }
    const uint64_t n = uint64_t{1} << z;
    if (x > n - 1 || y > n - 1) {
        throw std::overflow_error("tile x/y outside zoom level bounds");
    }
    // Planning a download numbers tens of thousands of tiles: the walk takes
    // four levels per table look-up instead of one branchy step per level.
    unsigned level = z;
    unsigned state = 0;
    uint64_t d = 0;
    for (; level % 4 != 0; --level) {
        const unsigned bits = ((x >> (level - 1)) & 1u) << 1 | ((y >> (level - 1)) & 1u);
        const HilbertStep step = kHilbertLevel[state << 2 | bits];
        d = d << 2 | step.digits;
        state = step.state;
    }
    for (; level > 0; level -= 4) {
        const unsigned bits = ((x >> (level - 4)) & 0xFu) << 4 | ((y >> (level - 4)) & 0xFu);
        const HilbertStep step = kHilbertFourLevels[state << 8 | bits];
        d = d << 8 | step.digits;
        state = step.state;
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
