/*
 * Finds places whose name begins with a text, either in the metadata tiles or in the "place" layer
 * of the vector map. Both searches open their own reader and decompressor for each call and keep
 * no state between calls. They go through the given tiles in order and collect matches up to the
 * limit, so the result is the first matches met, not the best ones. Unreadable tiles are logged
 * and passed over, and an empty text or a missing store gives an empty list.
 */
#include "app/Common/bridge/PlaceNames_Bridge.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>

#include "base/Utf8Text.h"
#include "core/WorldMeters.h"
#include "core/ZstandardD.h"
#include "data/MercatorTile.h"
#include "data/MetadataReader.h"
#include "data/SqliteTilesReader.h"
#include "data/TileInfo.h"
#include "map/tile/VectorTile.h"

namespace {

// Compares byte by byte. An empty prefix would match every name, which is why both searches turn
// an empty text away first.
bool startsWithNoCase(const std::string& name, const std::string& prefix) {
    // std::equal reads as many characters from the name as the prefix has, so a shorter name must
    // be ruled out before.
    if (prefix.size() > name.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
        // std::tolower is undefined for negative values, which the bytes of non-ASCII UTF-8
        // letters are where char is signed.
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
        // Only the reading is guarded, so that one bad tile costs its own places and the search
        // goes on with the next.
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
            // The second name only helps to find a place; the result carries the first name either
            // way.
            if (!startsWithNoCase(name, text) && !startsWithNoCase(tile->secondName(i), text))
                continue;
            const LatLng position = metersToLatLng(entry->position);
            places.push_back({name, position.latitude, position.longitude, entry->elevation});
        }
    }
    return places;
}

namespace {

/// The zoom whose map tiles name the hamlets too.
constexpr int kPlaceZoom = 12;

/// A text property of a map feature; empty when it has none. The tile is
/// outside data: bytes that are no UTF-8 are replaced before the name
/// reaches a list or a label.
std::string textProperty(const map::GeometryTileFeature& feature, const std::string& key) {
    // The pointer below points into this value, so the value has to stay alive until the text is
    // copied. A property that is not text counts as missing.
    const auto value = feature.propertyValue(key);
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? validUnicodeText(*text) : std::string();
}

}  // namespace

// Each area is broken down into its tiles of kPlaceZoom, and the "place" layer of each is
// searched. An area of zoom 8 covers 4^4 = 256 such tiles, one of zoom 10 only 16, so coarse areas
// make the search much longer.
std::vector<BridgePlace> PlaceNames_Bridge::findInMap(const std::vector<std::int64_t>& areaHashes,
                                                      const std::string& text, std::size_t limit) {
    std::vector<BridgePlace> places;
    if (text.empty())
        return places;
    const auto reader = createSqliteTilesOvtTileReader();
    if (!reader)
        return places;
    ZstandardD decompressor;
    for (std::int64_t hash : areaHashes) {
        const MercatorTile area = MercatorTile::fromHash(hash);
        // An area finer than zoom 12 has no descendants at that zoom and adds nothing.
        if (area.z() > kPlaceZoom)
            continue;
        for (const MercatorTile& tile : area.descendantsAtZoom(kPlaceZoom)) {
            // Checked before a tile is read, so a full list ends the whole search without
            // decompressing more data.
            if (places.size() >= limit)
                return places;
            std::unique_ptr<map::GeometryTileLayer> layer;
            try {
                if (!reader->exists(tile))
                    continue;
                const auto bytes = reader->read(tile, decompressor);
                if (!bytes)
                    continue;
                layer = map::VectorTileData(bytes).getLayer("place");
            } catch (const std::exception& error) {
                spdlog::warn("places: map tile {} cannot be read: {}", tile.toString("/"), error.what());
                continue;
            }
            // Worked out once for all features of the tile. Without a "place" layer the bounds
            // stay empty and the loop below does not run.
            const LatLngBounds bounds = layer ? tile.bounds() : LatLngBounds();
            for (std::size_t i = 0; layer && i < layer->featureCount() && places.size() < limit; ++i) {
                // Guarded feature by feature: a broken one is logged and the rest of its tile is
                // still searched.
                try {
                    const auto feature = layer->getFeature(i);
                    // Type 1 is a point in the vector tile format; lines and areas are passed
                    // over.
                    if (feature->geometryType() != 1)
                        continue;
                    // The shown name is "name", or "name:latin" when that is empty. A match on the
                    // Latin name alone still lists the place under its "name".
                    std::string name = textProperty(*feature, "name");
                    if (name.empty())
                        name = textProperty(*feature, "name:latin");
                    if (!startsWithNoCase(name, text) &&
                        !startsWithNoCase(textProperty(*feature, "name:latin"), text))
                        continue;
                    const auto& geometry = feature->geometries();
                    // The first point is taken below, so a feature without one has to be skipped
                    // here.
                    if (geometry.empty() || geometry.front().empty())
                        continue;
                    const map::TilePoint point = geometry.front().front();
                    // Tile units from the north-west corner, across the tile's
                    // Mercator square.
                    const double fx = static_cast<double>(point.x) / map::tileExtent;
                    const double fy = static_cast<double>(point.y) / map::tileExtent;
                    // The corners are the north-west and south-east ones. The point is placed
                    // between them in metres, not degrees, because latitude does not run evenly
                    // down a Mercator tile: fy 0.5 is half the metres but not the middle latitude.
                    const WorldMeters corner = latLngToMeters(LatLng(bounds.north, bounds.west));
                    const WorldMeters far = latLngToMeters(LatLng(bounds.south, bounds.east));
                    const LatLng position = metersToLatLng(WorldMeters(
                        corner.y + fy * (far.y - corner.y), corner.x + fx * (far.x - corner.x)));
                    places.push_back({name, position.latitude, position.longitude, 0});
                } catch (const std::exception& error) {
                    spdlog::warn("places: a feature of map tile {} cannot be read: {}",
                                 tile.toString("/"), error.what());
                }
            }
        }
    }
    return places;
}
