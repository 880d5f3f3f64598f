/*
 * Checks the plain value objects of the bridge: what a fresh one holds, that coordinates survive
 * as doubles, and how a map tile turns into a 64-bit hash and back. The tile tests build on one
 * another, since a tile made from zoom, column and row gives the hash, the hash gives the tile
 * again, and the box search hands out hashes that are decoded the same way. The expected bounds
 * come from an external projection program, so that test is skipped where the program is not
 * installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/BridgeValues.h"
#include "testsupport/Skip.h"

namespace {

// Shared by the hash and the bounds tests; the bounds cases leave `hash` at 0 and do not read it.
struct TileCase {
    std::int32_t z, x, y;
    std::int64_t hash;
};

}  // namespace

// Unset strings must be absent rather than empty. A fresh tile has hash 0, which is also the hash
// of tile 0/0/0, so the hash alone cannot tell the two apart.
TEST(ValueBridges, FreshObjectsHoldZeroAndNull) {
    const ViewPoint_Bridge viewpoint;
    EXPECT_FALSE(viewpoint.name().has_value());
    EXPECT_EQ(viewpoint.latitude(), 0.0);
    EXPECT_EQ(viewpoint.source(), 0u);
    EXPECT_EQ(viewpoint.horizaccuracy(), 0.0f);
    const DownloadTask_Bridge task;
    EXPECT_EQ(task.taskid(), 0);
    EXPECT_FALSE(task.urlpath().has_value());
    const MercatorTile_Bridge tile;
    EXPECT_EQ(tile.z(), 0);
    EXPECT_EQ(tile.hashvalue(), 0);
}

// Compared exactly on purpose: a float anywhere on the way would round -179.99999999999 to -180.
TEST(ValueBridges, CoordinatesKeepDoublePrecision) {
    ViewPoint_Bridge viewpoint;
    viewpoint.setLatitude(47.123456789012345);
    viewpoint.setLongitude(-179.99999999999);
    EXPECT_EQ(viewpoint.latitude(), 47.123456789012345);
    EXPECT_EQ(viewpoint.longitude(), -179.99999999999);
    const ViewPoint_Bridge copy = viewpoint;
    EXPECT_EQ(copy.longitude(), -179.99999999999);
}

// The hash holds the zoom from bit 56, the column from bit 28 and the row below that, so 8/134/91
// is (8 << 56) + (134 << 28) + 91. Zoom 27 still packs, while zoom 28 gives -1 although the tile
// keeps its numbers.
TEST(ValueBridges, TileHashes) {
    const TileCase cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, std::int64_t{1} << 56},
        {8, 134, 91, (std::int64_t{8} << 56) + (std::int64_t{134} << 28) + 91},
        {27, (1 << 27) - 1, 5, (std::int64_t{27} << 56) + (std::int64_t{(1 << 27) - 1} << 28) + 5},
        {28, 3, 4, -1},
    };
    for (const auto& c : cases) {
        const auto tile = MercatorTile_Bridge::initFromZXY(c.z, c.x, c.y);
        EXPECT_EQ(tile.hashvalue(), c.hash) << c.z;
        EXPECT_EQ(tile.z(), c.z);
        EXPECT_EQ(tile.x(), c.x);
        EXPECT_EQ(tile.y(), c.y);
        // A hash of -1 has lost the tile's numbers, so there is no way back to compare.
        if (c.hash >= 0) {
            const auto back = MercatorTile_Bridge::initFromHash(c.hash);
            EXPECT_EQ(back.z(), c.z);
            EXPECT_EQ(back.x(), c.x);
            EXPECT_EQ(back.y(), c.y);
            EXPECT_EQ(back.hashvalue(), c.hash);
        }
    }
    // All 64 bits set decode to the largest value of each field: 8 bits of zoom give 255, 28 bits
    // of column or row give 268435455.
    const auto all = MercatorTile_Bridge::initFromHash(-1);
    EXPECT_EQ(all.z(), 255);
    EXPECT_EQ(all.x(), 268435455);
    EXPECT_EQ(all.y(), 268435455);
    EXPECT_EQ(all.hashvalue(), -1);
}

// The bounds against gdaltransform: the tile's corners in Web-Mercator
// metres, turned into degrees by the reference projection code.
TEST(ValueBridges, BoundsMatchGdaltransform) {
    if (!bridgetest::hasProgram("gdaltransform"))
        ORVANTA_SKIP() << "gdaltransform (gdal-bin) is not installed";
    const TileCase tiles[] = {{1, 0, 0, 0}, {8, 134, 91, 0}, {12, 2148, 1436, 0}, {3, 7, 7, 0}};
    constexpr double kHalf = 20037508.342789244;
    for (const auto& t : tiles) {
        const auto tile = MercatorTile_Bridge::initFromZXY(t.z, t.x, t.y);
        const BridgeRect box = tile.bounds();
        // The world square is 2 * kHalf wide and halves with each zoom. Rows count from the north,
        // so y is subtracted: tile 1/0/0 runs from -kHalf to 0 eastwards and from kHalf down to 0.
        const double size = 2 * kHalf / std::pow(2.0, t.z);
        const double west = -kHalf + t.x * size, east = west + size;
        const double north = kHalf - t.y * size, south = north - size;
        std::ostringstream in;
        // The default six digits would write 20037508.34 as 2.00375e+07, about 8 metres off and
        // far outside the 1e-9 degree tolerance.
        in.precision(17);
        in << west << ' ' << south << '\n' << east << ' ' << north << '\n';
        const std::string out = bridgetest::run(
            {"gdaltransform", "-s_srs", "EPSG:3857", "-t_srs", "EPSG:4326", "-output_xy"},
            in.str());
        std::istringstream result(out);
        double lonW = 0, latS = 0, lonE = 0, latN = 0;
        ASSERT_TRUE(result >> lonW >> latS >> lonE >> latN) << out;
        // The box starts at its south-west corner, with width and height in degrees.
        EXPECT_NEAR(box.x, lonW, 1e-9) << t.z;
        EXPECT_NEAR(box.y, latS, 1e-9) << t.z;
        EXPECT_NEAR(box.width, lonE - lonW, 1e-9) << t.z;
        EXPECT_NEAR(box.height, latN - latS, 1e-9) << t.z;
    }
    const BridgeRect first = MercatorTile_Bridge::initFromZXY(1, 0, 0).bounds();
    EXPECT_EQ(first.x, -180.0);
    EXPECT_EQ(first.y, 0.0);
    EXPECT_NEAR(first.height, 85.0511287798, 1e-9);
}

TEST(ValueBridges, TilesOfABoxAcrossTheAntimeridian) {
    const auto hashes = MercatorTile_Bridge::_tiles(4, 170.0, -10.0, -170.0, 10.0);
    bool east = false, west = false;
    for (const auto hash : hashes) {
        const auto tile = MercatorTile_Bridge::initFromHash(hash);
        EXPECT_EQ(tile.z(), 4);
        const BridgeRect box = tile.bounds();
        east = east || box.x >= 0;
        west = west || box.x < 0;
    }
    EXPECT_TRUE(east);
    EXPECT_TRUE(west);
    // Latitudes beyond the projection's edge are clamped, not wrapped.
    const auto polar = MercatorTile_Bridge::_tiles(2, -10, 80, 10, 90);
    // Row 0 of zoom 2 reaches down to about 66.5 degrees north, so a box from 80 to 90 lies wholly
    // within it.
    for (const auto hash : polar)
        EXPECT_EQ(MercatorTile_Bridge::initFromHash(hash).y(), 0);
}
