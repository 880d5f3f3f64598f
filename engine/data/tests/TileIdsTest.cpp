/*
 * Checks the conversion between zoom, column and row and a single 64-bit tile id, and the split of
 * that id into an archive tile and a local id. Ids count through the zooms in order, so zoom z
 * starts at (4^z - 1) / 3, and within a zoom they follow a Hilbert curve. Fixed values pin the
 * numbering, round trips cover the range up to zoom 31, and the npm pmtiles package serves as an
 * independent reference where it is installed.
 */
#include "data/TileIds.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

#include "TestSupport.h"
#include "testsupport/Skip.h"

namespace {

// A tile with the id expected for it, or, in the package comparison, the id computed here.
struct IdCase {
    uint8_t z;
    uint32_t x;
    uint32_t y;
    uint64_t id;
};

// The zoom-1 rows show the curve's order: 0/0, 0/1, 1/1, 1/0, each step going to an adjacent tile.
// Zoom 2 then starts at 1 + 4 = 5.
TEST(TileIds, KnownIds) {
    const IdCase cases[] = {
        {0, 0, 0, 0},
        {1, 0, 0, 1},
        {1, 0, 1, 2},
        {1, 1, 1, 3},
        {1, 1, 0, 4},
        {2, 0, 0, 5},
        {11, 1072, 718, 4961451},
        {6, 33, 22, 4844},
        {5, 16, 14, 1195},
    };
    for (const IdCase& c : cases) {
        EXPECT_EQ(tileIdFromZxy(c.z, c.x, c.y), c.id) << int(c.z) << "/" << c.x << "/" << c.y;
        EXPECT_EQ(zxyFromTileId(c.id), (TileZxy{c.z, c.x, c.y})) << c.id;
    }
}

TEST(TileIds, LimitsThrowOverflow) {
    EXPECT_THROW(
        {
            try {
                // Zoom 3 has columns 0 to 7, so 8 is the first one outside. The inner handler
                // checks the text and rethrows, so that EXPECT_THROW still sees the exception.
                tileIdFromZxy(3, 8, 0);
            } catch (const std::overflow_error& e) {
                EXPECT_STREQ(e.what(), "tile x/y outside zoom level bounds");
                throw;
            }
        },
        std::overflow_error);
    try {
        // Zooms 0 to 31 together use (4^32 - 1) / 3 = 0x5555555555555555 ids; the ids of zoom 32
        // would run past 64 bits. Counting from 0, that same number is the first id refused when
        // decoding.
        tileIdFromZxy(32, 0, 0);
        FAIL();
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "tile zoom exceeds 64-bit limit");
    }
    try {
        zxyFromTileId(0x5555555555555555ULL);
        FAIL();
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "tile zoom exceeds 64-bit limit");
    }
    // The last valid id is the last tile of zoom 31; it needs all 64 bits of
    // arithmetic and the Hilbert rotations to come back.
    const TileZxy last = zxyFromTileId(0x5555555555555554ULL);
    EXPECT_EQ(last.z, 31);
    EXPECT_EQ(tileIdFromZxy(last.z, last.x, last.y), 0x5555555555555554ULL);
    // The first id of zoom 31 is (4^31 - 1) / 3, the number of tiles in all zooms below it.
    EXPECT_EQ(tileIdFromZxy(31, 0, 0), 0x1555555555555555ULL);
}

TEST(TileIds, ArchiveAddressing) {
    const MercatorTile tile(11, 1072, 718);
    // Five levels up means dividing by 32: 1072 / 32 gives 33 and 718 / 32 gives 22.
    EXPECT_EQ(archiveTileOf(tile), MercatorTile(6, 33, 22));
    const uint64_t global = tileIdFromZxy(11, 1072, 718);
    // Within zoom 11 the tile is at 4961451 - 1398101 = 3563350, which is 3479 * 1024 + 854. The
    // 3479 is the position of 6/33/22 in its zoom, and 341 + 854 = 1195 is the local id, 341 being
    // the start of zoom 5.
    EXPECT_EQ(archiveLocalTileId(global), 1195u);
    EXPECT_EQ(globalTileIdOf(MercatorTile(6, 33, 22), 1195), global);

    // Zooms up to 5 live in the root archive under their own ids.
    EXPECT_EQ(archiveTileOf(MercatorTile(5, 31, 31)), MercatorTile(0, 0, 0));
    const uint64_t id5 = tileIdFromZxy(5, 31, 31);
    EXPECT_EQ(archiveLocalTileId(id5), id5);
    EXPECT_EQ(globalTileIdOf(MercatorTile(0, 0, 0), id5), id5);
    // A zoom-6 tile is the root (local id 0) of its own archive.
    EXPECT_EQ(archiveLocalTileId(tileIdFromZxy(6, 33, 22)), 0u);
}

