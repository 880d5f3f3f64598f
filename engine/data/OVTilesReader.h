#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "data/OVTilesFormat.h"

class ZstandardD;

/// Finds where a tile lies in one tile archive. Built from the archive's first
/// bytes (header and root directory); the leaf directories are added as the
/// caller fetches them. Lookups are two-level: the root names the leaf, the
/// leaf lists the tile.
class OVTilesReader {
public:
    virtual ~OVTilesReader() = default;

    const OVTilesHeader& header() const noexcept { return header_; }
    const std::vector<TileEntry>& rootDirectory() const noexcept { return root_; }

    /// The last root entry whose id is not above the archive-local id.
    TileEntry getRootEntry(uint64_t localId) const;
    /// Decompresses and decodes a leaf directory and files it under the root
    /// entry's id, replacing an earlier one; unchanged when decoding fails.
    void addLeafDirectory(uint64_t leafKey, const uint8_t* data, std::size_t length);
    bool hasLeafDirectory(uint64_t leafKey) const;
    const std::vector<TileEntry>* leafDirectory(uint64_t leafKey) const;
    /// Entry of a tile by its global id; the all-zero entry when its leaf
    /// does not list it.
    TileEntry getEntry(uint64_t globalId) const;

    /// Directory bytes as stored (internal compression) to decoded bytes.
    std::vector<uint8_t> decompress(const uint8_t* data, std::size_t length) const;

    /// Largest decompressed directory accepted (a directory states its own
    /// size, which must not decide how much memory a hostile archive takes).
    static constexpr uint64_t kMaxDirectoryBytes = 64ull << 20;

protected:
    explicit OVTilesReader(ZstandardD* decompressor) : decompressor_(decompressor) {}

    OVTilesHeader header_;
    std::vector<TileEntry> root_;
    std::map<uint64_t, std::vector<TileEntry>> leaves_;
    ZstandardD* decompressor_ = nullptr;
};

/// Reader over the first bytes of an archive held in memory.
class OVTilesReaderString : public OVTilesReader {
public:
    OVTilesReaderString(const uint8_t* data, std::size_t length, ZstandardD* decompressor);
};
