/*
 * Checks how xdem elevation tiles are parsed and decoded, using tiles the tests make themselves
 * and one stored sample. A known grid goes through tilekit::encodeXDem, a reader decodes single
 * blocks of the result, and the samples are compared with the grid by index arithmetic. The calls
 * name a level first, then block column and block row: sample (r, c) of an n x n block (x, y) at
 * level L comes from grid row (y * n + r) << L and column (x * n + c) << L. Headers the encoder
 * would not write are put together byte by byte by rawHeader.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "base/BuildTree.h"
#include "core/Exceptions.h"
#include "core/ZstandardD.h"
#include "data/XDemTileHeader.h"
#include "data/XDemTileReader.h"
#include "testsupport/LogCapture.h"
#include "tilekit/XDemEncoder.h"
#include "tilekit/Zstd.h"

namespace {

// Lays out the 34 header bytes by hand, so that values which must be refused can be written too.
// Bytes not set stay zero. `levels` is just the count stored in the header: with a count above 0
// the caller has to append the level records and offsets itself, as makeTile does below.
std::vector<uint8_t> rawHeader(int fileVersion, int size, int a, int b, int c, int levels = 0) {
    std::vector<uint8_t> h(34, 0);
    // Fields are two bytes, high byte first: size 600 is 0x0258 and becomes 02 58. A negative
    // value keeps its low 16 bits, so -1 is written as FF FF.
    const auto put = [&](int at, int v) {
        h[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
        h[at + 1] = static_cast<uint8_t>(v & 0xFF);
    };
    put(0, fileVersion);
    // The minor version, which appears as the ".3" in the texts expected below.
    put(2, 3);
    put(4, size);
    put(10, a);
    put(12, b);
    put(14, c);
    put(32, levels);
    return h;
}

XDemTileHeader parse(const std::vector<uint8_t>& bytes) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return XDemTileHeader::read(in);
}

struct HeaderCase {
    int fileVersion, size, a, b, c;
    bool valid;
};

TEST(XDemTileHeader, Checks) {
    // Sizes 512, 514 and 8192 pass while 513 and 600 fail, and file version 9 is too old. The tile
    // numbers are judged against the third one: 300/200 is refused at 0 and accepted at 11. At 0
    // the bound is inclusive, as 256/256 passes and 257/0 does not.
    const HeaderCase cases[] = {
        {9, 512, 0, 0, 0, false},      {10, 512, 0, 0, 0, true},    {11, 512, 0, 0, 0, true},
        {10, 514, 300, 200, 11, true}, {10, 513, 0, 0, 0, false},   {10, 600, 0, 0, 0, false},
        {10, 8192, 0, 0, 0, true},     {10, 512, 257, 0, 0, false}, {10, 512, 256, 256, 0, true},
        {10, 512, 300, 200, 0, false}, {10, 512, -1, 0, 0, false},  {10, 512, 1000, 5000, 12, true},
    };
    for (const HeaderCase& c : cases) {
        const auto bytes = rawHeader(c.fileVersion, c.size, c.a, c.b, c.c);
        if (c.valid) {
            EXPECT_NO_THROW(parse(bytes)) << c.fileVersion << " " << c.size;
        } else {
            EXPECT_THROW(parse(bytes), InvalidFileFormatException)
                << c.fileVersion << " " << c.size;
        }
    }
}

TEST(XDemTileHeader, ErrorAndTexts) {
    try {
        parse(rawHeader(10, 600, 300, 200, 11));
        FAIL();
    } catch (const InvalidFileFormatException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Invalid format of 'Invalid header of xdem v:10.3, size:600, worldtile: "
                  "300/200/11' file. ");
    }
    XDemTileHeader::Resolution r;
    r.res = 0;
    r.tiles = 4;
    r.zerror = 5;
    r.clevel = 3;
    EXPECT_EQ(r.toString(), " -res 0: 4x4 tiles, zerror:5, clevel:3");
    XDemTileHeader h = parse(rawHeader(11, 1024, 1, 2, 3, 0));
    EXPECT_TRUE(h.resolutions.empty());
    EXPECT_EQ(h.toString(true), "v:11.3, size:1024, worldtile: 1/2/3");
    r.res = 1;
    // Level 1 of a 1024 tile has 512 samples per side; split into 4 blocks per side that leaves
    // 128 for each.
    EXPECT_EQ(h.subTileSize(r), 128);
}

// Tiles with 16 and more blocks per side have offset tables larger than a
// 1 KiB scratch area; they are read whole.
TEST(XDemTileHeader, LargeOffsetTables) {
    std::vector<int16_t> grid(1024 * 1024);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        // The remainder keeps values within 0..2999, inside int16_t, and neighbouring samples
        // differ, so a block read from the wrong place shows.
        grid[i] = static_cast<int16_t>((i * 7) % 3000);
    }
    tilekit::XDemOptions options;
    // Each pair is a level and its blocks per side: level 0 has 16 blocks of 64 samples per side,
    // level 1 has 512 samples in 32 blocks of 16.
    options.levels = {{0, 16}, {1, 32}};
    options.zstdLevel = 1;
    const auto bytes = tilekit::encodeXDem(grid, 1024, options);
    const XDemTileHeader h = parse(bytes);
    ASSERT_EQ(h.resolutions.size(), 2u);
    // A table holds one offset per block plus the end of the last block: 16 * 16 + 1 = 257 and 32
    // * 32 + 1 = 1025. The final entry of the last level is therefore the size of the whole tile.
    EXPECT_EQ(h.resolutions[0]->offsets.size(), 257u);
    EXPECT_EQ(h.resolutions[1]->offsets.size(), 1025u);
    EXPECT_EQ(h.resolutions[1]->offsets.back(), bytes.size());

    ZstandardD zstd;
    XDemTileReaderBuffer reader(bytes.data(), bytes.size());
    std::vector<int16_t> out(64 * 64);
    ASSERT_TRUE(reader.read(zstd, 0, 15, 15, out.data(), out.size(), true));
    EXPECT_EQ(out[0], grid[960 * 1024 + 960]);
    std::vector<int16_t> half(16 * 16);
    ASSERT_TRUE(reader.read(zstd, 1, 31, 0, half.data(), half.size(), true));
    // Block column 31 starts at level sample 31 * 16 = 496; the sample after it is 497, which is
    // column 994 of the full grid.
    EXPECT_EQ(half[1], grid[0 * 1024 + 2 * (31 * 16 + 1)]);
}

// A step down adds 3 and a step right takes away 1, so swapped rows and columns give another
// value. Even at size 2048 the values run from -1947 to 6241 and fit int16_t.
std::vector<int16_t> ramp(int size) {
    std::vector<int16_t> grid(static_cast<std::size_t>(size) * size);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            grid[static_cast<std::size_t>(r) * size + c] = static_cast<int16_t>(r * 3 - c + 100);
        }
    }
    return grid;
}

TEST(XDemTileReader, StoredLevelAndComposition) {
    const std::vector<int16_t> grid = ramp(2048);
    tilekit::XDemOptions options;
    // Level 0 is cut into 8 x 8 blocks of 256 samples per side; level 3 is 2048 / 8 = 256 samples
    // wide and fits one block. Levels 1 and 2 are left out on purpose for the composed read below.
    options.levels = {{0, 8}, {3, 1}};
    options.zstdLevel = 3;
    const auto bytes = tilekit::encodeXDem(grid, 2048, options);
    ZstandardD zstd;
    XDemTileReaderBuffer reader(bytes.data(), bytes.size());
    std::vector<int16_t> out(256 * 256, -1);

    // res 3 is stored: its single block is every eighth sample.
    ASSERT_TRUE(reader.read(zstd, 3, 0, 0, out.data(), out.size(), true));
    // Row 5, column 7 of level 3 is row 40, column 56 of the grid: 40 * 3 - 56 + 100 = 164.
    EXPECT_EQ(out[5 * 256 + 7], grid[(5 * 8) * 2048 + 7 * 8]);

    // res 1 is composed from level-0 blocks (2,4), (3,4), (2,5), (3,5).
    ASSERT_TRUE(reader.read(zstd, 1, 1, 2, out.data(), out.size(), true));
    // Each of the four source blocks fills a 128 x 128 quarter of the result, so indices 127 and
    // 128 lie on either side of the seams, and 0 and 255 on the outer edges.
    for (int r : {0, 1, 127, 128, 255}) {
        for (int c : {0, 5, 127, 128, 255}) {
            const int sourceRow = 2 * 256 * 2 + 2 * r;
            const int sourceColumn = 1 * 256 * 2 + 2 * c;
            EXPECT_EQ(out[static_cast<std::size_t>(r) * 256 + c],
                      grid[static_cast<std::size_t>(sourceRow) * 2048 + sourceColumn])
                << r << "," << c;
        }
    }
    // Level 0 has block columns 0..7, so 8 is the first one outside.
    EXPECT_THROW(reader.read(zstd, 0, 8, 0, out.data(), out.size(), true),
                 ArgumentOutOfRangeException);
}

// Readers of tiles of different block sizes share one scratch, as the
// container reader's tiles do; a file and the same bytes in memory decode
// alike.
TEST(XDemTileReader, SharedScratchAndFileAgree) {
    ZstandardD zstd;
    XDemScratch scratch;
    const std::vector<int16_t> small = ramp(514);
    const auto smallTile = tilekit::encodeXDem(small, 514, tilekit::XDemOptions{});
    const std::vector<int16_t> large = ramp(2048);
    tilekit::XDemOptions options;
    options.levels = {{0, 8}};
    options.zstdLevel = 1;
    const auto largeTile = tilekit::encodeXDem(large, 2048, options);
    std::vector<int16_t> out(514 * 514);
    // The second round decodes the small tile again after the scratch has served the large one, so
    // leftovers from other block sizes would show up in the full comparison.
    for (int round = 0; round < 2; ++round) {
        XDemTileReaderBuffer a(smallTile.data(), smallTile.size(), &scratch);
        ASSERT_TRUE(a.read(zstd, 0, 0, 0, out.data(), out.size(), true));
        EXPECT_EQ(out, small);
        XDemTileReaderBuffer b(largeTile.data(), largeTile.size(), &scratch);
        ASSERT_TRUE(b.read(zstd, 1, 3, 2, out.data(), out.size(), true));  // composed
        // Block 3/2 of level 1 starts at grid row 1024 and column 1536, where the ramp gives 3072
        // - 1536 + 100 = 1636.
        EXPECT_EQ(out[0], large[(2 * 256 * 2) * 2048 + 3 * 256 * 2]);
    }
    const std::string path = datatest::scratchDir("xdem-file") + "/134094.xdem";
    {
        // The inner scope closes the stream, which flushes it, before the reader opens the same
        // path.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(largeTile.data()),
                   static_cast<std::streamsize>(largeTile.size()));
    }
    XDemTileReaderFile fromFile(path, &scratch);
    XDemTileReaderBuffer fromMemory(largeTile.data(), largeTile.size());
    std::vector<int16_t> a(256 * 256);
    std::vector<int16_t> b(256 * 256);
    ASSERT_TRUE(fromFile.read(zstd, 0, 7, 5, a.data(), a.size(), true));
    ASSERT_TRUE(fromMemory.read(zstd, 0, 7, 5, b.data(), b.size(), true));
    EXPECT_EQ(a, b);
    // Agreement alone would also hold if both readers were wrong in the same way, so one sample is
    // tied to the grid.
    EXPECT_EQ(a[0], large[(5 * 256) * 2048 + 7 * 256]);
}

// A block whose raster has another size decodes but reports failure; one
// larger than the caller's grid is refused before anything is written.
TEST(XDemTileReader, WrongBlockSizes) {
    ZstandardD zstd;
    std::vector<int16_t> samples(256 * 256, 7);
    // Builds a 512 tile with level 1 alone, stored as one block. The reader expects 256 x 256
    // samples there, whatever raster size is actually packed.
    const auto makeTile = [&](int columns, int rows) {
        const auto lerc = tilekit::encodeLerc(samples.data(), columns, rows, 0.5);
        const auto frame = tilekit::zstdCompress(lerc.data(), lerc.size());
        std::vector<uint8_t> bytes = rawHeader(11, 512, 0, 0, 0, 1);
        // The block follows the 34-byte header, one 4-byte level record and two 4-byte offsets, so
        // it begins at byte 46. Offsets count from the start of the tile.
        const uint32_t begin = 34 + 4 + 8;
        const uint32_t end = begin + static_cast<uint32_t>(frame.size());
        bytes.insert(bytes.end(), {1, 1, 0, 0});
        for (uint32_t v : {begin, end}) {
            for (int i = 0; i < 4; ++i) {
                // Highest byte first: 46 is written as 00 00 00 2E.
                bytes.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
            }
        }
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        return bytes;
    };
    const auto small = makeTile(255, 256);
    XDemTileReaderBuffer reader(small.data(), small.size());
    std::vector<int16_t> out(256 * 256, 0);
    EXPECT_FALSE(reader.read(zstd, 1, 0, 0, out.data(), out.size(), true));

    std::vector<int16_t> tiny(100, 0);
    EXPECT_THROW(reader.read(zstd, 1, 0, 0, tiny.data(), tiny.size(), true),
                 InvalidFileFormatException);
}

// 256 samples as a 32x8 raster where a 16x16 block is due (level 4 of a 512
// tile in 2 x 2 blocks, block 1/0; the fuzz replay reads the same file):
// taken as it is, every row of the block would land out of place. The block
// is refused naming its level and block; its neighbours and the other level
// read.
TEST(XDemTileReader, ABlockOfTheRightCountInAnotherShapeIsRefused) {
    const auto bytes = datatest::readFile(buildtree::sourceDir() +
                                          "/engine/data/fuzz/regressions/elevation_tile/"
                                          "block-32x8-where-16x16-is-due.bin");
    ASSERT_FALSE(bytes.empty());
    ZstandardD zstd;
    XDemTileReaderBuffer reader(bytes.data(), bytes.size());
    // Room for all of level 3, which is 512 / 8 = 64 samples per side. The 16 x 16 blocks of level
    // 4 need just 256 of these.
    std::vector<int16_t> out(64 * 64);
    try {
        reader.read(zstd, 4, 1, 0, out.data(), out.size(), true);
        FAIL() << "the 32x8 block was taken";
    } catch (const InvalidFileFormatException& e) {
        EXPECT_NE(
            std::string(e.what()).find("xdem level 4 block 1/0: a 32x8 raster where 16x16 is due"),
            std::string::npos)
            << e.what();
    }
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}})
        EXPECT_TRUE(reader.read(zstd, 4, x, y, out.data(), out.size(), true)) << x << "/" << y;
    EXPECT_TRUE(reader.read(zstd, 3, 0, 0, out.data(), out.size(), true));
}

// The header itself is valid, so constructing the reader has to succeed; the exception is due from
// read, which finds no level to decode.
TEST(XDemTileReader, TileWithoutLevelsFailsCleanly) {
    const auto bytes = rawHeader(11, 514, 0, 0, 0, 0);
    ZstandardD zstd;
    XDemTileReaderBuffer reader(bytes.data(), bytes.size());
    std::vector<int16_t> out(514 * 514);
    EXPECT_THROW(reader.read(zstd, 0, 0, 0, out.data(), out.size(), true),
                 InvalidFileFormatException);
}

TEST(XDemTileReader, MissingFile) {
    try {
        // The constructor already reports the missing file; no read is needed.
        XDemTileReaderFile reader("/nonexistent/a.xdem");
        FAIL();
    } catch (const FileNotFoundException& e) {
        EXPECT_EQ(std::string(e.what()), "File '/nonexistent/a.xdem' not found.");
    }
}

// Every truncation and a few thousand garbled copies of a real tile end in
// an exception of the engine or a reported failure, never outside the bytes.
TEST(XDemTileReader, TruncatedAndGarbledTiles) {
    const LogCapture quiet;
    const std::vector<int16_t> grid = ramp(514);
    tilekit::XDemOptions options;
    options.levels = {{0, 1}, {1, 1}};
    options.zstdLevel = 1;
    const auto bytes = tilekit::encodeXDem(grid, 514, options);
    ZstandardD zstd;
    std::vector<int16_t> out(514 * 514);
    // True when both levels read; false on an exception of the engine or a
    // reported failure.
    const auto attempt = [&](const std::vector<uint8_t>& data) {
        // Both reads run even if the first reports failure. Exceptions outside these two families
        // are not caught here and fail the test.
        try {
            XDemTileReaderBuffer reader(data.data(), data.size());
            const bool first = reader.read(zstd, 0, 0, 0, out.data(), out.size(), true);
            const bool second = reader.read(zstd, 1, 0, 0, out.data(), out.size(), true);
            return first && second;
        } catch (const IOException&) {
        } catch (const ArgumentException&) {
        }
        return false;
    };
    // Without this check the loop below would also pass if the tile could never be read.
    ASSERT_TRUE(attempt(bytes));
    // A cut tile never reads as whole.
    for (std::size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : 97)) {
        EXPECT_FALSE(attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n))) << n;
    }
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    uint32_t seed = 99;
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> data = bytes;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Odd rounds damage the first 60 bytes, where the tile's structure is described; even
            // rounds hit any byte, mostly packed samples.
            const std::size_t at = round % 2 ? seed % 60 : seed % data.size();
            // The mask is 1..255 and never 0, so each step really changes its byte.
            data[at] ^= static_cast<uint8_t>(1 + (seed >> 24) % 255);
        }
        // The result is ignored: a damaged tile may still decode, to other heights. What counts is
        // that nothing but the expected exceptions comes out.
        attempt(data);
    }
}

}  // namespace
