/*
 * Pins down the arithmetic of tile addresses: packing into a 64-bit hash, moving between zooms and
 * neighbours, ordering, and conversion to and from degrees. Hashes and orders are compared
 * exactly, since stored keys and sorted containers depend on them. The edges of the world get
 * their own cases: negative columns, the antimeridian and the poles.
 */
#include "core/Exceptions.h"
#include "data/MercatorTile.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

namespace {

std::vector<MercatorTile> tiles(std::initializer_list<std::array<int, 3>> list) {
    // The triples are zoom, column, row.
    std::vector<MercatorTile> out;
    for (const auto& t : list) {
        out.emplace_back(t[0], t[1], t[2]);
    }
    return out;
}

TEST(MercatorTile, Hash) {
    // The hash is zoom * 2^56 + column * 2^28 + row, which leaves 28 bits each for column and row.
    // Zoom 27 is the last one packed; from 28 on the hash is -1.
    EXPECT_EQ(MercatorTile(27, 0, 0).hash(), int64_t{27} << 56);
    EXPECT_EQ(MercatorTile(28, 0, 0).hash(), -1);
    // With all bits set, each field decodes to its largest value. Zoom 255 is beyond 27, so
    // hashing the result gives -1 again.
    const MercatorTile back = MercatorTile::fromHash(-1);
    EXPECT_EQ(back.z(), 255);
    EXPECT_EQ(back.x(), 0xFFFFFFF);
    EXPECT_EQ(back.y(), 0xFFFFFFF);
    EXPECT_EQ(back.hash(), -1);

    const MercatorTile t(11, 1073, 720);
    EXPECT_EQ(t.toString(","), "11,1073,720");
    const MercatorTile again = MercatorTile::fromHash(t.hash());
    EXPECT_EQ(again, t);
    EXPECT_EQ(again.hash(), t.hash());
    EXPECT_EQ(MercatorTile(), MercatorTile(0, 0, 0));
    EXPECT_EQ(MercatorTile().hash(), 0);
    // Columns and rows outside the world (neighbours at its edge) keep their
    // sign in the hash.
    EXPECT_EQ(MercatorTile(8, -1, 5).hash(), (int64_t{8} << 56) - (int64_t{1} << 28) + 5);
    EXPECT_EQ(MercatorTile(8, 3, -1).hash(), (int64_t{8} << 56) + (int64_t{3} << 28) - 1);
}

TEST(MercatorTile, FamilyAndNeighbours) {
    EXPECT_EQ(MercatorTile(5, 7, 9).parent(), MercatorTile(4, 3, 4));
    // Halving rounds down, not towards zero: column 0 would put the parent of an outside tile
    // inside the world.
    EXPECT_EQ(MercatorTile(5, -1, 9).parent().x(), -1);
    EXPECT_EQ(MercatorTile(5, 7, 9).parentAtZoom(5), MercatorTile(5, 7, 9));
    // Five zooms up divides by 32: 1072 / 32 = 33.5 and 718 / 32 = 22.4, both rounded down.
    EXPECT_EQ(MercatorTile(11, 1072, 718).parentAtZoom(6), MercatorTile(6, 33, 22));
    // The engine's argument exception (a bare text once escaped every
    // handler at the component borders).
    try {
        MercatorTile(5, 7, 9).parentAtZoom(6);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "zoom should be less than tile zoom level.");
    }
    try {
        MercatorTile(5, 7, 9).descendantsAtZoom(4);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "zoom should be greater than tile zoom level.");
    }
    const MercatorTile t(3, 2, 5);
    EXPECT_EQ(t.descendantsAtZoom(4), t.children());
    // Children come row by row, the northern pair first.
    EXPECT_EQ(t.children(), tiles({{4, 4, 10}, {4, 5, 10}, {4, 4, 11}, {4, 5, 11}}));
    const auto grand = t.descendantsAtZoom(5);
    ASSERT_EQ(grand.size(), 16u);
    // Descendants follow branch by branch: four tiles below the first child, then those below the
    // second, which start at 10/20. Two zooms down makes 4 * 4 = 16.
    EXPECT_EQ(std::vector<MercatorTile>(grand.begin(), grand.begin() + 5),
              tiles({{5, 8, 20}, {5, 9, 20}, {5, 8, 21}, {5, 9, 21}, {5, 10, 20}}));
    EXPECT_EQ(t.descendantsAtZoom(3), std::vector<MercatorTile>{t});
    EXPECT_EQ(t.firstChild(), MercatorTile(4, 4, 10));
    EXPECT_EQ(t.lastChild(), MercatorTile(4, 5, 11));
    // The directions run counterclockwise from north: north, west, south, east.
    EXPECT_EQ(t.neighbor(0), MercatorTile(3, 2, 4));
    EXPECT_EQ(t.neighbor(1), MercatorTile(3, 1, 5));
    EXPECT_EQ(t.neighbor(2), MercatorTile(3, 2, 6));
    EXPECT_EQ(t.neighbor(3), MercatorTile(3, 3, 5));
    EXPECT_EQ(t.northWestNeighbor(), MercatorTile(3, 1, 4));
    EXPECT_EQ(t.southEastNeighbor(), MercatorTile(3, 3, 6));
    // Zoom 2 has four columns and rows, so column -1 becomes 3 and row 4 becomes 0.
    EXPECT_EQ(MercatorTile(2, -1, 4).wrapped(), MercatorTile(2, 3, 0));
}

