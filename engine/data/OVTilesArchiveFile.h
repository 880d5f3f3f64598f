#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/MercatorTile.h"
#include "data/OVTilesReader.h"

class ZstandardD;

/// A whole tile archive of Ovt map tiles held on this computer (the world
/// base map the content server serves as its zooms 0-5), read into memory
/// at once and checked as a download checks what arrives.
class OVTilesArchiveFile {
public:
    /// Longest archive read.
    static constexpr std::uint64_t kMaxBytes = 64ull << 20;

    /// The archive at `path`; none (logged) when it is missing, too long or
    /// no sound archive.
    static std::unique_ptr<OVTilesArchiveFile> open(const std::string& path);
    /// The same from bytes in memory.
    static std::unique_ptr<OVTilesArchiveFile> fromBytes(std::vector<std::uint8_t> bytes);

    int minZoom() const noexcept { return reader_->header().minZoom; }
    int maxZoom() const noexcept { return reader_->header().maxZoom; }
    /// Whether the archive lists the tile.
    bool exists(const MercatorTile& tile) const;
    /// The tile's vector tile bytes; none when it is not listed or cannot
    /// be read.
    std::shared_ptr<const std::string> read(const MercatorTile& tile, ZstandardD& decompressor) const;

private:
    OVTilesArchiveFile() = default;
    TileEntry entryOf(const MercatorTile& tile) const;

    std::vector<std::uint8_t> bytes_;
    std::unique_ptr<ZstandardD> directories_;
    std::unique_ptr<OVTilesReaderString> reader_;
};
