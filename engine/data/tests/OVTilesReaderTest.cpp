/*
 * Checks the OVTiles format from the bytes up: varints, header and directories through the ovtiles
 * functions, then whole archives through OVTilesReaderString. The archives come from small helpers
 * that set the header bytes by hand, from tilekit::writeOVTiles and from real tiles. A reader
 * takes in the header and the root directory when it is built; a leaf directory has to be filed
 * with addLeafDirectory before getEntry can answer for the ids below it. Two tests compare the
 * results with the npm pmtiles package and are skipped without it. The last ones cut, garble or
 * relabel archives and check how they are refused.
 */
#include "data/OVTilesReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "core/Exceptions.h"
#include "core/ZstandardD.h"
#include "data/TileIds.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "tilekit/OVTilesWriter.h"
#include "tilekit/Zstd.h"

namespace {

using tilekit::appendVarint;
using tilekit::DirectoryEntry;
using tilekit::serializeDirectory;

// Makes a 127-byte header that is zero but for the fields set here. The two 64-bit numbers are
// written lowest byte first: 5000 is 0x1388, so h[8] becomes 0x88 and h[9] becomes 0x13. The
// offsets of the leaf and tile sections stay zero, so tests that need leaves hand them over
// themselves.
std::vector<uint8_t> header(uint8_t compression, uint64_t rootOffset, uint64_t rootLength) {
    std::vector<uint8_t> h(127, 0);
    std::memcpy(h.data(), "OVTiles", 7);
    h[7] = 3;
    for (int i = 0; i < 8; ++i) {
        h[8 + i] = static_cast<uint8_t>(rootOffset >> (8 * i));
        h[16 + i] = static_cast<uint8_t>(rootLength >> (8 * i));
    }
    h[97] = compression;
    return h;
}

// Puts the serialized root right behind the header, hence offset 127, and marks it with code 1
// because it is stored without compression. No leaf or tile data follows, so the entries may point
// at bytes that do not exist; the lookup tests compare entries and fetch no tiles.
std::vector<uint8_t> archiveWithRoot(const std::vector<DirectoryEntry>& root) {
    const std::vector<uint8_t> dir = serializeDirectory(root);
    std::vector<uint8_t> bytes = header(1, 127, dir.size());
    bytes.insert(bytes.end(), dir.begin(), dir.end());
    return bytes;
}

// Checks type and exact message together. The catch takes E and types derived from it; another
// exception escapes and fails the test by itself. FAIL returns from this helper only, so the
// calling test goes on after a failed check.
template <typename E>
void expectThrowText(const std::function<void()>& f, const std::string& text) {
    try {
        f();
        FAIL() << "no exception, expected " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(OVTilesFormat, Varints) {
    const auto decode = [](std::vector<uint8_t> bytes) {
        const uint8_t* p = bytes.data();
        return ovtiles::decodeVarint(p, bytes.data() + bytes.size());
    };
    EXPECT_EQ(decode({0x7F}), 127u);
    // Seven bits a byte, lowest group first: 0x80 contributes 0 and announces another byte, 0x01
    // adds 1 << 7 = 128.
    EXPECT_EQ(decode({0x80, 0x01}), 128u);
    // Nine groups of seven bits fill 63 bits and the tenth byte supplies the last one, so a 64-bit
    // number needs at most ten bytes. Eleven continuation bytes are therefore too long, while a
    // lone 0x80 runs out of input before its number ends.
    EXPECT_EQ(decode({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
              0xFFFFFFFFFFFFFFFFULL);
    EXPECT_THROW(decode(std::vector<uint8_t>(11, 0x80)), ovtiles::varint_too_long_exception);
    EXPECT_THROW(decode({0x80}), ovtiles::end_of_buffer_exception);
    EXPECT_THROW(decode({}), ovtiles::end_of_buffer_exception);
}

TEST(OVTilesFormat, Header) {
    std::vector<uint8_t> h = header(1, 127, 0);
    h[118] = 1;
    EXPECT_EQ(ovtiles::deserializeHeader(h.data(), h.size()).archiveVersion, 1u);
    // The archive version takes four bytes from 118 on. Four ASCII zeros, 0x30 each, would make a
    // huge number; they have to come out as version 0 instead.
    std::memcpy(&h[118], "0000", 4);
    EXPECT_EQ(ovtiles::deserializeHeader(h.data(), h.size()).archiveVersion, 0u);
    h[96] = 2;
    EXPECT_FALSE(ovtiles::deserializeHeader(h.data(), h.size()).clustered);

    expectThrowText<ovtiles::ovtiles_version_exception>(
        [&] { ovtiles::deserializeHeader(h.data(), 126); }, "ovtiles version: must be 3");
    h[7] = 2;
    expectThrowText<ovtiles::ovtiles_version_exception>(
        [&] { ovtiles::deserializeHeader(h.data(), h.size()); }, "ovtiles version: must be 3");
    // Byte 7 still says version 2, so the magic error here also shows that the magic is checked
    // before the version.
    std::memcpy(h.data(), "PMTiles", 7);
    expectThrowText<ovtiles::ovtiles_magic_number_exception>(
        [&] { ovtiles::deserializeHeader(h.data(), h.size()); }, "ovtiles magic number exception");
}

TEST(OVTilesFormat, DirectoryColumns) {
    // Second offset 0: directly after the first entry.
    std::vector<uint8_t> dir;
    // In column order: the count 2, the id steps 5 and 3, run lengths, lengths, offsets, versions.
    // The ids add up to 5 and 5 + 3 = 8. Offsets are stored plus one, so 101 means 100, and the 0
    // stands for the end of the entry before, 100 + 10 = 110.
    for (uint64_t v : {2, 5, 3, 1, 1, 10, 20, 101, 0, 7, 65535}) {
        appendVarint(dir, v);
    }
    const auto entries = ovtiles::deserializeDirectory(dir.data(), dir.size());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (TileEntry{5, 100, 10, 1, 7}));
    EXPECT_EQ(entries[1], (TileEntry{8, 110, 20, 1, 65535}));

    // The columns have to use up the bytes exactly; a single byte left over is an error.
    std::vector<uint8_t> trailing = dir;
    trailing.push_back(0);
    EXPECT_THROW(ovtiles::deserializeDirectory(trailing.data(), trailing.size()),
                 ovtiles::malformed_directory_exception);

    std::vector<uint8_t> bigVersion;
    for (uint64_t v : {1, 0, 1, 1, 1}) {
        appendVarint(bigVersion, v);
    }
    // Versions have to fit in 16 bits: 65535 above is the largest accepted, 65536 is refused.
    appendVarint(bigVersion, 65536);
    EXPECT_THROW(ovtiles::deserializeDirectory(bigVersion.data(), bigVersion.size()),
                 ovtiles::malformed_directory_exception);

    // A count far beyond the bytes must not be trusted for an allocation.
    std::vector<uint8_t> hostile;
    // The count is 2^44 - 1 while the buffer holds 64 bytes. An entry takes at least one byte per
    // column, so such a count can be refused before memory is reserved for it.
    appendVarint(hostile, 0xFFFFFFFFFFFULL);
    hostile.resize(64, 0);
    EXPECT_THROW(ovtiles::deserializeDirectory(hostile.data(), hostile.size()),
                 ovtiles::malformed_directory_exception);
}

TEST(OVTilesReader, LookupsAndRunLengths) {
    ZstandardD zstd;
    // Root entries have run length 0 and stand for one leaf each, keyed by the lowest id it
    // answers for: 50 covers the ids 50 to 199, and 200 those from 200 on.
    const std::vector<uint8_t> bytes = archiveWithRoot({{50, 0, 10, 0, 0}, {200, 10, 10, 0, 0}});
    OVTilesReaderString reader(bytes.data(), bytes.size(), &zstd);
    ASSERT_EQ(reader.rootDirectory().size(), 2u);
    EXPECT_EQ(reader.getRootEntry(199).tileId, 50u);
    EXPECT_EQ(reader.getRootEntry(200).tileId, 200u);
    expectThrowText<ArgumentOutOfRangeException>(
        [&] { reader.getRootEntry(49); },
        "ovtilesreader: getRootEntry failed: cannot find tileid 49");

    // Ids 100..104 share one entry; 105 is not listed.
    const std::vector<uint8_t> leaf = serializeDirectory({{60, 0, 5, 1, 1}, {100, 5, 9, 5, 2}});
    EXPECT_FALSE(reader.hasLeafDirectory(50));
    reader.addLeafDirectory(50, leaf.data(), leaf.size());
    EXPECT_TRUE(reader.hasLeafDirectory(50));
    for (uint64_t id = 100; id <= 104; ++id) {
        EXPECT_EQ(reader.getEntry(id).offset, 5u) << id;
    }
    // An id that its leaf does not list is an ordinary answer, a blank TileEntry. Exceptions come
    // when the leaf has not been filed or holds no entries, as the two checks with id 300 show.
    EXPECT_EQ(reader.getEntry(105), TileEntry{});
    EXPECT_EQ(reader.getEntry(60).length, 5u);
    EXPECT_EQ(reader.getEntry(61), TileEntry{});

    expectThrowText<ArgumentOutOfRangeException>(
        [&] { reader.getEntry(300); },
        "ovtilesreader: getEntry failed: cannot find baseid 200 of 300");
    // A leaf without entries still counts as filed, so the lookup gets one step further and fails
    // with the other message.
    const std::vector<uint8_t> empty = serializeDirectory({});
    reader.addLeafDirectory(200, empty.data(), empty.size());
    expectThrowText<ArgumentOutOfRangeException>(
        [&] { reader.getEntry(300); },
        "ovtilesreader: getEntry failed: cannot find leaf of baseid 300 of 300");

    // A failed decode leaves the stored leaf as it was.
    std::vector<uint8_t> broken = leaf;
    // One trailing byte makes the leaf malformed, as in DirectoryColumns. The decode has to
    // succeed before the stored leaf is replaced.
    broken.push_back(1);
    EXPECT_THROW(reader.addLeafDirectory(50, broken.data(), broken.size()),
                 ovtiles::malformed_directory_exception);
    EXPECT_EQ(reader.getEntry(60).length, 5u);
}

TEST(OVTilesReader, UnsupportedCompressionAndRootBeyondData) {
    ZstandardD zstd;
    std::vector<uint8_t> bytes = archiveWithRoot({{0, 0, 1, 0, 0}});
    bytes[97] = 2;
    expectThrowText<NotSupportedException>(
        [&] { OVTilesReaderString(bytes.data(), bytes.size(), &zstd); },
        "compression not supported 2");
    // The root would lie at bytes 5000 to 5009, but only the 127 header bytes exist.
    std::vector<uint8_t> far = header(1, 5000, 10);
    EXPECT_THROW(OVTilesReaderString(far.data(), far.size(), &zstd), ArgumentOutOfRangeException);
}

// A zstd frame without its content size in a directory is refused.
TEST(OVTilesReader, ZstdDirectoryWithoutSize) {
    ZstandardD zstd;
    const std::vector<uint8_t> dir = serializeDirectory({{0, 0, 1, 0, 0}});
    // The size field is optional in zstd, so the frame itself is valid; it is refused for the
    // missing size, not for damage.
    const std::vector<uint8_t> frame = tilekit::zstdCompressWithoutSize(dir.data(), dir.size());
    std::vector<uint8_t> bytes = header(4, 127, frame.size());
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    EXPECT_THROW(OVTilesReaderString(bytes.data(), bytes.size(), &zstd),
                 InvalidFileFormatException);
}

// Gives 408 tiles keyed by local id. The x step is 1 + z % 2, so zooms 3 and 5 skip odd columns,
// and odd rows are skipped at each zoom, which leaves gaps for lookups that must find nothing.
// Sizes of 20 to 26 bytes and three fill values allow at most 21 different payloads, so contents
// repeat. The version equals the zoom, so a mixed-up version column shows.
std::map<uint64_t, tilekit::ArchiveTile> sampleTiles() {
    std::map<uint64_t, tilekit::ArchiveTile> tiles;
    // Local zooms 2..5 below one zoom-6 archive; some tiles repeat.
    for (uint8_t z = 2; z <= 5; ++z) {
        const uint32_t n = 1u << z;
        for (uint32_t x = 0; x < n; x += 1 + z % 2) {
            for (uint32_t y = 0; y < n; y += 2) {
                const uint64_t id = tileIdFromZxy(z, x, y);
                std::vector<uint8_t> data(20 + (id % 7), static_cast<uint8_t>(id % 3));
                tiles[id] = tilekit::ArchiveTile{data, static_cast<uint16_t>(z)};
            }
        }
    }
    return tiles;
}

TEST(OVTilesReader, ReadsGeneratedArchive) {
    ZstandardD zstd;
    const auto tiles = sampleTiles();
    tilekit::OVTilesOptions options;
    // Small leaves split the directory, so that the root has to point at several of them.
    options.leafSize = 64;
    options.archiveVersion = 11;
    const std::vector<uint8_t> archive = tilekit::writeOVTiles(tiles, options);

    // Only the first 256 bytes are needed for the header and the root.
    OVTilesReaderString reader(archive.data(), 256, &zstd);
    const OVTilesHeader& h = reader.header();
    EXPECT_EQ(h.archiveVersion, 11u);
    EXPECT_EQ(h.internalCompression, 4);
    EXPECT_GT(reader.rootDirectory().size(), 1u);
    for (const TileEntry& root : reader.rootDirectory()) {
        EXPECT_EQ(root.runLength, 0u);
        // Root offsets count from the start of the leaf section and tile offsets from the start of
        // the tile data, so each needs its own base from the header.
        const uint64_t at = h.leafDirectoriesOffset + root.offset;
        ASSERT_LE(at + root.length, archive.size());
        reader.addLeafDirectory(root.tileId, archive.data() + at, root.length);
    }
    const MercatorTile archiveTile(6, 33, 22);
    for (const auto& [localId, tile] : tiles) {
        // The keys of the fixture are local to one archive; globalTileIdOf combines them with the
        // archive tile into the ids looked up here.
        const TileEntry e = reader.getEntry(globalTileIdOf(archiveTile, localId));
        ASSERT_EQ(e.length, tile.data.size()) << localId;
        EXPECT_EQ(e.version, tile.version);
        const uint64_t at = h.tileDataOffset + e.offset;
        ASSERT_LE(at + e.length, archive.size());
        EXPECT_TRUE(std::equal(tile.data.begin(), tile.data.end(), archive.begin() + at));
    }
    // A tile the archive does not hold.
    EXPECT_EQ(reader.getEntry(globalTileIdOf(archiveTile, tileIdFromZxy(5, 1, 1))), TileEntry{});
}

// The first four columns of a generated directory parse with the npm package.
TEST(OVTilesReader, GeneratedDirectoryParsesWithPmtilesPackage) {
    const std::string tool = datatest::pmtilesTool();
    if (tool.empty()) {
        ORVANTA_SKIP() << "tools/npm/pmtiles/node_modules not installed";
    }
    ZstandardD zstd;
    tilekit::OVTilesOptions options;
    // Far above the 408 sample tiles, so a single leaf holds them all and the first root entry is
    // enough.
    options.leafSize = 100000;
    const std::vector<uint8_t> archive = tilekit::writeOVTiles(sampleTiles(), options);
    OVTilesReaderString reader(archive.data(), archive.size(), &zstd);
    const TileEntry root = reader.rootDirectory().front();
    // The tool gets the directory already decompressed. Id, run length, length and offset are
    // compared below; the version column is not.
    const std::vector<uint8_t> raw = reader.decompress(
        archive.data() + reader.header().leafDirectoriesOffset + root.offset, root.length);
    const std::vector<TileEntry> ours = ovtiles::deserializeDirectory(raw.data(), raw.size());
    const std::string file = datatest::scratchDir("ovtiles-npm") + "/leaf.dir";
    datatest::writeFile(file, raw.data(), raw.size());
    const nlohmann::json theirs =
        nlohmann::json::parse(datatest::run("node " + tool + "/check.cjs dir " + file));
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(theirs[i]["tileId"].get<uint64_t>(), ours[i].tileId);
        EXPECT_EQ(theirs[i]["runLength"].get<uint32_t>(), ours[i].runLength);
        EXPECT_EQ(theirs[i]["length"].get<uint32_t>(), ours[i].length);
        EXPECT_EQ(theirs[i]["offset"].get<uint64_t>(), ours[i].offset);
    }
}

// Archives built from the real vector tiles: the npm package reads the same
// header fields and finds the same entry for every id of every leaf, for the
// ids between them and for those just beyond.
TEST(OVTilesReader, RealArchivesAgreeWithPmtilesPackage) {
    const std::string tool = datatest::pmtilesTool();
    const std::string shared = datatest::sharedData();
    if (tool.empty() || shared.empty()) {
        ORVANTA_SKIP() << "npm pmtiles or the shared data absent";
    }
    const std::string dir = datatest::scratchDir("ovtiles-npm-real");
    const auto tiles = tilekit::loadOvtTiles(shared + "/vector-tiles/liechtenstein-omt/tiles");
    const auto archives = tilekit::writeArchives(TileInfo::Ovt, tiles, dir);
    ASSERT_EQ(archives.size(), 2u);
    ZstandardD zstd;
    for (const std::string& path : archives) {
        const std::vector<uint8_t> bytes = datatest::readFile(path);
        OVTilesReaderString reader(bytes.data(), 256, &zstd);
        const OVTilesHeader& h = reader.header();
        datatest::writeFile(dir + "/header.bin", bytes.data(), OVTilesHeader::kSize);
        const nlohmann::json theirs = nlohmann::json::parse(
            datatest::run("node " + tool + "/check.cjs header " + dir + "/header.bin"));
        EXPECT_EQ(theirs["specVersion"], 3);
        EXPECT_EQ(theirs["rootDirectoryOffset"], h.rootDirectoryOffset);
        EXPECT_EQ(theirs["rootDirectoryLength"], h.rootDirectoryLength);
        EXPECT_EQ(theirs["jsonMetadataOffset"], h.jsonMetadataOffset);
        EXPECT_EQ(theirs["jsonMetadataLength"], h.jsonMetadataLength);
        EXPECT_EQ(theirs["leafDirectoryOffset"], h.leafDirectoriesOffset);
        EXPECT_EQ(theirs["leafDirectoryLength"], h.leafDirectoriesLength);
        EXPECT_EQ(theirs["tileDataOffset"], h.tileDataOffset);
        EXPECT_EQ(theirs["tileDataLength"], h.tileDataLength);
        EXPECT_EQ(theirs["numAddressedTiles"], h.addressedTilesCount);
        EXPECT_EQ(theirs["numTileEntries"], h.tileEntriesCount);
        EXPECT_EQ(theirs["numTileContents"], h.tileContentsCount);
        EXPECT_EQ(theirs["clustered"], h.clustered);
        EXPECT_EQ(theirs["internalCompression"], h.internalCompression);
        EXPECT_EQ(theirs["tileCompression"], h.tileCompression);
        EXPECT_EQ(theirs["tileType"], h.tileType);
        EXPECT_EQ(theirs["minZoom"], h.minZoom);
        EXPECT_EQ(theirs["maxZoom"], h.maxZoom);
        // The tool reports degrees as floating point, the header holds them times 1e7 as integers.
        // The product can land slightly beside the whole number, and lround takes it back where a
        // plain cast could lose one.
        EXPECT_EQ(std::lround(theirs["minLon"].get<double>() * 1e7), h.minLonE7);
        EXPECT_EQ(std::lround(theirs["minLat"].get<double>() * 1e7), h.minLatE7);
        EXPECT_EQ(std::lround(theirs["maxLon"].get<double>() * 1e7), h.maxLonE7);
        EXPECT_EQ(std::lround(theirs["maxLat"].get<double>() * 1e7), h.maxLatE7);

        // The archive tile is in the file name: 6_33_22.ovtiles.
        const std::string stem = std::filesystem::path(path).stem().string();
        int z = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(stem.c_str(), "%d_%d_%d", &z, &x, &y), 3) << stem;
        const MercatorTile archiveTile(z, x, y);
        for (const TileEntry& root : reader.rootDirectory()) {
            const uint8_t* at = bytes.data() + h.leafDirectoriesOffset + root.offset;
            reader.addLeafDirectory(root.tileId, at, root.length);
            const std::vector<uint8_t> raw = reader.decompress(at, root.length);
            datatest::writeFile(dir + "/leaf.dir", raw.data(), raw.size());
            nlohmann::json ids = nlohmann::json::array();
            for (const TileEntry& e : *reader.leafDirectory(root.tileId)) {
                // For an entry with id 100 and run length 5 this asks for 100, 101 and 105: its
                // start, the next id, and the first id after the run. With run length 1 the last
                // two are the same id, asked twice.
                for (uint64_t id : {e.tileId, e.tileId + 1, e.tileId + e.runLength}) {
                    // Only ids this leaf answers for; the next leaf has the rest.
                    if (reader.getRootEntry(id).tileId == root.tileId) {
                        ids.push_back(id);
                    }
                }
            }
            const std::string text = ids.dump();
            datatest::writeFile(dir + "/ids.json", text.data(), text.size());
            const nlohmann::json found = nlohmann::json::parse(datatest::run(
                "node " + tool + "/check.cjs dir " + dir + "/leaf.dir " + dir + "/ids.json"));
            ASSERT_EQ(found.size(), ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const uint64_t local = ids[i].get<uint64_t>();
                const TileEntry ours = reader.getEntry(globalTileIdOf(archiveTile, local));
                // A null from the tool must match the blank entry here. For an id inside a run
                // both sides have to return the entry of the whole run, whose tileId is the first
                // id of the run.
                if (found[i].is_null()) {
                    EXPECT_EQ(ours, TileEntry{}) << stem << " id " << local;
                } else {
                    EXPECT_EQ(found[i]["tileId"].get<uint64_t>(), ours.tileId) << local;
                    EXPECT_EQ(found[i]["offset"].get<uint64_t>(), ours.offset) << local;
                    EXPECT_EQ(found[i]["length"].get<uint32_t>(), ours.length) << local;
                    EXPECT_EQ(found[i]["runLength"].get<uint32_t>(), ours.runLength) << local;
                }
            }
        }
    }
}

// Every prefix of a real archive and of garbled copies either reads or throws
// one of the reader's exceptions; nothing reads outside the bytes.
TEST(OVTilesReader, TruncatedAndGarbledInputNeverCrashes) {
    const LogCapture quiet;
    ZstandardD zstd;
    tilekit::OVTilesOptions options;
    options.leafSize = 16;
    const std::vector<uint8_t> archive = tilekit::writeOVTiles(sampleTiles(), options);
    // Returns the error text, or empty when the bytes read. A leaf directory
    // whose bytes are cut is refused and nothing is filed for it.
    const auto attempt = [&](const std::vector<uint8_t>& bytes) -> std::string {
        try {
            OVTilesReaderString reader(bytes.data(), bytes.size(), &zstd);
            for (const TileEntry& root : reader.rootDirectory()) {
                const uint64_t at = reader.header().leafDirectoriesOffset + root.offset;
                // Guards the subtraction and the pointer: with at beyond the size, bytes.size() -
                // at would wrap to a huge number.
                if (at <= bytes.size()) {
                    const uint64_t n = std::min<uint64_t>(root.length, bytes.size() - at);
                    try {
                        reader.addLeafDirectory(root.tileId, bytes.data() + at, n);
                    } catch (const std::exception&) {
                    }
                    if (n < root.length) {
                        EXPECT_FALSE(reader.hasLeafDirectory(root.tileId)) << bytes.size();
                    }
                }
            }
        } catch (const std::exception& e) {
            // An empty message gets a text of its own; otherwise it would look like a successful
            // read, which returns an empty string.
            return std::string(e.what()).empty() ? std::string("(no message)") : e.what();
        }
        return {};
    };
    ASSERT_EQ(attempt(archive), "");
    const OVTilesReaderString whole(archive.data(), archive.size(), &zstd);
    const uint64_t rootEnd =
        whole.header().rootDirectoryOffset + whole.header().rootDirectoryLength;
    // The loop has to pass rootEnd to see both outcomes, so the root must end within the 400 bytes
    // tried.
    ASSERT_LE(rootEnd, 400u);
    for (std::size_t n = 0; n <= 400 && n <= archive.size(); ++n) {
        const std::string error = attempt(std::vector<uint8_t>(archive.begin(), archive.begin() + n));
        // Without its whole header and root directory an archive is refused
        // with a message; with them it reads.
        if (n < rootEnd)
            EXPECT_FALSE(error.empty()) << n;
        else
            EXPECT_EQ(error, "") << n;
        EXPECT_NE(error, "(no message)") << n;
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        // The slice keeps the header, the root and the start of what follows; it needs an archive
        // of at least 600 bytes.
        std::vector<uint8_t> bytes(archive.begin(), archive.begin() + 600);
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Byte 7 is the lowest one hit. Damage to the magic in bytes 0 to 6 would end the
            // round at the first check and leave the later ones untried.
            bytes[7 + seed % (bytes.size() - 7)] ^= static_cast<uint8_t>(seed >> 24);
        }
        EXPECT_NE(attempt(bytes), "(no message)") << round;
    }
}

TEST(OVTilesReader, RejectsPmtilesNegativeFixtures) {
    const std::string shared = datatest::sharedData();
    if (shared.empty()) {
        ORVANTA_SKIP() << "shared data absent";
    }
    ZstandardD zstd;
    const std::string dir = shared + "/conformance/pmtiles/js-test-data/";
    for (const char* name : {"empty.pmtiles", "invalid.pmtiles", "invalid_v4.pmtiles"}) {
        const std::vector<uint8_t> bytes = datatest::readFile(dir + name);
        expectThrowText<ovtiles::ovtiles_magic_number_exception>(
            [&] { OVTilesReaderString(bytes.data(), bytes.size(), &zstd); },
            "ovtiles magic number exception");
    }
    // With our magic the version-4 archive is refused for its version.
    std::vector<uint8_t> v4 = datatest::readFile(dir + "invalid_v4.pmtiles");
    // With its first seven bytes replaced the file passes the magic check and gets as far as the
    // version.
    std::memcpy(v4.data(), "OVTiles", 7);
    expectThrowText<ovtiles::ovtiles_version_exception>(
        [&] { OVTilesReaderString(v4.data(), v4.size(), &zstd); }, "ovtiles version: must be 3");
    // A valid version-3 archive with gzip directories is refused for that.
    std::vector<uint8_t> gz = datatest::readFile(dir + "test_fixture_1.pmtiles");
    std::memcpy(gz.data(), "OVTiles", 7);
    expectThrowText<NotSupportedException>(
        [&] { OVTilesReaderString(gz.data(), gz.size(), &zstd); }, "compression not supported 2");
}

}  // namespace
