// Hostile elevation and metadata tiles, one fault at a time: every case ends
// in the engine's exception with a text that names the fault, and nothing is
// read or written outside the bytes and the caller's grid (the sanitizer
// build runs these too).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/BuildTree.h"
#include "core/Exceptions.h"
#include "core/ZstandardD.h"
#include "data/MetadataReader.h"
#include "data/OVTilesReader.h"
#include "data/OvtTile.h"
#include "data/XDemTileReader.h"
#include "testsupport/LogCapture.h"
#include "tilekit/MetEncoder.h"
#include "tilekit/XDemEncoder.h"
#include "tilekit/Zstd.h"

namespace {

// Builds small elevation, metadata, map payload and directory tiles in memory, damages them in a
// chosen place, and hands them to the readers. A table of cases pairs the damaged bytes with the
// exception class and a piece of the message, and expectFailure runs the reader and compares both.
// The table tests then read an undamaged tile of the same kind, which shows that the damage and
// not the builder caused the failures. Two further tests use stored files and hand-written
// directory bytes, for frames that claim far more than their blocks hold and for tile ids listed
// twice.
enum class Expect { InvalidFormat, Io, OutOfRange };

// One row of a test table, filled in member order by the brace lists below. The text is searched
// for as a substring, so a row gives just the part that identifies the fault, such as "cut short",
// and leaves out sizes and positions that vary.
struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    Expect expect;
    std::string text;  // part of the exception's message
};

// Overwrites four bytes in place, most significant first: 0x7FFFFFFF becomes 7F FF FF FF. The
// vector is not grown and the position is not checked, so at + 4 must lie within it.
void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