TEST(TileIds, LocalAndGlobalIdsAreInverse) {
    for (uint8_t z = 0; z <= 20; ++z) {
        const uint32_t n = 1u << z;
        // At zoom 0 these all collapse to 0; the repeats do no harm.
        const uint32_t xs[] = {0, n / 3, n / 2, n - 1};
        const uint32_t ys[] = {0, n / 5, n - 1};
        for (uint32_t x : xs) {
            for (uint32_t y : ys) {
                const uint64_t id = tileIdFromZxy(z, x, y);
                const MercatorTile archive = archiveTileOf(
                    MercatorTile(z, static_cast<int32_t>(x), static_cast<int32_t>(y)));
                // A local id recurs in other archives, so the way back needs the archive tile as
                // well.
                EXPECT_EQ(globalTileIdOf(archive, archiveLocalTileId(id)), id);
                EXPECT_EQ(zxyFromTileId(id), (TileZxy{z, x, y}));
            }
        }
    }
}

// The encoder takes several levels per step: every tile of the low zooms
// (each zoom's ids one consecutive range, every id once) and scattered tiles
// of every zoom up to 31 (the remainder levels and the full 32-bit range)
// decode back to themselves.
TEST(TileIds, EncoderAndDecoderAgreeOnEveryZoom) {
    // The first id of the current zoom: 0, 1, 5, 21 and so on.
    uint64_t expected = 0;
    for (uint8_t z = 0; z <= 9; ++z) {
        const uint32_t n = 1u << z;
        std::vector<bool> seen(static_cast<std::size_t>(n) * n);
        for (uint32_t x = 0; x < n; ++x) {
            for (uint32_t y = 0; y < n; ++y) {
                const uint64_t id = tileIdFromZxy(z, x, y);
                // This check must precede the subtraction, which is unsigned and would wrap; the
                // next one keeps the index inside seen. With n * n distinct ids in a range of n *
                // n, there can be no gap.
                ASSERT_GE(id, expected) << int(z) << "/" << x << "/" << y;
                ASSERT_LT(id - expected, seen.size()) << int(z) << "/" << x << "/" << y;
                ASSERT_FALSE(seen[id - expected]) << int(z) << "/" << x << "/" << y;
                seen[id - expected] = true;
                ASSERT_EQ(zxyFromTileId(id), (TileZxy{z, x, y})) << id;
            }
        }
        expected += static_cast<uint64_t>(n) * n;
    }
    uint64_t seed = 1;
    for (uint8_t z = 10; z <= 31; ++z) {
        const uint64_t mask = (uint64_t{1} << z) - 1;
        for (int i = 0; i < 2000; ++i) {
            // A linear congruential step that wraps at 64 bits by design; the fixed seed gives the
            // same tiles on every run. The low bits of such a generator repeat quickly, so the
            // coordinates are taken from higher ones.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const auto x = static_cast<uint32_t>((seed >> 11) & mask);
            const auto y = static_cast<uint32_t>((seed >> 29) & mask);
            ASSERT_EQ(zxyFromTileId(tileIdFromZxy(z, x, y)), (TileZxy{z, x, y}))
                << int(z) << "/" << x << "/" << y;
        }
        const auto last = static_cast<uint32_t>(mask);
        EXPECT_EQ(zxyFromTileId(tileIdFromZxy(z, last, 0)), (TileZxy{z, last, 0}));
        EXPECT_EQ(zxyFromTileId(tileIdFromZxy(z, last, last)), (TileZxy{z, last, last}));
    }
}

// Ids against the npm pmtiles package, around every zoom boundary.
TEST(TileIds, AgreeWithPmtilesPackage) {
    const std::string tool = datatest::pmtilesTool();
    if (tool.empty()) {
        ORVANTA_SKIP() << "tools/npm/pmtiles/node_modules not installed";
    }
    nlohmann::json table = nlohmann::json::array();
    std::vector<IdCase> cases;
    // Ids up to zoom 26 stay below 2^53, the limit to which a JavaScript number holds every
    // integer exactly.
    for (uint8_t z = 0; z <= 26; ++z) {
        const uint32_t n = 1u << z;
        // At zoom 0, n - 2 wraps to a huge unsigned value, which the comparison turns into 0. Each
        // zoom adds 25 rows, some of them repeated at the low zooms.
        const uint32_t values[] = {0, 1 % n, n / 2, n - 2 < n ? n - 2 : 0, n - 1};
        for (uint32_t x : values) {
            for (uint32_t y : values) {
                table.push_back({z, x, y});
                cases.push_back({z, x, y, tileIdFromZxy(z, x, y)});
            }
        }
    }
    const std::string dir = datatest::scratchDir("tileids");
    const std::string file = dir + "/table.json";
    const std::string text = table.dump();
    datatest::writeFile(file, text.data(), text.size());
    const nlohmann::json answer =
        nlohmann::json::parse(datatest::run("node " + tool + "/check.cjs ids " + file));
    // Answers are matched to cases by position, so the counts must agree before indexing.
    ASSERT_EQ(answer.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const IdCase& c = cases[i];
        EXPECT_EQ(answer[i]["id"].get<std::string>(), std::to_string(c.id))
            << int(c.z) << "/" << c.x << "/" << c.y;
        // Decoding starts from the package's id, so both directions are compared with the
        // reference.
        const TileZxy back = zxyFromTileId(std::stoull(answer[i]["id"].get<std::string>()));
        EXPECT_EQ(back.z, answer[i]["zxy"][0].get<int>());
        EXPECT_EQ(back.x, answer[i]["zxy"][1].get<uint32_t>());
        EXPECT_EQ(back.y, answer[i]["zxy"][2].get<uint32_t>());
    }
}

}  // namespace
