#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "core/MemoryBuffer.h"
#include "core/WorldMeters.h"

class ZstandardD;

/// One point of interest of a metadata tile.
struct MetadataEntry {
    int32_t id = 0;
    /// World metres (Y, X); (-1, -1) when the tile stores no position.
    WorldMeters position{-1.0, -1.0};
    int16_t elevation = 0;
    int16_t calcElevation = 0;
    int16_t importance = -1;
    int32_t type = 0;
    uint8_t extra = 0;
};

/// Reads a whole metadata (met) tile: a 100-byte header whose flags say which
/// fields the entry records hold, then the entries, names, optional second
/// names, extra bytes, region lists and character set. Every offset in the
/// tile is checked against its section and the data before it is used: a
/// malformed tile throws, it is never read outside its bytes.
class MetadataReader {
public:
    virtual ~MetadataReader() = default;

    int32_t fileVersion() const noexcept { return fileVersion_; }
    int32_t version() const noexcept { return version_; }
    int32_t count() const noexcept { return count_; }
    int32_t x() const noexcept { return x_; }
    int32_t y() const noexcept { return y_; }
    int32_t z() const noexcept { return z_; }
    bool compressed() const noexcept { return compressed_; }

    /// Name i; "?" when i is not below the entry count.
    std::string name(int i) const;
    /// Second name i; empty when absent.
    std::string secondName(int i) const;
    /// Region text of entry i; "?" without a regions section or out of range.
    std::string regions(int i) const;
    std::optional<MetadataEntry> entry(int i) const;
    const std::vector<MetadataEntry>& entries() const noexcept { return entries_; }
    const std::vector<std::string>& regionCodes() const noexcept { return regionCodes_; }
    /// Distinct two-letter prefixes of the region codes, sorted, joined by ",".
    std::string joinedCodes() const;
    bool hasCharset() const noexcept { return flags_[kCharset]; }
    const std::string& charset() const noexcept { return charset_; }

protected:
    explicit MetadataReader(ZstandardD& decompressor) : decompressor_(decompressor) {}

    /// Both steps read from `in`; strict makes a short read an error (files)
    /// instead of leaving the bytes zero (memory, header only).
    void readHeader(std::istream& in, bool strict);
    void readData(std::istream& in, bool strict);

private:
    enum Flag {
        kSkip4,
        kId,
        kRegions,
        kSkip1,
        kSecondNames,
        kImportance,
        kSkip2,
        kShortPosition,
        kSkip8,
        kCharset,
        kTileFraction,
        kLongPosition,
        kExtraByte,
        kFlagCount
    };
    enum Offset {
        kEntriesStart,
        kEntriesEnd,
        kNamesStart,
        kNamesTextStart,
        kSecondNamesStart,
        kSecondNamesTextStart,
        kRegionsStart,
        kRegionIndexStart,
        kRegionCodeTableStart,
        kCharsetStart,
        kExtraByteStart,
        kUnused84,
        kOffsetCount
    };

    std::vector<uint8_t> readSection(std::istream& in, uint64_t start, uint64_t end, bool strict,
                                     bool decompress);
    uint64_t firstNonZero(std::initializer_list<Offset> offsets) const;
    void decodeEntries(const std::vector<uint8_t>& section);
    std::vector<std::string> decodeTexts(const std::vector<uint8_t>& section,
                                         uint64_t textStart) const;
    void decodeRegions(const std::vector<uint8_t>& section);
    WorldMeters positionOf(uint32_t u, uint32_t v) const;

    ZstandardD& decompressor_;
    uint64_t streamLength_ = 0;
    int32_t fileVersion_ = 0;
    int32_t version_ = 0;
    int32_t count_ = 0;
    int32_t value8_ = 0;
    int32_t value10_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t z_ = 0;
    bool compressed_ = false;
    bool flags_[kFlagCount] = {};
    uint32_t offsets_[kOffsetCount] = {};
    std::string charset_;
    std::vector<MetadataEntry> entries_;
    std::vector<std::string> names_;
    std::vector<std::string> secondNames_;
    std::vector<std::string> regionTexts_;
    std::vector<std::string> regionCodes_;
};

/// Reader of a tile file (legacy tiles).
class MetadataReaderFile : public MetadataReader {
public:
    /// Throws FileNotFoundException when the file cannot be opened.
    MetadataReaderFile(const std::string& path, ZstandardD& decompressor, bool headerOnly);

    const std::string& fileName() const noexcept { return fileName_; }
    const std::string& path() const noexcept { return path_; }

private:
    std::string fileName_;
    std::string path_;
    std::ifstream file_;
};

/// Reader of a tile blob in memory (tile containers); the memory is only
/// used during construction.
class MetadataReaderBuffer : public MetadataReader {
public:
    MetadataReaderBuffer(const void* data, std::size_t length, ZstandardD& decompressor,
                         bool headerOnly);
};
