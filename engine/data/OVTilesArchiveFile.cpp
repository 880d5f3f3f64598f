/*
 * Holds a whole tile archive in memory and answers tile lookups from it. open reads the file and
 * passes the bytes to fromBytes, which builds the reader, loads every leaf directory and checks
 * the tile data section against the buffer. After that entryOf resolves a tile to an entry inside
 * that section, and exists and read both rest on it. A std::exception from the reader or from
 * decompression ends here as a null pointer or an empty entry.
 */
#include "data/OVTilesArchiveFile.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>

#include "core/ZstandardD.h"
#include "data/OvtTile.h"
#include "data/TileIds.h"

std::unique_ptr<OVTilesArchiveFile> OVTilesArchiveFile::open(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return nullptr;
    // The file was opened at its end, so tellg gives its length. A failed tellg gives -1, which
    // the cast turns into a huge value that the length test rejects.
    const auto size = static_cast<std::uint64_t>(file.tellg());
    if (size > kMaxBytes) {
        spdlog::warn("tilearchive: {} is longer than {} bytes", path, kMaxBytes);
        return nullptr;
    }
    file.seekg(0);
    std::vector<std::uint8_t> bytes(size);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return nullptr;
    auto archive = fromBytes(std::move(bytes));
    if (!archive)
        spdlog::warn("tilearchive: {} is no tile archive", path);
    return archive;
}

std::unique_ptr<OVTilesArchiveFile> OVTilesArchiveFile::fromBytes(std::vector<std::uint8_t> bytes) {
    std::unique_ptr<OVTilesArchiveFile> archive(new OVTilesArchiveFile);
    archive->bytes_ = std::move(bytes);
    archive->directories_ = std::make_unique<ZstandardD>();
    const std::vector<std::uint8_t>& data = archive->bytes_;
    try {
        archive->reader_ = std::make_unique<OVTilesReaderString>(data.data(), data.size(),
                                                                  archive->directories_.get());
        const OVTilesHeader& header = archive->reader_->header();
        // Every leaf the root names, each inside the leaf section.
        for (const TileEntry& entry : archive->reader_->rootDirectory()) {
            if (entry.runLength != 0)
                continue;
            const std::uint64_t start = header.leafDirectoriesOffset + entry.offset;
            // Comparing the length with what is left after the offset avoids a sum that could
            // wrap: in a section of 1000 bytes an entry at 900 with length 200 fails, as 200 >
            // 100.
            if (entry.offset > header.leafDirectoriesLength ||
                entry.length > header.leafDirectoriesLength - entry.offset || start > data.size() ||
                entry.length > data.size() - start)
                return nullptr;
            archive->reader_->addLeafDirectory(entry.tileId, data.data() + start, entry.length);
        }
        // read forms its pointers without a bounds test of its own and relies on this one.
        if (header.tileDataOffset > data.size() ||
            header.tileDataLength > data.size() - header.tileDataOffset)
            return nullptr;
    } catch (const std::exception& e) {
        spdlog::debug("tilearchive: {}", e.what());
        return nullptr;
    }
    return archive;
}

TileEntry OVTilesArchiveFile::entryOf(const MercatorTile& tile) const {
    // The zoom test comes before the casts, so a negative zoom does not reach the narrowing to
    // uint8_t.
    if (tile.z() < minZoom() || tile.z() > maxZoom() || tile.z() > 5)
        return {};
    try {
        const TileEntry entry = reader_->getEntry(tileIdFromZxy(static_cast<std::uint8_t>(tile.z()),
                                                                static_cast<std::uint32_t>(tile.x()),
                                                                static_cast<std::uint32_t>(tile.y())));
        const OVTilesHeader& header = reader_->header();
        // The all-zero entry of an unlisted tile ends here too, so callers need to test only the
        // length.
        if (entry.length == 0 || entry.offset > header.tileDataLength ||
            entry.length > header.tileDataLength - entry.offset)
            return {};
        return entry;
    } catch (const std::exception&) {
        return {};
    }
}

bool OVTilesArchiveFile::exists(const MercatorTile& tile) const { return entryOf(tile).length > 0; }

std::shared_ptr<const std::string> OVTilesArchiveFile::read(const MercatorTile& tile,
                                                            ZstandardD& decompressor) const {
    const TileEntry entry = entryOf(tile);
    if (entry.length == 0)
        return nullptr;
    const std::uint8_t* blob = bytes_.data() + reader_->header().tileDataOffset + entry.offset;
    try {
        return decompressOvtPayload(blob, entry.length, decompressor);
    } catch (const std::exception& e) {
        spdlog::debug("tilearchive: tile {}: {}", tile.toString("/"), e.what());
        return nullptr;
    }
}
