#include "app/Common/bridge/PlaceNames_Bridge.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "core/WorldMeters.h"
#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/MetadataReader.h"
#include "data/SqliteTilesReader.h"
#include "data/TileInfo.h"

namespace {

bool startsWithNoCase(const std::string& name, const std::string& prefix) {
    if (prefix.size() > name.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

std::vector<BridgePlace> PlaceNames_Bridge::find(const std::vector<std::int64_t>& tileHashes,
                                                 const std::string& text, std::size_t limit) {
    std::vector<BridgePlace> places;
    if (text.empty())
        return places;
    const auto reader = createSqliteTilesMetadataReader(TileInfo::Met);
    if (!reader)
        return places;
    ZstandardD decompressor;
    for (std::int64_t hash : tileHashes) {
        std::shared_ptr<MetadataReader> tile;
        try {
            tile = reader->read(MercatorTile::fromHash(hash), decompressor);
        } catch (const std::exception& error) {
            spdlog::warn("places: metadata tile {} cannot be read: {}", hash, error.what());
            continue;
        }
        if (!tile)
            continue;
        for (int i = 0; i < tile->count() && places.size() < limit; ++i) {
            const auto entry = tile->entry(i);
            if (!entry || entry->position.y < 0)
                continue;
            const std::string name = tile->name(i);
            if (!startsWithNoCase(name, text) && !startsWithNoCase(tile->secondName(i), text))
                continue;
            const LatLng position = metersToLatLng(entry->position);
            places.push_back({name, position.latitude, position.longitude, entry->elevation});
        }
    }
    return places;
}