// Reads back what put32 writes. The tests use it to follow an offset in the header to the section
// it points at. The bytes are widened to uint32_t before the shift because a plain byte promotes
// to int, where 0x80 shifted by 24 would reach the sign bit.
uint32_t get32(const std::vector<uint8_t>& bytes, std::size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
           (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Runs the read and checks both the class and the message of what it throws. A wrong class is
// reported together with the message received, and the remaining cases still run. An exception of
// a class not caught here leaves the function and ends the whole test as a failure.
void expectFailure(const HostileCase& c, const std::function<void()>& read) {
    SCOPED_TRACE(c.name);
    try {
        read();
        ADD_FAILURE() << "no exception";
    } catch (const InvalidFileFormatException& e) {
        EXPECT_EQ(c.expect, Expect::InvalidFormat) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    } catch (const IOException& e) {
        EXPECT_EQ(c.expect, Expect::Io) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(c.expect, Expect::OutOfRange) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
}

// A zstd frame header that states a terabyte of content (single segment,
// eight-byte content size) and nothing after it.
std::vector<uint8_t> terabyteFrame() {
    // The four magic bytes of a zstd frame, then the descriptor 0xE0: its top two bits select the
    // eight-byte content size and the next one the single-segment form, which has no window byte.
    std::vector<uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0xE0};
    // Zstd stores the size least significant byte first, unlike the tile headers. For 2^40 just
    // the byte at i = 5 is 1, and the frame ends up 13 bytes long.
    for (int i = 0; i < 8; ++i) {
        frame.push_back(static_cast<uint8_t>((uint64_t{1} << 40) >> (8 * i)));
    }
    return frame;
}

// An xdem tile of size 512 with one level (res 1, one block of 256 x 256)
// whose block is the given bytes; its offsets can be replaced.
constexpr std::size_t kBlockAt = 34 + 4 + 8;

// Lays out 34 header bytes, 4 for the level, 8 for one pair of offsets, then the block at byte 46.
// A negative begin or end stands for the block's true bounds. The counts for tiles and levels are
// written as given while the tables stay sized for one block on one level, so larger counts claim
// tables that are not there.
std::vector<uint8_t> xdemWithBlock(const std::vector<uint8_t>& block, int64_t begin = -1,
                                   int64_t end = -1, int tiles = 1, int levels = 1) {
    std::vector<uint8_t> bytes(kBlockAt + block.size(), 0);
    std::copy(block.begin(), block.end(), bytes.begin() + kBlockAt);
    bytes[1] = 11;    // file version 11
    bytes[4] = 0x02;  // size 512
    // The size is a big-endian pair: 0x02 here and the zero already in byte 5 make 512.
    bytes[32] = static_cast<uint8_t>(levels >> 8);
    bytes[33] = static_cast<uint8_t>(levels);
    bytes[34] = 1;  // res 1
    bytes[35] = static_cast<uint8_t>(tiles);
    // The stated range is the pair at bytes 38 and 42, counted from the start of the tile. With
    // the defaults and a block of 100 bytes it reads 46 to 146.
    put32(bytes, 38, static_cast<uint32_t>(begin < 0 ? kBlockAt : begin));
    put32(bytes, 42, static_cast<uint32_t>(end < 0 ? kBlockAt + block.size() : end));
    return bytes;
}

// Produces a valid block: a LERC raster of the given shape inside a zstd frame. Shapes other than
// 256 x 256 stay well-formed as data and are wrong only for the grid that has to take them.
std::vector<uint8_t> lercFrame(int columns, int rows) {
    std::vector<int16_t> samples(static_cast<std::size_t>(columns) * rows);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The wrap at 4000 keeps the values within 16 bits: a 300 x 300 raster has 90000 samples,
        // and the bare index would pass 32767.
        samples[i] = static_cast<int16_t>(i % 4000);
    }
    const auto lerc = tilekit::encodeLerc(samples.data(), columns, rows, 0.5);
    return tilekit::zstdCompress(lerc.data(), lerc.size(), 1);
}

TEST(HostileTiles, ElevationTiles) {
    const LogCapture quiet;
    const std::vector<uint8_t> good = lercFrame(256, 256);
    const std::vector<int16_t> plain(256 * 256, 0);
    const auto lercPlain = tilekit::encodeLerc(plain.data(), 256, 256, 0.5);
    const std::vector<uint8_t> noSize =
        tilekit::zstdCompressWithoutSize(lercPlain.data(), lercPlain.size());
    // Used in two ways: bare, the bytes fail as a zstd frame; compressed, they pass that step and
    // fail as a raster, so the two layers are tested apart.
    const std::vector<uint8_t> garbage(200, 0x41);
    const std::vector<uint8_t> notLerc = tilekit::zstdCompress(garbage.data(), garbage.size(), 1);
    const std::vector<uint8_t> half(good.begin(), good.begin() + good.size() / 2);
    // 1 GiB, far past the end of these tiles yet small enough that the sums with kBlockAt and 100
    // still fit the 32-bit offset fields.
    const uint32_t far = 1u << 30;

    // The faults are ordered roughly by how deep the reader gets. The two oversized rasters meet
    // different limits: 300 x 300 is refused by the size its zstd frame states, while 257 x 256
    // gets past that check and fails in the LERC decoder, one column too wide.
    const std::vector<HostileCase> cases = {
        {"zstd frame without content size", xdemWithBlock(noSize), Expect::InvalidFormat,
         "zstd decoding: original size unknown!"},
        {"no zstd frame", xdemWithBlock(garbage), Expect::InvalidFormat,
         "zstd decoding: not compressed by zstd!"},
        {"block cut short", xdemWithBlock(half), Expect::Io, "zstd error: "},
        {"block lies beyond the bytes", xdemWithBlock(good, far, far + 100), Expect::InvalidFormat,
         "zstd decoding: not compressed by zstd!"},
        {"block ends before it starts", xdemWithBlock(good, kBlockAt + 10, kBlockAt),
         Expect::InvalidFormat, "broken byte range"},
        {"block longer than a block can be", xdemWithBlock(good, kBlockAt, kBlockAt + far),
         Expect::InvalidFormat, "broken byte range"},
        {"zstd content larger than a block", xdemWithBlock(lercFrame(300, 300)),
         Expect::InvalidFormat, "more than a 256x256 block can hold"},
        {"raster larger than the grid", xdemWithBlock(lercFrame(257, 256)), Expect::InvalidFormat,
         "lerc_decode(...) failed"},
        {"no raster in the frame", xdemWithBlock(notLerc), Expect::InvalidFormat,
         "lerc_getBlobInfo(...) failed"},
        {"255 blocks per side without their offsets", xdemWithBlock(good, -1, -1, 255),
         Expect::InvalidFormat, "offset table cut short"},
        {"32767 levels without their tables", xdemWithBlock(good, -1, -1, 1, 32767),
         Expect::InvalidFormat, "cut short"},
    };
    // One decompressor serves all the cases and the good tile after them, so the test also shows
    // that a failed frame does not spoil the next one.
    ZstandardD zstd;
    for (const HostileCase& c : cases) {
        // A fresh grid of exactly one block for each case, so a sample written past it leaves the
        // allocation, where a sanitizer build can notice.
        std::vector<int16_t> grid(256 * 256, 0);
        // The reader is built inside the callback because a fault may show while the tables are
        // parsed as well as while the block is read; both count.
        expectFailure(c, [&] {
            XDemTileReaderBuffer reader(c.bytes.data(), c.bytes.size());
            reader.read(zstd, 1, 0, 0, grid.data(), grid.size(), true);
        });
    }

    // The same tile with a good block reads; a block outside the level does not.
    const auto tile = xdemWithBlock(good);
    XDemTileReaderBuffer reader(tile.data(), tile.size());
    std::vector<int16_t> grid(256 * 256, 0);
    EXPECT_TRUE(reader.read(zstd, 1, 0, 0, grid.data(), grid.size(), true));
    // The level has one block, so 0 is the one valid index on either axis. The two calls try the
    // first index past the end and the one before the start.
    EXPECT_THROW(reader.read(zstd, 1, 1, 0, grid.data(), grid.size(), true),
                 ArgumentOutOfRangeException);
    EXPECT_THROW(reader.read(zstd, 1, 0, -1, grid.data(), grid.size(), true),
                 ArgumentOutOfRangeException);
}

// The valid tile that the metadata cases start from. Its sections are stored plain, so a patch at
// a section's offset changes the data itself. Both points carry the region indices 0 and 1, which
// refer to the positions in regionCodes.
tilekit::MetTile metTile() {
    tilekit::MetTile t;
    t.x = 134;
    t.y = 89;
    t.flags.compressed = false;  // sections patched in place below
    t.flags.regions = true;
    t.flags.charset = true;
    t.regionCodes = {"LI-10", "CH-SG"};
    t.charset = "abc";
    tilekit::MetPoint p;
    p.id = 1;
    p.latitude = 47.05;
    p.longitude = 9.59;
    p.elevation = 2599;
    p.name = "Vorder Grauspitz";
    p.regions = {0, 1};
    tilekit::MetPoint q = p;
    q.id = 2;
    q.name = "Falknis";
    t.points = {p, q};
    return t;
}

TEST(HostileTiles, MetadataTiles) {
    const LogCapture quiet;
    const std::vector<uint8_t> good = tilekit::encodeMet(metTile());
    // Header offsets: entries 40/44, names 48/52, regions 64, region index
    // 68, region code table 72, charset 76.
    const auto patched = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        // The change works on a copy, so a case carries its own fault and the good tile stays
        // intact for the final read.
        std::vector<uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // Counts are read as signed: 0xFFFFFFFF is reported as -1 and 0x7FFFFFFF as 2147483647.
    // Patches that need a section's position fetch it from the header with get32, so they do not
    // depend on the lengths of the names or codes in metTile.
    const std::vector<HostileCase> cases = {
        {"two billion entries", patched([](auto& b) { put32(b, 4, 0x7FFFFFFF); }),
         Expect::InvalidFormat, "2147483647 entries of"},
        {"negative entry count", patched([](auto& b) { put32(b, 4, 0xFFFFFFFF); }),
         Expect::InvalidFormat, "-1 entries of"},
        {"entries end beyond the bytes",
         patched([](auto& b) { put32(b, 44, static_cast<uint32_t>(b.size() + 100)); }),
         Expect::InvalidFormat, "beyond the"},
        {"entries end before their start", patched([](auto& b) { put32(b, 44, get32(b, 40) - 1); }),
         Expect::InvalidFormat, "before its start"},
        {"names text before the names", patched([](auto& b) { put32(b, 52, get32(b, 48) - 1); }),
         Expect::InvalidFormat, "names text starts before its section"},
        {"name starts beyond its section", patched([](auto& b) {
             // The two words stay in ascending order, 16 apart, so the fault is the start at 1
             // MiB, far beyond the section, and not an end before its start. This is the one case
             // here that expects the out-of-range class.
             put32(b, get32(b, 48), 0x00100000);
             put32(b, get32(b, 48) + 4, 0x00100010);
         }),
         Expect::OutOfRange, "starts beyond its section"},
        {"65535 region codes", patched([](auto& b) {
             // The code table opens with a two-byte count; FF FF makes it 65535, while the section
             // still holds two codes.
             const std::size_t at = get32(b, 72);
             b[at] = 0xFF;
             b[at + 1] = 0xFF;
         }),
         Expect::InvalidFormat, "region codes run past their section"},
        {"region code table before the regions",
         patched([](auto& b) { put32(b, 72, get32(b, 64) - 1); }), Expect::InvalidFormat,
         "region code table outside its section"},
        {"region indices beyond the section",
         patched([](auto& b) { put32(b, get32(b, 64) + 4, 0x00FFFFFF); }), Expect::InvalidFormat,
         "region indices of entry 0 run past the section"},
        {"character set longer than the tile",
         patched([](auto& b) { put32(b, get32(b, 76), 0xFFFFFFF0); }), Expect::InvalidFormat,
         "beyond the"},
        {"plain sections flagged compressed", patched([](auto& b) { b[18] = 1; }),
         Expect::InvalidFormat, "zstd decoding: not compressed by zstd!"},
        {"compressed section stating a terabyte", patched([](auto& b) {
             // Byte 18 marks the sections as compressed, and the 13-byte frame is written over the
             // start of the entries. The tile keeps its length and its offsets stay valid, so the
             // size stated by the frame is what gets refused.
             b[18] = 1;
             const std::vector<uint8_t> frame = terabyteFrame();
             std::copy(frame.begin(), frame.end(), b.begin() + get32(b, 40));
         }),
         Expect::InvalidFormat, "section states 1099511627776 bytes"},
    };
    ZstandardD zstd;
    for (const HostileCase& c : cases) {
        // Constructing the reader is the whole read: no accessor is called, so the constructor
        // itself must find each of these faults.
        expectFailure(c,
                      [&] { MetadataReaderBuffer(c.bytes.data(), c.bytes.size(), zstd, false); });
    }
    // The untouched tile reads.
    const MetadataReaderBuffer reader(good.data(), good.size(), zstd, false);
    // The region indices resolve through the code table, and the codes come back joined without
    // their hyphens: "LI-10" and "CH-SG" give "LI10CHSG".
    EXPECT_EQ(reader.name(0), "Vorder Grauspitz");
    EXPECT_EQ(reader.regions(0), "LI10CHSG");
}

TEST(HostileTiles, OvtTiles) {
    const LogCapture quiet;
    // Seven bytes: 0x1a is protobuf field 3 with a length (3 * 8 + 2), 0x05 is that length, then
    // five letters. The content is compared only as bytes after decompression, so it need not be a
    // meaningful layer.
    const std::string mvt = "\x1a\x05layer";
    const std::vector<uint8_t> frame = tilekit::zstdCompress(mvt.data(), mvt.size(), 1);
    const auto ovt = [](const std::vector<uint8_t>& payload) {
        // The payload starts after a 20-byte header, left zero here.
        std::vector<uint8_t> bytes(20 + payload.size(), 0);
        std::copy(payload.begin(), payload.end(), bytes.begin() + 20);
        return bytes;
    };
    std::vector<uint8_t> corrupt = frame;
    corrupt.back() ^= 0xFF;
    corrupt[corrupt.size() - 2] ^= 0xFF;
    // The first two cases leave no payload at all: 20 bytes are just the header, 5 bytes not even
    // that. The last one keeps the frame's header and loses its final three bytes, so the size is
    // accepted and the decompression fails, which is the I/O class.
    const std::vector<HostileCase> cases = {
        {"header only", std::vector<uint8_t>(20, 0), Expect::InvalidFormat,
         "zstd decoding: not compressed by zstd!"},
        {"shorter than its header", std::vector<uint8_t>(5, 0x28), Expect::InvalidFormat,
         "zstd decoding: not compressed by zstd!"},
        {"frame without content size",
         ovt(tilekit::zstdCompressWithoutSize(mvt.data(), mvt.size())), Expect::InvalidFormat,
         "zstd decoding: original size unknown!"},
        {"frame stating a terabyte", ovt(terabyteFrame()), Expect::InvalidFormat,
         "ovt tile states 1099511627776 bytes"},
        {"frame cut short", ovt(std::vector<uint8_t>(frame.begin(), frame.end() - 3)), Expect::Io,
         "zstd error: "},
    };
    ZstandardD zstd;
    for (const HostileCase& c : cases) {
        expectFailure(c, [&] { decompressOvtPayload(c.bytes.data(), c.bytes.size(), zstd); });
    }
    const std::vector<uint8_t> good = ovt(frame);
    EXPECT_EQ(*decompressOvtPayload(good.data(), good.size(), zstd), mvt);
}

// A file that cannot be opened yields an empty vector, not an error, so callers check for
// emptiness before they rely on the content. Binary mode keeps the bytes from being translated on
// platforms that convert line ends.
std::vector<uint8_t> regressionFile(const std::string& relative) {
    std::ifstream in(buildtree::sourceDir() + "/engine/data/fuzz/regressions/" + relative,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HostileTilesTest, ForgedFrameSizesAllocateOnlyWhatTheBlocksCanProduce) {
    // Each file holds a frame whose header claims 64 or 256 MiB for a few
    // bytes of blocks: the payload, metadata and directory readers once
    // allocated and zeroed the claim (266 MB and 1.5 s for 37 bytes).
    ZstandardD zstd;
    int frames = 0;
    for (const char* name :
         {"map_tile_payload/payload-claims-256MiB.bin", "map_tile_payload/payload-claims-64MiB.bin",
          "metadata_tile/section-claims-64MiB.bin", "tile_archive/root-directory-claims-64MiB.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = regressionFile(name);
        ASSERT_FALSE(bytes.empty());
        // The frames sit at different places in the three formats, so the scan tries each position
        // for the zstd magic instead of parsing the containers.
        for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
            if (bytes[at] != 0x28 || bytes[at + 1] != 0xB5 || bytes[at + 2] != 0x2F ||
                bytes[at + 3] != 0xFD)
                continue;
            try {
                // The magic may also turn up by chance or in a broken frame; a header that cannot
                // be read throws and the scan moves on.
                const uint64_t claimed = zstd.contentSize(bytes.data() + at, bytes.size() - at);
                if (claimed < (uint64_t{64} << 20))
                    continue;
                ++frames;
                // The claim is at least 67108864 bytes, yet the bound worked out from the blocks
                // must stay within 1 MiB (1048576).
                EXPECT_LE(zstd.producibleSize(bytes.data() + at, bytes.size() - at), 1u << 20);
            } catch (const InvalidFileFormatException&) {
            }
        }
    }
    // Keeps the test from passing without having found the forged frames, as it would if the scan
    // matched nothing.
    EXPECT_GE(frames, 4);
    // Through the readers themselves: each fails or decodes a few bytes.
    const auto payload = regressionFile("map_tile_payload/payload-claims-256MiB.bin");
    // Both outcomes are accepted, an exception or a tiny result; a result grown to the claimed
    // size is not.
    try {
        EXPECT_LE(decompressOvtPayload(payload.data(), payload.size(), zstd)->size(), 64u);
    } catch (const std::exception&) {
    }
    const auto met = regressionFile("metadata_tile/section-claims-64MiB.bin");
    try {
        MetadataReaderBuffer reader(met.data(), met.size(), zstd, false);
        EXPECT_LE(reader.count(), 64);
    } catch (const std::exception&) {
    }
}

TEST(HostileTilesTest, RepeatedTileIdsMakeADirectoryMalformed) {
    // Count 3, id deltas 5, 0, 1 (5 is listed twice), run lengths, lengths,
    // offsets, versions.
    const std::vector<uint8_t> repeated = {3, 5, 0, 1, 1, 1, 1, 10, 10, 10, 1, 0, 0, 0, 0, 0};
    // The directory is stored by columns, and ids are running sums of the deltas: 5, 0, 1 give 5,
    // 5, 6. A zero delta after the first entry is thus a repeated id.
    EXPECT_THROW(ovtiles::deserializeDirectory(repeated.data(), repeated.size()),
                 ovtiles::malformed_directory_exception);
    std::vector<uint8_t> distinct = repeated;
    // Deltas 5, 1, 1 give the ids 5, 6, 7. In the offset column the first value 1 means offset 0,
    // and a 0 means directly after the previous entry, so the second entry starts at 0 + 10 = 10.
    distinct[2] = 1;
    const auto entries = ovtiles::deserializeDirectory(distinct.data(), distinct.size());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].tileId, 6u);
    EXPECT_EQ(entries[1].offset, 10u);
    // A first entry of id 0 is no repeat.
    std::vector<uint8_t> fromZero = distinct;
    fromZero[1] = 0;
    EXPECT_EQ(ovtiles::deserializeDirectory(fromZero.data(), fromZero.size())[0].tileId, 0u);

    // The archive whose leaf listed one id twice: the leaf is refused.
    ZstandardD decompressor;
    const auto archive = regressionFile("tile_archive/duplicate-ids-cursor-vs-entryOf.bin");
    ASSERT_FALSE(archive.empty());
    OVTilesReaderString reader(archive.data(), archive.size(), &decompressor);
    int refused = 0;
    for (const TileEntry& root : reader.rootDirectory()) {
        // A run length of 0 marks an entry that points to a leaf directory; the others describe
        // tiles and are passed over.
        if (root.runLength != 0)
            continue;
        const uint64_t at = reader.header().leafDirectoriesOffset + root.offset;
        // The start is compared first so that the unsigned subtraction cannot wrap, and no sum of
        // start and length is formed that could overflow.
        if (at > archive.size() || root.length > archive.size() - at)
            continue;  // beyond this cut of the archive
        try {
            reader.addLeafDirectory(root.tileId, archive.data() + at, root.length);
        } catch (const ovtiles::malformed_directory_exception&) {
            ++refused;
        } catch (const std::exception&) {
            // other leaves of this garbled file fail otherwise
        }
    }
    // Other leaves may be skipped or fail in other ways, so the test asks for at least one refusal
    // of the malformed kind and not for an exact number.
    EXPECT_GE(refused, 1);
}

}  // namespace
