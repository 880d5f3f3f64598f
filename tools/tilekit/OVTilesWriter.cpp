/*
 * Packs a sorted map of tiles into a single archive with a two-level directory. Tile bytes are
 * first deduplicated into one data block while directory entries are collected; the entries are
 * then cut into leaves, and a root lists the leaves. Only when all sizes are settled are the
 * header offsets computed and the sections joined in the same order. Offsets inside directories
 * are relative to their own section, so they hold wherever that section ends up in the file.
 */
#include "tilekit/OVTilesWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "data/TileIds.h"
#include "tilekit/Zstd.h"

namespace tilekit {

namespace {

// Overwrites existing bytes, lowest byte first; the caller must have sized the buffer.
void putLE(std::vector<uint8_t>& out, std::size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

std::vector<uint8_t> compressDirectory(const std::vector<uint8_t>& raw, uint8_t compression) {
    if (compression == 1) {
        return raw;
    }
    if (compression == 4) {
        return zstdCompress(raw.data(), raw.size(), 19);
    }
    throw std::invalid_argument("ovtiles: unsupported internal compression");
}

}  // namespace

// Writes seven bits per byte, lowest group first, with the high bit set on all but the last byte:
// 300 becomes AC 02.
void appendVarint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

// Writes column by column rather than entry by entry, which puts similar small numbers side by
// side and helps compression.
std::vector<uint8_t> serializeDirectory(const std::vector<DirectoryEntry>& entries) {
    std::vector<uint8_t> out;
    appendVarint(out, entries.size());
    uint64_t last = 0;
    for (const DirectoryEntry& e : entries) {
        // Ids are stored as differences, so 5, 6, 9 becomes 5, 1, 3. The entries must be in
        // ascending order, or the unsigned subtraction wraps round.
        appendVarint(out, e.tileId - last);
        last = e.tileId;
    }
    for (const DirectoryEntry& e : entries) {
        appendVarint(out, e.runLength);
    }
    for (const DirectoryEntry& e : entries) {
        appendVarint(out, e.length);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool contiguous =
            i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length;
        // 0 means that the data begins where the previous entry's ends; real offsets are shifted
        // by one so that offset 0 remains distinct. Entries at 0 and 10, the first 10 bytes long,
        // are written as 1 and 0.
        appendVarint(out, contiguous ? 0 : entries[i].offset + 1);
    }
    for (const DirectoryEntry& e : entries) {
        appendVarint(out, e.version);
    }
    return out;
}

std::vector<uint8_t> writeOVTiles(const std::map<uint64_t, ArchiveTile>& tiles,
                                  const OVTilesOptions& options) {
    // Tile data with equal contents stored once; consecutive equal tiles
    // become one entry with a run length.
    std::vector<uint8_t> data;
    // Maps the complete tile bytes to their offset in the data block, so a match means equal
    // contents and not just equal hashes.
    std::unordered_map<std::string, uint64_t> stored;
    std::vector<DirectoryEntry> entries;
    uint64_t contents = 0;
    for (const auto& [id, tile] : tiles) {
        std::string key(tile.data.begin(), tile.data.end());
        if (!entries.empty()) {
            DirectoryEntry& previous = entries.back();
            // The map yields ids in ascending order, so only the last entry can be extended. Ids
            // 7, 8 and 9 with equal bytes and version become one entry with id 7 and run length 3.
            // A gap or another version starts a new entry, which can still share the stored bytes
            // below.
            if (previous.tileId + previous.runLength == id && previous.version == tile.version &&
                previous.length == tile.data.size() &&
                std::memcmp(data.data() + previous.offset, tile.data.data(), tile.data.size()) ==
                    0) {
                ++previous.runLength;
                continue;
            }
        }
        uint64_t offset = 0;
        const auto it = stored.find(key);
        if (it != stored.end()) {
            offset = it->second;
        } else {
            offset = data.size();
            data.insert(data.end(), tile.data.begin(), tile.data.end());
            stored.emplace(std::move(key), offset);
            ++contents;
        }
        entries.push_back(
            DirectoryEntry{id, offset, static_cast<uint32_t>(tile.data.size()), 1, tile.version});
    }
    // The keys are full copies of the distinct contents and are not needed for the directories.
    stored.clear();

    // Clients fetch the first 256 bytes (header and root directory) in one
    // request, so the root must fit behind the 127-byte header: larger leaves
    // until it does.
    std::vector<uint8_t> leaves;
    std::vector<uint8_t> rootBytes;
    // Each round rebuilds all leaves with twice the entries, so a leaf may end up larger than the
    // option asks. 10000 entries at 4096 give 3 leaves, then 2, then 1. The minimum of 1 lets the
    // inner loop advance, and a leaf size that holds everything ends the search even if the root
    // is still too big.
    for (std::size_t leafSize = std::max<std::size_t>(options.leafSize, 1);; leafSize *= 2) {
        leaves.clear();
        std::vector<DirectoryEntry> root;
        for (std::size_t first = 0; first < entries.size(); first += leafSize) {
            const std::size_t last = std::min(entries.size(), first + leafSize);
            std::vector<DirectoryEntry> leaf(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                             entries.begin() + static_cast<std::ptrdiff_t>(last));
            const std::vector<uint8_t> bytes =
                compressDirectory(serializeDirectory(leaf), options.internalCompression);
            // The offset counts from the start of the leaves section, and run length 0 marks the
            // entry as a leaf directory instead of a tile.
            root.push_back(DirectoryEntry{leaf.front().tileId, leaves.size(),
                                          static_cast<uint32_t>(bytes.size()), 0, 0});
            leaves.insert(leaves.end(), bytes.begin(), bytes.end());
        }
        rootBytes = compressDirectory(serializeDirectory(root), options.internalCompression);
        if (127 + rootBytes.size() <= 256 || leafSize >= entries.size()) {
            break;
        }
    }

    std::vector<uint8_t> out(127, 0);
    std::memcpy(out.data(), "OVTiles", 7);
    out[7] = 3;
    const uint64_t rootOffset = 127;
    // These sums must follow the order in which the sections are appended at the end.
    const uint64_t metadataOffset = rootOffset + rootBytes.size();
    const uint64_t leavesOffset = metadataOffset + options.metadataJson.size();
    const uint64_t dataOffset = leavesOffset + leaves.size();
    // Counts tile ids, while the entry count has runs folded and the contents count has duplicates
    // removed. Ids 1, 2, 3 and 5 with the same bytes and version give 4, 2 and 1.
    uint64_t addressed = 0;
    for (const DirectoryEntry& e : entries) {
        addressed += e.runLength;
    }
    putLE(out, 8, rootOffset, 8);
    putLE(out, 16, rootBytes.size(), 8);
    putLE(out, 24, metadataOffset, 8);
    putLE(out, 32, options.metadataJson.size(), 8);
    putLE(out, 40, leavesOffset, 8);
    putLE(out, 48, leaves.size(), 8);
    putLE(out, 56, dataOffset, 8);
    putLE(out, 64, data.size(), 8);
    putLE(out, 72, addressed, 8);
    putLE(out, 80, entries.size(), 8);
    putLE(out, 88, contents, 8);
    out[96] = 1;
    out[97] = options.internalCompression;
    out[98] = options.tileCompression;
    out[99] = options.tileType;
    // Lowest and highest zoom come from the first and last id, which relies on ids growing with
    // zoom.
    out[100] = tiles.empty() ? 0 : zxyFromTileId(tiles.begin()->first).z;
    out[101] = tiles.empty() ? 0 : zxyFromTileId(tiles.rbegin()->first).z;
    // The casts keep the two's complement bits, so negative coordinates survive the unsigned
    // writer.
    putLE(out, 102, static_cast<uint32_t>(options.minLonE7), 4);
    putLE(out, 106, static_cast<uint32_t>(options.minLatE7), 4);
    putLE(out, 110, static_cast<uint32_t>(options.maxLonE7), 4);
    putLE(out, 114, static_cast<uint32_t>(options.maxLatE7), 4);
    putLE(out, 118, options.archiveVersion, 4);
    out.insert(out.end(), rootBytes.begin(), rootBytes.end());
    out.insert(out.end(), options.metadataJson.begin(), options.metadataJson.end());
    out.insert(out.end(), leaves.begin(), leaves.end());
    out.insert(out.end(), data.begin(), data.end());
    // That first request must be answered whole (a shorter answer reads as
    // a fault): a small archive ends in bytes no section addresses.
    if (out.size() < 256) {
        out.resize(256, 0);
    }
    return out;
}

}  // namespace tilekit
