/*
 * Checks how a tile kind and a tile position become paths, file names, bounds, versions and bytes
 * inside a blob. The cases are fixed expectations: a table covers the per-kind strings, and the
 * later tests feed in hand-written byte arrays and coordinates. Kinds without an entry must fail
 * in a defined way, so exception types and their exact texts are part of what is checked. Only the
 * path checks depend on shared state, the directories given to AppPaths.
 */
#include "data/TileInfo.h"

#include <gtest/gtest.h>

#include "core/AppPaths.h"
#include "core/Exceptions.h"

namespace {

// Passes only if f throws a LibraryException whose text equals the given one in full. FAIL returns
// from this void helper when nothing was thrown; an exception of another type is not caught here
// and ends the calling test as a failure.
template <typename F>
void expectLibraryError(F&& f, const std::string& text) {
    try {
        f();
        FAIL() << "expected " << text;
    } catch (const LibraryException& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(TileInfo, KindTables) {
    struct Row {
        TileInfo::Type kind;
        // A null legacyServer marks a kind for which no legacy path is compared.
        const char *name, *container, *server, *ending, *letter, *legacyServer;
    };
    const Row rows[] = {
        {TileInfo::Dem, "Dem", "dem.tiles", "/app/earth/xdem/v11/", ".xdem", "D",
         "/app/earth/xdem/v10/4/"},
        {TileInfo::Met, "Met", "met.tiles", "/app/earth/meta/v11/", ".met", "M",
         "/app/earth/meta/v10/"},
        {TileInfo::Amenity, "Amenity", "amenity.tiles", "/app/earth/amenity/v11/", ".met", "A",
         "/app/earth/amenity/v10/"},
        {TileInfo::Ovt, "Ovt", "ovt.tiles", "/app/earth/ovt/v1/", ".ovt", "O", nullptr},
    };
    // Must come before the path checks. The three directories differ, so a path built from the
    // wrong one would show; those expected below start with the first.
    AppPaths::set("/data/app", "/data/docs", "/data/cache");
    for (const Row& r : rows) {
        EXPECT_EQ(TileInfo::typeName(r.kind), r.name);
        EXPECT_EQ(TileInfo::containerPath(r.kind), std::string("/data/app/ovtiles/") + r.container);
        EXPECT_EQ(MercatorTileInfo::serverPath(r.kind), r.server);
        EXPECT_EQ(TileInfo::fileEnding(r.kind), r.ending);
        EXPECT_EQ(TileInfo::typeLetter(r.kind), r.letter);
        if (r.legacyServer) {
            EXPECT_EQ(LegacyTileInfo::serverPath(r.kind), r.legacyServer);
        }
    }
    EXPECT_EQ(TileInfo::typeName(TileInfo::Combined), "Combined");
    // An unknown kind yields an empty name, whereas the path lookups below throw for it.
    EXPECT_EQ(TileInfo::typeName(static_cast<TileInfo::Type>(9)), "");
    EXPECT_EQ(TileInfo::offlineAreasPath(), "/data/app/ovtiles/offlinedata.areas");
    EXPECT_EQ(TileInfo::fileSystemDirectory(), "/data/app/filesystem/");
    // Dem has an extra level 4 in its legacy directory, Amenity has none.
    EXPECT_EQ(LegacyTileInfo::directory(TileInfo::Dem), "/data/app/tiles/dem/4/");
    EXPECT_EQ(LegacyTileInfo::directory(TileInfo::Amenity), "/data/app/tiles/amenity/");

    expectLibraryError([] { TileInfo::containerPath(TileInfo::Combined); },
                       "TileInfo::Type has no path");
    // Casting -1 covers a value below the enum's range, which a check of the upper end alone would
    // let through.
    expectLibraryError([] { TileInfo::containerPath(static_cast<TileInfo::Type>(-1)); },
                       "TileInfo::Type has no path");
    expectLibraryError([] { MercatorTileInfo::serverPath(TileInfo::Combined); },
                       "TileInfo::Type has no path");
    expectLibraryError([] { LegacyTileInfo::directory(TileInfo::Ovt); },
                       "TileInfo::Type has no path");
    expectLibraryError([] { TileInfo::fileEnding(TileInfo::Combined); },
                       "TileInfo fileEnding unknown");
    // typeLetter reports the same text as fileEnding, so the message does not tell the two apart.
    expectLibraryError([] { TileInfo::typeLetter(TileInfo::Combined); },
                       "TileInfo fileEnding unknown");
}

TEST(TileInfo, Names) {
    // The second coordinate comes first, each padded to three digits.
    EXPECT_EQ(LegacyTileInfo::baseName(AreaTile{94, 134}), "134094");
    EXPECT_EQ(LegacyTileInfo(TileInfo::Dem, AreaTile{94, 134}).name(), "134094.xdem");
    // Coordinates wrap modulo 256: 300 becomes 044 and -1 becomes 255.
    EXPECT_EQ(LegacyTileInfo::baseName(AreaTile{-1, 300}), "044255");
    EXPECT_EQ(MercatorTileInfo::archiveName(MercatorTile(6, 5, 3)), "6_05_03.ovtiles");
    EXPECT_EQ(MercatorTileInfo::archiveName(MercatorTile(0, 0, 0)), "0_00_00.ovtiles");
    // Two digits are a minimum width for x and y: 5 becomes 05, but 100 keeps its three digits.
    EXPECT_EQ(MercatorTileInfo::archiveName(MercatorTile(6, 100, 9)), "6_100_09.ovtiles");
    const MercatorTileInfo info(TileInfo::Dem, MercatorTile(11, 1072, 718));
    EXPECT_EQ(info.name(), "11/1072/718.xdem");
    EXPECT_EQ(info.toString(), "Dem 11/1072/718");
    const RectD box = info.bounds();
    const LatLngBounds b = info.tile.bounds();
    // min is the north-west corner, so its first value, the latitude, is larger than that of max.
    EXPECT_EQ(box.min, (PointD{b.north, b.west}));
    EXPECT_EQ(box.max, (PointD{b.south, b.east}));
    const RectD legacy = LegacyTileInfo(TileInfo::Dem, AreaTile{94, 134}).bounds();
    // Column 94 of 256 across a width of 40075016 starts at about 14715045. The comparison is in
    // float, which tolerates rounding.
    EXPECT_FLOAT_EQ(static_cast<float>(legacy.min.first), 94.0f * 40075016.0f / 256.0f);
}

TEST(TileInfo, BlobVersions) {
    // One byte short of the four a version takes, so the result is 0, 0 even though the second
    // byte is 11.
    const uint8_t three[] = {0, 11, 0};
    EXPECT_EQ(TileInfo::fileVersion(three, 3), (TileVersion{0, 0}));
    EXPECT_FALSE(TileInfo::isVersionSupported(TileInfo::Dem, TileInfo::fileVersion(three, 3)));
    // Both halves are big-endian and signed 16-bit: 0x000B is 11 and 0xFFFF is -1. The negative
    // second half makes the version unsupported.
    const uint8_t negative[] = {0x00, 0x0B, 0xFF, 0xFF};
    EXPECT_EQ(TileInfo::fileVersion(negative, 4), (TileVersion{11, -1}));
    EXPECT_FALSE(TileInfo::isVersionSupported(TileInfo::Dem, TileInfo::fileVersion(negative, 4)));
    const uint8_t good[] = {0x00, 0x0B, 0x00, 0x00};
    EXPECT_TRUE(TileInfo::isVersionSupported(TileInfo::Dem, TileInfo::fileVersion(good, 4)));
    EXPECT_FALSE(TileInfo::isVersionSupported(TileInfo::Met, TileVersion{10, 5}));
    const uint8_t zero[] = {0, 0, 0, 0};
    // Version 0, 0 is accepted for Amenity but was refused for Dem above, so support depends on
    // the kind.
    EXPECT_TRUE(TileInfo::isVersionSupported(TileInfo::Amenity, TileInfo::fileVersion(zero, 4)));
    EXPECT_TRUE(TileInfo::isVersionSupported(TileInfo::Ovt, TileVersion{}));
}

TEST(TileInfo, WriteTileCoordinates) {
    std::vector<uint8_t> ovt(24, 0xAA);
    ASSERT_TRUE(
        writeTileCoordinates(TileInfo::Ovt, MercatorTile(14, 8600, 5800), ovt.data(), ovt.size()));
    // x, y and zoom as big-endian 16-bit values: 8600 is 0x2198, 5800 is 0x16A8 and 14 is 0x000E.
    const std::vector<uint8_t> expected = {0x21, 0x98, 0x16, 0xA8, 0x00, 0x0E};
    EXPECT_EQ(std::vector<uint8_t>(ovt.begin() + 6, ovt.begin() + 12), expected);
    // The bytes on either side of the six keep their 0xAA fill, so nothing is written outside the
    // field.
    EXPECT_EQ(ovt[5], 0xAA);
    EXPECT_EQ(ovt[12], 0xAA);

    std::vector<uint8_t> dem(16, 0);
    ASSERT_TRUE(
        writeTileCoordinates(TileInfo::Dem, MercatorTile(11, 1072, 718), dem.data(), dem.size()));
    // Dem holds the same six bytes from offset 10: the high byte of x, 4, comes first and the low
    // byte of zoom ends the field at 15.
    EXPECT_EQ(dem[10], 1072 >> 8);
    EXPECT_EQ(dem[15], 11);

    // A blob too short for its coordinates is left alone.
    std::vector<uint8_t> shortMet(17, 0x55);
    EXPECT_FALSE(writeTileCoordinates(TileInfo::Met, MercatorTile(8, 1, 2), shortMet.data(),
                                      shortMet.size()));
    EXPECT_EQ(shortMet, std::vector<uint8_t>(17, 0x55));
    try {
        // The buffer was large enough for Dem, so the exception comes from the kind. An
        // unsupported kind throws, while a short blob only returns false.
        writeTileCoordinates(TileInfo::Combined, MercatorTile(), dem.data(), dem.size());
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(std::string(e.what()), "filetype Combined not supported.");
    }
}

}  // namespace
