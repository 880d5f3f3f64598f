/*
 * Decodes the archive header and its directories from raw bytes into OVTilesHeader and TileEntry
 * values. deserializeHeader reads little-endian fields at fixed positions, while
 * deserializeDirectory runs one cursor through a varint count and five columns in turn: id deltas,
 * run lengths, lengths, offsets and versions. Each column covers all entries before the next
 * begins, so the loops cannot be merged or reordered. Input that does not fit is reported by
 * exception, without a partial result.
 */
#include "data/OVTilesFormat.h"

#include <cstring>
#include <limits>

namespace ovtiles {

namespace {

// Starts at the last byte, the most significant one: 34 12 gives 0x12, then 0x1234.
uint64_t readLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace

uint64_t decodeVarint(const uint8_t*& pos, const uint8_t* end) {
    uint64_t value = 0;
    // A varint takes at most 10 bytes, so with that many left the end test per byte can be
    // skipped.
    const bool unchecked = end - pos >= 10;
    for (int i = 0; i < 10; ++i) {
        if (!unchecked && pos >= end) {
            throw end_of_buffer_exception();
        }
        const uint8_t byte = *pos++;
        if (i == 9) {
            // The tenth byte carries only bit 63 and must be the last one.
            if (byte & 0x80) {
                throw varint_too_long_exception();
            }
            return value | (uint64_t{byte & 1u} << 63);
        }
        // Each byte adds seven bits, lowest group first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 =
        // 300.
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    throw varint_too_long_exception();
}

OVTilesHeader deserializeHeader(const uint8_t* data, std::size_t length) {
    if (data == nullptr || length < 7 || std::memcmp(data, "OVTiles", 7) != 0) {
        throw ovtiles_magic_number_exception();
    }
    // The length is tested before byte 7 is read. Input with the right magic but under 127 bytes
    // is therefore reported as a version error.
    if (length < OVTilesHeader::kSize || data[7] != 3) {
        throw ovtiles_version_exception();
    }
    OVTilesHeader h;
    h.rootDirectoryOffset = readLE(data + 8, 8);
    h.rootDirectoryLength = readLE(data + 16, 8);
    h.jsonMetadataOffset = readLE(data + 24, 8);
    h.jsonMetadataLength = readLE(data + 32, 8);
    h.leafDirectoriesOffset = readLE(data + 40, 8);
    h.leafDirectoriesLength = readLE(data + 48, 8);
    h.tileDataOffset = readLE(data + 56, 8);
    h.tileDataLength = readLE(data + 64, 8);
    h.addressedTilesCount = readLE(data + 72, 8);
    h.tileEntriesCount = readLE(data + 80, 8);
    h.tileContentsCount = readLE(data + 88, 8);
    h.clustered = data[96] == 1;
    h.internalCompression = data[97];
    h.tileCompression = data[98];
    h.tileType = data[99];
    h.minZoom = data[100];
    h.maxZoom = data[101];
    // The cast restores the sign: FF FF FF FF becomes -1.
    h.minLonE7 = static_cast<int32_t>(readLE(data + 102, 4));
    h.minLatE7 = static_cast<int32_t>(readLE(data + 106, 4));
    h.maxLonE7 = static_cast<int32_t>(readLE(data + 110, 4));
    h.maxLatE7 = static_cast<int32_t>(readLE(data + 114, 4));
    // Four ASCII zeros count as version 0 and not as the number 0x30303030.
    h.archiveVersion =
        std::memcmp(data + 118, "0000", 4) == 0 ? 0 : static_cast<uint32_t>(readLE(data + 118, 4));
    return h;
}

std::vector<TileEntry> deserializeDirectory(const uint8_t* data, std::size_t length) {
    const uint8_t* pos = data;
    const uint8_t* const end = data + length;
    const uint64_t count = decodeVarint(pos, end);
    // Every entry takes five varints of at least one byte each; checking this
    // before sizing the list keeps a hostile count from allocating gigabytes.
    if (count / 4 > length || count > static_cast<uint64_t>(end - pos) / 5) {
        throw malformed_directory_exception();
    }
    std::vector<TileEntry> entries(count);
    uint64_t lastId = 0;
    bool first = true;
    for (TileEntry& e : entries) {
        // Ids are stored as differences: 5, 1, 3 decode to 5, 6, 9. Only the first may be 0, which
        // gives tile id 0.
        const uint64_t delta = decodeVarint(pos, end);
        if (delta > std::numeric_limits<uint64_t>::max() - lastId) {
            throw malformed_directory_exception();
        }
        // A repeated id would give two answers for one tile (the entry
        // cursor takes one, the binary search may find the other).
        if (delta == 0 && !first) {
            throw malformed_directory_exception();
        }
        first = false;
        lastId += delta;
        e.tileId = lastId;
    }
    for (TileEntry& e : entries) {
        const uint64_t v = decodeVarint(pos, end);
        // Tested before the cast, which would silently drop the upper bits.
        if (v > std::numeric_limits<uint32_t>::max()) {
            throw malformed_directory_exception();
        }
        e.runLength = static_cast<uint32_t>(v);
    }
    for (TileEntry& e : entries) {
        const uint64_t v = decodeVarint(pos, end);
        if (v > std::numeric_limits<uint32_t>::max()) {
            throw malformed_directory_exception();
        }
        e.length = static_cast<uint32_t>(v);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const uint64_t v = decodeVarint(pos, end);
        // 0 means the data follows directly on the previous entry's; other values are the offset
        // plus one. After offset 100 and length 50, both 0 and 151 give 150.
        if (v == 0 && i > 0) {
            const TileEntry& previous = entries[i - 1];
            if (previous.offset > std::numeric_limits<uint64_t>::max() - previous.length) {
                throw malformed_directory_exception();
            }
            entries[i].offset = previous.offset + previous.length;
        } else {
            // An offset varint of 0 for the first entry has no predecessor to
            // follow and cannot stand for offset -1.
            if (v == 0) {
                throw malformed_directory_exception();
            }
            entries[i].offset = v - 1;
        }
    }
    for (TileEntry& e : entries) {
        const uint64_t v = decodeVarint(pos, end);
        if (v > 0xFFFF) {
            throw malformed_directory_exception();
        }
        e.version = static_cast<uint16_t>(v);
    }
    // Leftover bytes are an error, so a decoded buffer must be cut to its exact size before it
    // comes here.
    if (pos != end) {
        throw malformed_directory_exception();
    }
    return entries;
}

}  // namespace ovtiles
