// Planning the range requests of a download from an archive's directories as
// the content server sends them (header answer with the root directory, the
// leaf directories it names): the runs of wanted tiles, the leaves they need
// and the tile requests. Every planned tile lies inside its request, every
// request inside the archive's tile data, and no request grows beyond the
// limit by more than its last tile.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "core/ZstandardD.h"
#include "data/MercatorTileDownloadJob.h"
#include "data/OVTilesReader.h"
#include "data/TileArchiveJob.h"
#include "data/TileIds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    static const std::uint64_t kIdLimit = tileIdFromZxy(26, 0, 0);
    // A small request limit, so that splitting is reached with small inputs.
    constexpr std::uint64_t kMaxBytes = 4096;
    const MercatorTile archive(6, 33, 22);
    std::optional<OVTilesReaderString> reader;
    try {
        reader.emplace(data, size, &decompressor);
    } catch (const std::exception&) {
        return 0;
    }
    const OVTilesHeader& header = reader->header();
    const std::vector<TileEntry>& root = reader->rootDirectory();
    std::vector<std::uint64_t> wanted;
    for (const TileEntry& entry : root) {
        if (entry.runLength == 0) {
            const std::uint64_t at = header.leafDirectoriesOffset + entry.offset;
            if (at >= header.leafDirectoriesOffset && at <= size && entry.length <= size - at) {
                try {
                    reader->addLeafDirectory(entry.tileId, data + at, entry.length);
                } catch (const std::exception&) {
                }
            }
        }
        // Ids around each entry, as a wanted area picks them.
        for (std::uint64_t k = 0; k < 3 && wanted.size() < 4096; ++k) {
            if (entry.tileId + k < kIdLimit)
                wanted.push_back(entry.tileId + k);
        }
    }
    const std::vector<TileArchiveJob::Run> runs = TileArchiveJob::makeRuns(wanted);
    std::uint64_t previousEnd = 0;
    for (const auto& [first, count] : runs) {
        if (count == 0 || (previousEnd != 0 && first <= previousEnd))
            std::abort();  // runs must be non-empty, ascending and apart
        previousEnd = first + count;
    }
    for (const std::size_t index : TileArchiveJob::rootEntriesCovering(root, runs)) {
        if (index >= root.size())
            std::abort();
    }
    std::vector<std::shared_ptr<MercatorTileDownloadTask>> tasks;
    try {
        tasks = MercatorTileDownloadJob::planTileRequests(TileInfo::Type::Ovt, archive, *reader,
                                                          runs, kMaxBytes);
    } catch (const std::exception&) {
        return 0;  // a directory that contradicts itself: refused as a whole
    }
    const std::uint64_t dataEnd = header.tileDataOffset + header.tileDataLength;
    for (const auto& task : tasks) {
        if (task->length() == 0 || task->offset() < header.tileDataOffset ||
            task->offset() + task->length() > dataEnd || task->parts().empty())
            std::abort();  // an empty request, or one outside the tile data
        std::uint64_t largest = 0;
        for (const TilePart& part : task->parts()) {
            if (part.length == 0 || part.offset + part.length > task->length())
                std::abort();  // a tile outside its own request
            largest = std::max<std::uint64_t>(largest, part.length);
        }
        if (task->length() > kMaxBytes + largest)
            std::abort();  // the request went on growing past the limit
    }
    if (MercatorTileDownloadJob::interleaveKinds(tasks).size() != tasks.size())
        std::abort();
    return 0;
}
