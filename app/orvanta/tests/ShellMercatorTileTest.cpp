/*
 * Checks that a tile built from a hash describes and compares itself by zoom, x and y, and that a
 * box lists tiles of the asked zoom only.
 */
#include <gtest/gtest.h>

#include "ShellMercatorTile.h"

namespace {

TEST(ShellMercatorTile, DescribesAndComparesByZoomXY) {
    const auto hash = MercatorTile_Bridge::initFromZXY(12, 2145, 1434).hashvalue();
    const shell::MercatorTile tile(hash);
    EXPECT_EQ(tile.description(), "12/2145/1434");
    const shell::MercatorTile same(hash);
    EXPECT_TRUE(tile.isEqual(&same));
    const MercatorTile_Bridge bridgeTile = MercatorTile_Bridge::initFromHash(hash);
    EXPECT_FALSE(tile.isEqual(&bridgeTile));  // not a shell tile
    EXPECT_FALSE(tile.isEqual(nullptr));
    const shell::MercatorTile other(MercatorTile_Bridge::initFromZXY(12, 2145, 1435).hashvalue());
    EXPECT_FALSE(tile.isEqual(&other));
}

TEST(ShellMercatorTile, ListsTheTilesOfABox) {
    const auto tiles = shell::MercatorTile::tiles(8, 9.4, 47.0, 9.7, 47.3);
    ASSERT_FALSE(tiles.empty());
    for (const auto& tile : tiles)
        EXPECT_EQ(tile.z(), 8);
    // Cut to 32 bits, 2^40 would become 0, a valid zoom; the empty list shows it isn't taken for
    // that.
    EXPECT_TRUE(shell::MercatorTile::tiles(std::int64_t(1) << 40, 0, 0, 1, 1).empty());
}

}  // namespace
