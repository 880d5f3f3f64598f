/*
 * Encodes small tiles of named points with tilekit::encodeMet and compares what
 * MetadataReaderBuffer and MetadataReaderFile return with the values put in. The path is the same
 * throughout: sampleTile or a hand-made MetTile becomes bytes, which may be patched or cut, and a
 * reader is built on them together with a ZstandardD. Covered are the record layout chosen by
 * flags and file version, the conversion of stored positions, and the answers for indices without
 * a record. The last test feeds in damaged bytes and accepts a normal read or one of two exception
 * types.
 */
#include "data/MetadataReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "core/Exceptions.h"
#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "testsupport/LogCapture.h"
#include "tilekit/MetEncoder.h"

namespace {

using tilekit::MetPoint;
using tilekit::MetTile;

// The second point starts as a copy of the first, so both share position, elevations, importance
// and type. Its region list {1, 7} holds one valid index and one past the three codes. The
// literals in ReadsEveryField repeat these values and have to change with them.
MetTile sampleTile() {
    MetTile t;
    t.z = 8;
    t.x = 134;
    t.y = 89;
    t.flags.regions = true;
    t.flags.secondNames = true;
    t.flags.extraByte = true;
    t.flags.charset = true;
    t.regionCodes = {"AB-CD", "AB-EF", "GH-IJ"};
    t.charset = "abcäöü";
    MetPoint a;
    a.id = 4711;
    a.latitude = 47.05;
    a.longitude = 9.59;
    a.elevation = 2599;
    a.calcElevation = 2590;
    a.importance = 12;
    a.type = 1;
    a.extra = 9;
    a.name = "Vorder Grauspitz";
    a.secondName = "Grauspitz";
    a.regions = {0, 2};
    MetPoint b = a;
    b.id = 5;
    b.name = "Falknis";
    b.secondName = "";
    b.regions = {1, 7};
    b.extra = 3;
    t.points = {a, b};
    return t;
}

MetadataReaderBuffer readTile(const std::vector<uint8_t>& bytes, ZstandardD& zstd) {
    return MetadataReaderBuffer(bytes.data(), bytes.size(), zstd, false);
}

TEST(MetadataReader, ReadsEveryField) {
    ZstandardD zstd;
    for (bool compressed : {true, false}) {
        MetTile t = sampleTile();
        t.flags.compressed = compressed;
        const auto bytes = tilekit::encodeMet(t);
        const MetadataReaderBuffer r = readTile(bytes, zstd);
        ASSERT_EQ(r.count(), 2);
        EXPECT_EQ(r.name(0), "Vorder Grauspitz");
        EXPECT_EQ(r.name(1), "Falknis");
        // Index 2 is one past the two records: the name lookup answers with a question mark,
        // whereas entry() below returns an empty optional.
        EXPECT_EQ(r.name(2), "?");
        EXPECT_EQ(r.secondName(0), "Grauspitz");
        // Regions {0, 2} pick AB-CD and GH-IJ; the codes are joined without hyphens or a
        // separator.
        EXPECT_EQ(r.regions(0), "ABCDGHIJ");
        EXPECT_EQ(r.regions(1), "ABEF");  // index 7 is beyond the code table
        EXPECT_EQ(r.joinedCodes(), "AB,GH");
        EXPECT_TRUE(r.hasCharset());
        EXPECT_EQ(r.charset(), "abcäöü");
        const MetadataEntry e = *r.entry(0);
        EXPECT_EQ(e.id, 4711);
        EXPECT_EQ(e.elevation, 2599);
        EXPECT_EQ(e.calcElevation, 2590);
        EXPECT_EQ(e.importance, 12);
        EXPECT_EQ(e.type, 1);
        EXPECT_EQ(e.extra, 9);
        EXPECT_EQ(r.entry(1)->extra, 3);
        // The position comes back within the 16-bit fraction of a zoom-8 tile.
        const LatLng back = metersToLatLng(e.position);
        // In longitude the tile spans 360 / 256 = 1.40625 degrees, split into 65536 steps of about
        // 2.1e-5 degrees, so the tolerance is slightly under one step.
        EXPECT_NEAR(back.latitude, 47.05, 2e-5);
        EXPECT_NEAR(back.longitude, 9.59, 2e-5);
        EXPECT_FALSE(r.entry(2).has_value());
        EXPECT_FALSE(r.entry(-1).has_value());
    }
}

TEST(MetadataReader, VersionsAndFlags) {
    ZstandardD zstd;
    MetTile t = sampleTile();
    t.fileVersion = 3;
    {
        const LogCapture log;
        try {
            readTile(tilekit::encodeMet(t), zstd);
            FAIL();
        } catch (const IOException& e) {
            EXPECT_EQ(std::string(e.what()), "Metadata: Version 3 is not longer supported.");
        }
        EXPECT_TRUE(log.contains("[E] Metadata: Version 3 is not longer supported."));
    }
    t.fileVersion = 4;
    EXPECT_NO_THROW(readTile(tilekit::encodeMet(t), zstd));

    // Only short position, tile fraction and importance: 11-byte records.
    MetTile plain;
    plain.flags = tilekit::MetFlags{};
    plain.flags.id = false;
    plain.flags.compressed = false;
    MetPoint p;
    p.name = "x";
    p.importance = -7;
    p.type = 200;
    plain.points = {p, p, p};
    const auto bytes = tilekit::encodeMet(plain);
    // Bytes 40 to 47 hold two big-endian offsets, the start and the end of the records. Three
    // records of 11 bytes put them 33 apart, which checks the record size before a reader is
    // involved.
    const uint32_t start = (bytes[40] << 24) | (bytes[41] << 16) | (bytes[42] << 8) | bytes[43];
    const uint32_t end = (bytes[44] << 24) | (bytes[45] << 16) | (bytes[46] << 8) | bytes[47];
    EXPECT_EQ(end - start, 33u);
    const MetadataReaderBuffer r = readTile(bytes, zstd);
    EXPECT_EQ(r.entry(2)->id, 2);  // no id flag: the index
    EXPECT_EQ(r.entry(2)->importance, -7);
    EXPECT_EQ(r.entry(2)->type, 200);
    EXPECT_EQ(r.regions(0), "?");

    // Long positions are read only from file version 11 on.
    MetTile longTile = plain;
    longTile.flags.shortPosition = false;
    longTile.flags.longPosition = true;
    longTile.positionsFromLatLng = false;
    longTile.points[0].first = 123456;
    longTile.points[0].second = -654321;
    const MetadataReaderBuffer v11 = readTile(tilekit::encodeMet(longTile), zstd);
    // The stored pair comes back swapped: second, -654321, is the first argument of WorldMeters.
    EXPECT_EQ(v11.entry(0)->position, WorldMeters(-654321, 123456));
    longTile.fileVersion = 10;
    longTile.flags.longPosition = false;  // a v10 writer leaves the record short
    auto v10bytes = tilekit::encodeMet(longTile);
    v10bytes[31] = 1;  // the flag byte alone must not change the layout
    const MetadataReaderBuffer v10 = readTile(v10bytes, zstd);
    // With neither a short nor an accepted long position the entry reports -1, -1. The type of the
    // third record checks the stride: had the reader made room for long positions, it would look
    // for 200 at a wrong offset.
    EXPECT_EQ(v10.entry(0)->position, WorldMeters(-1, -1));
    EXPECT_EQ(v10.entry(2)->type, 200);
}

TEST(MetadataReader, PositionsOfOldAreaTilesAndMetreUnits) {
    ZstandardD zstd;
    MetTile t;
    // A real zoom 0 has no x = 134; the reader places such a tile in a grid of 256 by 256. The
    // stored 32768 is half of 65536, so the point lies in the middle of the tile, at 94.5 of 256
    // rows.
    t.z = 0;
    t.x = 134;
    t.y = 94;
    t.flags.compressed = false;
    t.positionsFromLatLng = false;
    MetPoint p;
    p.first = 32768;
    p.second = 32768;
    t.points = {p};
    const MetadataReaderBuffer area = readTile(tilekit::encodeMet(t), zstd);
    EXPECT_DOUBLE_EQ(area.entry(0)->position.y, 94.5 / 256 * kEarthCircumference);
    EXPECT_DOUBLE_EQ(area.entry(0)->position.x, 134.5 / 256 * kEarthCircumference);

    // The same stored numbers without the tile fraction are multiplied by 93, giving 32768 * 93 =
    // 3047424, and the tile's own x and y play no part.
    t.flags.tileFraction = false;
    const MetadataReaderBuffer metres = readTile(tilekit::encodeMet(t), zstd);
    EXPECT_DOUBLE_EQ(metres.entry(0)->position.y, 32768.0 * 93.0);
}

TEST(MetadataReader, ShortBlobReadsHeaderAsZero) {
    ZstandardD zstd;
    const uint8_t one[] = {0x00};
    EXPECT_THROW(MetadataReaderBuffer(one, 1, zstd, true), IOException);  // version 0
    // Two big-endian 16-bit numbers: 0x000B is file version 11, 0x0001 the tile's version. The
    // rest of the header is absent and counts as zero, hence no records.
    const uint8_t header[] = {0x00, 0x0B, 0x00, 0x01};
    const MetadataReaderBuffer r(header, sizeof header, zstd, true);
    EXPECT_EQ(r.fileVersion(), 11);
    EXPECT_EQ(r.version(), 1);
    EXPECT_EQ(r.count(), 0);
}

TEST(MetadataReader, FileVariant) {
    ZstandardD zstd;
    const auto bytes = tilekit::encodeMet(sampleTile());
    const std::string path = datatest::scratchDir("met-file") + "/134089.met";
    datatest::writeFile(path, bytes.data(), bytes.size());
    const MetadataReaderFile r(path, zstd, false);
    EXPECT_EQ(r.fileName(), "134089.met");
    EXPECT_EQ(r.name(1), "Falknis");
    datatest::writeFile(path, bytes.data(), bytes.size() - 20);
    EXPECT_THROW(MetadataReaderFile(path, zstd, false), IOException);
    EXPECT_THROW(MetadataReaderFile("/nonexistent.met", zstd, false), FileNotFoundException);
}

// Offsets, counts and lengths from a hostile tile never lead outside the
// bytes: every truncation and garbled copy reads or throws.
TEST(MetadataReader, TruncatedAndGarbledTiles) {
    const LogCapture quiet;
    ZstandardD zstd;
    for (bool compressed : {false, true}) {
        MetTile t = sampleTile();
        t.flags.compressed = compressed;
        const auto bytes = tilekit::encodeMet(t);
        // True when every record read; false on an exception of the engine.
        const auto attempt = [&](const std::vector<uint8_t>& data) {
            try {
                const MetadataReaderBuffer r(data.data(), data.size(), zstd, false);
                // Indices outside the records answer for themselves.
                for (const int i : {-1, r.count()}) {
                    // An exception for a bad index is swallowed here, so it does not turn a
                    // readable tile into a refused one.
                    try {
                        (void)r.name(i);
                        (void)r.regions(i);
                    } catch (const IOException&) {
                    } catch (const ArgumentException&) {
                    }
                }
                for (int i = 0; i < r.count(); ++i) {
                    (void)r.name(i);
                    (void)r.regions(i);
                }
                return true;
            } catch (const IOException&) {
            } catch (const ArgumentException&) {
            }
            return false;
        };
        ASSERT_TRUE(attempt(bytes)) << compressed;
        // A cut tile is refused with an error, never read in part. (Cut to 4
        // to 7 bytes it still reads as a tile without records.)
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            if (n >= 4 && n < 8)
                continue;
            EXPECT_FALSE(attempt(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)))
                << compressed << " " << n;
        }
        uint32_t seed = 7;
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> data = bytes;
            for (int k = 0; k < 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                // Odd rounds aim at offsets 4 to 83, which include the record offsets at 40 to 47;
                // even rounds spread over the whole tile.
                const std::size_t at = round % 2 ? 4 + seed % 80 : seed % data.size();
                // The mask lies between 1 and 255, so a hit cannot leave the byte as it was.
                data[at] ^= static_cast<uint8_t>(1 + (seed >> 24) % 255);
            }
            // The result is ignored because a garbled tile may still read; what fails the round is
            // an exception of another type or a crash.
            attempt(data);
        }
    }
}

}  // namespace
