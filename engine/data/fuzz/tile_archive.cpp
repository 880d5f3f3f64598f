// Tile archives as they arrive: the header answer (header and root
// directory), the leaf directories it names, and the two ways an entry is
// found (the entry cursor of runs and the single lookup), which must agree.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <set>
#include <vector>

#include "FuzzSupport.h"
#include "core/ZstandardD.h"
#include "data/OVTilesReader.h"
#include "data/TileArchiveJob.h"
#include "data/TileIds.h"

namespace {

/// The entry, or none when the lookup throws.
template <typename Lookup>
std::optional<TileEntry> attempt(Lookup&& lookup) {
    try {
        return lookup();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static ZstandardD decompressor;
    static const std::uint64_t kIdLimit = tileIdFromZxy(26, 0, 0);  // local zooms 0..25
    const MercatorTile archive(6, 33, 22);
    std::optional<OVTilesReaderString> reader;
    try {
        reader.emplace(data, size, &decompressor);
    } catch (const std::exception&) {
        return 0;
    }
    const OVTilesHeader& header = reader->header();
    std::set<std::uint64_t> ids;
    for (const TileEntry& root : reader->rootDirectory()) {
        ids.insert(root.tileId);
        if (root.runLength != 0)
            continue;
        const std::uint64_t at = header.leafDirectoriesOffset + root.offset;
        if (at < header.leafDirectoriesOffset || at > size || root.length > size - at)
            continue;
        try {
            reader->addLeafDirectory(root.tileId, data + at, root.length);
        } catch (const std::exception&) {
        }
        if (const auto* leaf = reader->leafDirectory(root.tileId)) {
            for (std::size_t i = 0; i < leaf->size() && i < 4096; ++i)
                ids.insert((*leaf)[i].tileId);
        }
    }
    std::set<std::uint64_t> probes;
    for (const std::uint64_t id : ids) {
        for (const std::uint64_t probe : {id - 1, id, id + 1}) {
            if (probe < kIdLimit)
                probes.insert(probe);
        }
        if (probes.size() > 20000)
            break;
    }
    TileArchiveJob::EntryCursor cursor(*reader, archive);
    for (const std::uint64_t id : probes) {
        const auto single = attempt([&] { return TileArchiveJob::entryOf(*reader, archive, id); });
        const auto stepped = attempt([&] { return cursor.at(id); });
        if (single != stepped)
            std::abort();  // the cursor and the lookup disagree
    }
    return 0;
}
