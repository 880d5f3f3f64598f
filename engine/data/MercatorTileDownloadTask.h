#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/DownloadTask.h"
#include "data/MercatorTile.h"
#include "data/TileInfo.h"

/// One tile carried by a Tiles request: the directory entry with the tile's
/// global id and the position of its bytes inside the answer.
struct TilePart {
    uint64_t tileId = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    uint32_t runLength = 0;
    uint16_t version = 0;
};

/// A byte range of one tile archive on the content server: its header (with
/// the root directory), one leaf directory, or a run of tiles.
class MercatorTileDownloadTask final : public DownloadTask {
public:
    enum Type : int32_t { PMTilesHeader = 0, PMTilesLeaves = 1, Tiles = 2 };

    MercatorTileDownloadTask(Type type, TileInfo::Type kind, const MercatorTile& archive,
                             uint64_t offset, uint64_t length, uint64_t leafKey = 0);

    static const char* typeName(int type) noexcept;

    std::string urlPath() const override;
    std::string rangeText() const override;
    /// Compact key: kind letter, archive, offset, length and id (D6x33y22s0l256t17).
    std::string description() const override;
    uint64_t offset() const override { return offset_; }
    uint64_t lastByte() const override { return offset_ + length_ - 1; }
    uint64_t length() const override { return length_; }
    std::string debugText(bool withDetails) const override;

    /// Appends a tile; with `addLength` the range grows by the tile's bytes
    /// (not for a tile that shares the previous tile's bytes).
    void addEntry(const TilePart& part, bool addLength);

    const Type type;
    const TileInfo::Type kind;
    const MercatorTile archive;
    const uint64_t leafKey;
    const std::vector<TilePart>& parts() const noexcept { return parts_; }

private:
    uint64_t offset_;
    uint64_t length_;
    std::vector<TilePart> parts_;
};
