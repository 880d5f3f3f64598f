#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tilekit {

/// One tile to place in an archive: its bytes and the version the directory
/// lists for it.
struct ArchiveTile {
    std::vector<uint8_t> data;
    uint16_t version = 0;
};

struct OVTilesOptions {
    /// Archive file version written at bytes 118-121.
    uint32_t archiveVersion = 0;
    uint8_t tileType = 0;
    uint8_t tileCompression = 1;
    /// 1 none or 4 zstd, for the directories.
    uint8_t internalCompression = 4;
    /// Leaf directories hold at most this many entries.
    std::size_t leafSize = 4096;
    int32_t minLonE7 = -1800000000;
    int32_t minLatE7 = -850511287;
    int32_t maxLonE7 = 1800000000;
    int32_t maxLatE7 = 850511287;
    std::string metadataJson = "{}";
};

/// Builds an archive from tiles keyed by their archive-local id: the 127-byte
/// header, a root directory that names only leaf directories (run length 0),
/// JSON metadata, the leaf directories, then the tile data. Equal contents
/// are stored once; consecutive ids with equal contents share one entry with
/// a run length. Every directory has the fifth (version) column.
std::vector<uint8_t> writeOVTiles(const std::map<uint64_t, ArchiveTile>& tiles,
                                  const OVTilesOptions& options);

/// Directory bytes (five columns, not compressed) of entries sorted by id.
struct DirectoryEntry {
    uint64_t tileId = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    uint32_t runLength = 0;
    uint16_t version = 0;
};
std::vector<uint8_t> serializeDirectory(const std::vector<DirectoryEntry>& entries);

void appendVarint(std::vector<uint8_t>& out, uint64_t value);

}  // namespace tilekit
