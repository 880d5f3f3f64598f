/*
 * Turns one byte range of a tile archive into the texts that a request and the logs need. The
 * start is fixed at construction, while addEntry can extend the length. The texts are built from
 * the current values on each call, so they change as tiles are appended.
 */
#include "data/MercatorTileDownloadTask.h"

#include <fmt/format.h>

#include "data/TileIds.h"

MercatorTileDownloadTask::MercatorTileDownloadTask(Type type, TileInfo::Type kind,
                                                   const MercatorTile& archive, uint64_t offset,
                                                   uint64_t length, uint64_t leafKey)
    : type(type),
      kind(kind),
      archive(archive),
      leafKey(leafKey),
      offset_(offset),
      length_(length) {}

// Takes a plain int, so a value outside the enum can arrive; it yields null, which debugText
// replaces with an empty string before formatting.
const char* MercatorTileDownloadTask::typeName(int type) noexcept {
    switch (type) {
        case PMTilesHeader:
            return "PMTilesHeader";
        case PMTilesLeaves:
            return "PMTilesLeaves";
        case Tiles:
            return "Tiles";
        default:
            return nullptr;
    }
}

std::string MercatorTileDownloadTask::urlPath() const {
    return MercatorTileInfo::serverPath(kind) + MercatorTileInfo::archiveName(archive);
}

std::string MercatorTileDownloadTask::rangeText() const {
    // Both ends are inclusive: offset 0 with length 256 gives 0-255.
    return fmt::format("{}-{}", offset_, offset_ + length_ - 1);
}

std::string MercatorTileDownloadTask::description() const {
    return fmt::format("{}{}x{}y{}s{}l{}t{}", TileInfo::typeLetter(kind), archive.z(), archive.x(),
                       archive.y(), offset_, length_, id);
}

std::string MercatorTileDownloadTask::debugText(bool withDetails) const {
    const char* typeText = typeName(type);
    std::string text =
        fmt::format("[{}] {}, {}: {}[{}] range: bytes {}", id, typeText ? typeText : "", urlPath(),
                    offset_, length_, rangeText());
    if (withDetails) {
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const auto& part = parts_[i];
            const TileZxy zxy = zxyFromTileId(part.tileId);
            text += fmt::format(", {}: {} {}/{}/{}: {}[{}]", i, part.tileId, zxy.z, zxy.x, zxy.y,
                                part.offset, part.length);
        }
    }
    return text;
}

void MercatorTileDownloadTask::addEntry(const TilePart& part, bool addLength) {
    parts_.push_back(part);
    // Only the end of the range moves, so bytes added here must directly follow those already
    // covered. Tiles of 300 and 200 bytes, then one sharing the last 200 without addLength, make
    // three parts but add 500 bytes.
    if (addLength) {
        length_ += part.length;
    }
}
