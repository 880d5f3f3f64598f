/*
 * Parses the big-endian front of an elevation tile: a 34-byte fixed part, then for each level four
 * single bytes and a run of 32-bit offsets. Reading rewinds the stream, checks the fixed part
 * before using the level count, and takes the tables strictly in sequence, since a table's length
 * follows from its own tile count. The text form also goes into the exception messages, so it has
 * to cope with a header that is only partly filled.
 */
#include "data/XDemTileHeader.h"

#include <array>

#include "core/Exceptions.h"

namespace {

// The cast makes the value signed: bytes FF FE give -2, so a count or size of 0x8000 and above
// comes out negative.
int16_t be16(const unsigned char* p) {
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

// Widening first keeps the top byte out of int's sign bit: 0x80 shifted by 24 does not fit a
// 32-bit int.
uint32_t be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool readExactly(std::istream& in, unsigned char* out, std::streamsize count) {
    in.read(reinterpret_cast<char*>(out), count);
    return in.gcount() == count;
}

}  // namespace

std::string XDemTileHeader::Resolution::toString() const {
    return " -res " + std::to_string(res) + ": " + std::to_string(tiles) + "x" +
           std::to_string(tiles) + " tiles, zerror:" + std::to_string(zerror) +
           ", clevel:" + std::to_string(clevel);
}

bool XDemTileHeader::isSizeSupported(int32_t size) noexcept {
    switch (size) {
        case 512:
        case 514:
        case 1024:
        case 2048:
        case 4096:
        case 8192:
            return true;
        default:
            return false;
    }
}

int32_t XDemTileHeader::subTileSize(const Resolution& resolution) const noexcept {
    // A parsed res can be as large as 255; the bound keeps the 64-bit shift and the product below
    // in range.
    if (resolution.res < 0 || resolution.res > 30) {
        return 0;
    }
    // Size 514 with res 0 and 4 tiles gives 514 / 4 = 128, the remainder dropped. A level with 0
    // tiles gives 0 instead of a division by zero.
    const int64_t divisor = (int64_t{1} << resolution.res) * resolution.tiles;
    return divisor == 0 ? 0 : static_cast<int32_t>(size / divisor);
}

std::string XDemTileHeader::toString(bool withResolutions) const {
    std::string text = "v:" + std::to_string(fileVersion) + "." + std::to_string(version) +
                       ", size:" + std::to_string(size) +
                       ", worldtile: " + std::to_string(worldColumn) + "/" +
                       std::to_string(worldRow) + "/" + std::to_string(worldZoom);
    // read() appends a level after its offsets are filled, so an error message shows the end of
    // the last complete level.
    if (!resolutions.empty() && !resolutions.back()->offsets.empty()) {
        text += ", filesize:" + std::to_string(resolutions.back()->offsets.back());
    }
    if (withResolutions) {
        for (const auto& resolution : resolutions) {
            text += "\n" + resolution->toString();
        }
    }
    return text;
}

XDemTileHeader XDemTileHeader::read(std::istream& in) {
    // Seeking fails on a stream whose failbit is set, so flags from an earlier short read have to
    // go first.
    in.clear();
    in.seekg(0);
    // Zero-filled so that a short stream reads as a header that fails the
    // checks instead of leaving bytes undefined.
    std::array<unsigned char, kFixedSize> fixed{};
    const bool complete = in.good() && readExactly(in, fixed.data(), kFixedSize);

    XDemTileHeader header;
    header.fileVersion = be16(&fixed[0]);
    header.version = be16(&fixed[2]);
    header.size = be16(&fixed[4]);
    header.worldColumn = be16(&fixed[10]);
    header.worldRow = be16(&fixed[12]);
    header.worldZoom = be16(&fixed[14]);
    // At zoom 0 the unsigned cast covers both bounds in one comparison: 256 passes, while -1
    // becomes 4294967295 and fails.
    const bool worldTileValid =
        header.worldZoom != 0 || (static_cast<uint32_t>(header.worldColumn) <= 256 &&
                                  static_cast<uint32_t>(header.worldRow) <= 256);
    if (!complete || header.fileVersion < 10 || !isSizeSupported(header.size) || !worldTileValid) {
        throw InvalidFileFormatException("Invalid header of xdem " + header.toString(true), "");
    }

    // A count of zero or less skips the loop and gives a header without levels, which callers must
    // expect.
    const int levelCount = be16(&fixed[32]);
    for (int level = 0; level < levelCount; ++level) {
        std::array<unsigned char, 4> table{};
        if (!readExactly(in, table.data(), 4)) {
            throw InvalidFileFormatException(
                "Invalid header of xdem " + header.toString(true) + " (level table cut short)", "");
        }
        auto resolution = std::make_shared<Resolution>();
        resolution->res = table[0];
        resolution->tiles = table[1];
        resolution->zerror = table[2];
        resolution->clevel = table[3];
        // Read the offsets straight into their own table: any number of
        // blocks per side fits, not only what a fixed scratch area holds.
        const std::size_t count = static_cast<std::size_t>(resolution->tiles) *
                                      static_cast<std::size_t>(resolution->tiles) +
                                  1;
        std::vector<unsigned char> raw(count * 4);
        if (!readExactly(in, raw.data(), static_cast<std::streamsize>(raw.size()))) {
            throw InvalidFileFormatException(
                "Invalid header of xdem " + header.toString(true) + " (offset table cut short)",
                "");
        }
        resolution->offsets.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            resolution->offsets[i] = be32(&raw[i * 4]);
        }
        header.resolutions.push_back(std::move(resolution));
    }
    return header;
}
