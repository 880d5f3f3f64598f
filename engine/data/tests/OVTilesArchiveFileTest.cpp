// A whole archive kept on this computer (the world base map): every tile
// read back as written, nothing outside it, and damaged archives refused.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/ZstandardD.h"
#include "data/OVTilesArchiveFile.h"
#include "tilekit/ContentTree.h"

namespace {

TEST(OVTilesArchiveFile, ReadsBackEveryTileAndRefusesDamage) {
    const std::string dir = datatest::scratchDir("ovtiles-archive-file");
    tilekit::TileBlobs tiles;
    std::vector<std::pair<MercatorTile, std::string>> payloads;
    for (const MercatorTile& tile : {MercatorTile(0, 0, 0), MercatorTile(3, 4, 2), MercatorTile(5, 16, 11)}) {
        const std::string mvt = "tile " + tile.toString("/");
        payloads.emplace_back(tile, mvt);
        tiles[tile] = tilekit::makeOvtTile(tile, std::vector<uint8_t>(mvt.begin(), mvt.end()));
    }
    const auto archives = tilekit::writeArchives(TileInfo::Ovt, tiles, dir);
    ASSERT_EQ(archives.size(), 1u);
    const auto archive = OVTilesArchiveFile::open(archives[0]);
    ASSERT_NE(archive, nullptr);
    ZstandardD zstd;
    for (const auto& [tile, mvt] : payloads) {
        EXPECT_TRUE(archive->exists(tile)) << tile.toString("/");
        const auto bytes = archive->read(tile, zstd);
        ASSERT_NE(bytes, nullptr) << tile.toString("/");
        EXPECT_EQ(*bytes, mvt);
    }
    // Beside the listed tiles, and deeper than the archive's zooms.
    for (const MercatorTile& tile : {MercatorTile(3, 4, 3), MercatorTile(6, 33, 22), MercatorTile(1, 1, 1)}) {
        EXPECT_FALSE(archive->exists(tile)) << tile.toString("/");
        EXPECT_EQ(archive->read(tile, zstd), nullptr) << tile.toString("/");
    }
    // Cut short, or not an archive at all: refused, never read past the end.
    std::vector<uint8_t> bytes = datatest::readFile(archives[0]);
    for (std::size_t length : {std::size_t(0), std::size_t(100), std::size_t(200), bytes.size() - 10}) {
        EXPECT_EQ(OVTilesArchiveFile::fromBytes({bytes.begin(), bytes.begin() + long(length)}), nullptr)
            << length;
    }
    EXPECT_EQ(OVTilesArchiveFile::open(dir + "/missing.ovtiles"), nullptr);
}

}  // namespace
