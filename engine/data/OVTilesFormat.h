#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

/// The tile archive ("ovtiles"): the PMTiles version 3 layout with its own
/// magic, an archive file version in bytes 118-121, a fifth directory column
/// (tile versions) and archive-local tile ids. Everything here decodes bytes
/// that arrive from the network and checks every length before use.

namespace ovtiles {

class ovtiles_magic_number_exception : public std::exception {
public:
    const char* what() const noexcept override { return "ovtiles magic number exception"; }
};

class ovtiles_version_exception : public std::exception {
public:
    const char* what() const noexcept override { return "ovtiles version: must be 3"; }
};

class malformed_directory_exception : public std::exception {
public:
    const char* what() const noexcept override { return "malformed directory exception"; }
};

class varint_too_long_exception : public std::exception {
public:
    const char* what() const noexcept override { return "varint too long exception"; }
};

class end_of_buffer_exception : public std::exception {
public:
    const char* what() const noexcept override { return "end of buffer exception"; }
};

}  // namespace ovtiles

/// The decoded 127-byte archive header.
struct OVTilesHeader {
    static constexpr std::size_t kSize = 127;

    uint64_t rootDirectoryOffset = 0;
    uint64_t rootDirectoryLength = 0;
    uint64_t jsonMetadataOffset = 0;
    uint64_t jsonMetadataLength = 0;
    uint64_t leafDirectoriesOffset = 0;
    uint64_t leafDirectoriesLength = 0;
    uint64_t tileDataOffset = 0;
    uint64_t tileDataLength = 0;
    uint64_t addressedTilesCount = 0;
    uint64_t tileEntriesCount = 0;
    uint64_t tileContentsCount = 0;
    bool clustered = false;
    uint8_t internalCompression = 0;
    uint8_t tileCompression = 0;
    uint8_t tileType = 0;
    uint8_t minZoom = 0;
    uint8_t maxZoom = 0;
    int32_t minLonE7 = 0;
    int32_t minLatE7 = 0;
    int32_t maxLonE7 = 0;
    int32_t maxLatE7 = 0;
    uint32_t archiveVersion = 0;
};

/// One directory entry. In a root directory a run length of 0 names a leaf
/// directory; n >= 1 means n consecutive ids share the data. An all-zero
/// entry stands for a tile that is not listed.
struct TileEntry {
    uint64_t tileId = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    uint32_t runLength = 0;
    uint16_t version = 0;
    friend constexpr bool operator==(const TileEntry&, const TileEntry&) noexcept = default;
};

namespace ovtiles {

/// Internal compressions the reader accepts for directories.
inline constexpr uint8_t kCompressionNone = 1;
inline constexpr uint8_t kCompressionZstd = 4;

/// Unsigned LEB128 from [pos, end); advances pos.
uint64_t decodeVarint(const uint8_t*& pos, const uint8_t* end);

/// Header from the first bytes of an archive.
OVTilesHeader deserializeHeader(const uint8_t* data, std::size_t length);

/// Directory from its decompressed bytes (five columns).
std::vector<TileEntry> deserializeDirectory(const uint8_t* data, std::size_t length);

}  // namespace ovtiles