TEST(MercatorTile, OrderingPutsZoomThenRowThenColumnFirst) {
    EXPECT_TRUE(MercatorTile(3, 0, 5) > MercatorTile(3, 9, 4));
    EXPECT_TRUE(MercatorTile(4, 0, 0) > MercatorTile(3, 0, 5));
    EXPECT_FALSE(MercatorTile(3, 9, 4) > MercatorTile(3, 0, 5));
    // With std::greater the map starts at the largest key, so the finest zoom comes first.
    std::map<MercatorTile, int, std::greater<MercatorTile>> ordered;
    ordered[MercatorTile(3, 9, 4)] = 1;
    ordered[MercatorTile(4, 0, 0)] = 2;
    ordered[MercatorTile(3, 0, 5)] = 3;
    EXPECT_EQ(ordered.begin()->second, 2);
    std::unordered_set<MercatorTile> set{MercatorTile(3, 1, 1), MercatorTile(3, 1, 1)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(MercatorTile, BoundsAndPositions) {
    const MercatorTile t(11, 1072, 718);
    const LatLngBounds b = t.bounds();
    // The western edge is 1072 / 2048 * 360 - 180 = 8.4375°, and the eastern edge is where the
    // next column begins.
    EXPECT_DOUBLE_EQ(b.west, 1072.0 / 2048 * 360 - 180);
    EXPECT_DOUBLE_EQ(b.east, 1073.0 / 2048 * 360 - 180);
    EXPECT_GT(b.north, b.south);
    // The tile of a point inside the bounds is the tile itself.
    EXPECT_EQ(MercatorTile::fromLatLng(LatLng((b.north + b.south) / 2, (b.west + b.east) / 2), 11),
              t);
    EXPECT_EQ(MercatorTile::fromLatLng(47.3508, 8.4908, 8), MercatorTile(8, 134, 89));
    // Web Mercator ends at this latitude, where the projected world is a square.
    EXPECT_NEAR(MercatorTile(0, 0, 0).bounds().north, 85.0511287798, 1e-9);
    // The tile lies in the northernmost row yet has the equator's scale, about 38.2 m: latitude
    // does not enter.
    EXPECT_DOUBLE_EQ(MercatorTile(11, 0, 0).metersPerPixel(512), 40075016.68557849 / 2048 / 512);

    const LatLng c = nearestCorner(LatLngBounds(0, 0, 10, 10), LatLng(5, 5));
    EXPECT_EQ(c, LatLng(0, 0));  // ties go south and west
    EXPECT_EQ(nearestCorner(LatLngBounds(0, 0, 10, 10), LatLng(9, 9)), LatLng(10, 10));
}

TEST(MercatorTile, TilesInBounds) {
    // The bounds are west, south, east, north, and a west greater than the east means that they
    // cross the antimeridian. Tiles are 90° wide at zoom 2, so 170° is in column 3 and -170° in
    // column 0. The result is sorted by column, not from west to east.
    EXPECT_EQ(MercatorTile::tilesInBounds(LatLngBounds(170, 1, -170, 10), 2),
              tiles({{2, 0, 1}, {2, 3, 1}}));
    // The equator is the border between rows 1 and 2, and a box that touches it takes both.
    EXPECT_EQ(MercatorTile::tilesInBounds(LatLngBounds(170, 0, -170, 10), 2),
              tiles({{2, 0, 1}, {2, 0, 2}, {2, 3, 1}, {2, 3, 2}}));
    // 180° and the poles are brought back into the last column and the outer rows, so no column 4
    // appears.
    const auto all = MercatorTile::tilesInBounds(LatLngBounds(-180, -90, 180, 90), 2);
    ASSERT_EQ(all.size(), 16u);
    EXPECT_EQ(all.front(), MercatorTile(2, 0, 0));
    EXPECT_EQ(all.back(), MercatorTile(2, 3, 3));
}

}  // namespace
