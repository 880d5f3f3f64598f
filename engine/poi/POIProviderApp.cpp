/*
 * Fills the list of points of interest around a position from metadata tiles on the device, in one
 * provider for SQLite tile stores and one for single tile files. Both walk the tile kinds, find
 * the local tiles, read each one and pass its records to the shared `takeRecords`, which places
 * them on the terrain's plane and filters them by range. `collectCharset` walks tiles the same way
 * for name characters and region codes. The codes text is the state guarded by a mutex: it is
 * built locally and swapped in at the end.
 */
#include "poi/POIProviderApp.h"

#include <cmath>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/LocalPlaneTables.h"
#include "core/Localization.h"
#include "data/LegacyTileManager.h"
#include "data/MercatorTileManager.h"
#include "data/MetadataReader.h"
#include "data/RectDataSet.h"
#include "data/SqliteTilesReader.h"
#include "poi/MetadataConfig.h"
#include "poi/POI.h"

namespace {

int rounded(double v) {
    return static_cast<int>(std::lround(v));
}

// Web Mercator stretches without limit towards the poles, so latitudes stop at 85 degrees. NaN
// fails the comparisons and counts as invalid.
bool validLatLng(const LatLng& p) {
    return p.latitude >= -85.0 && p.latitude <= 85.0 && p.longitude >= -180.0 &&
           p.longitude <= 180.0;
}

/// Adds the tile's characters: its charset when it carries one, else every
/// name.
void addTileCharset(const MetadataReader& reader, const CharsetSink& glyphs) {
    // An empty sink is allowed: the caller then still gathers the region codes.
    if (!glyphs)
        return;
    if (reader.hasCharset()) {
        glyphs(reader.charset());
        return;
    }
    for (int i = 0; i < reader.count(); ++i)
        glyphs(localizedName(reader.name(i)));
}

}  // namespace

// Asked anew on each load, so a change of the shown categories takes effect with the next one. The
// order puts Met records first in the list.
std::vector<TileInfo::Type> POIProvider::tileKinds() {
    std::vector<TileInfo::Type> kinds{TileInfo::Met};
    if (MetadataConfig::anyAmenityShown())
        kinds.push_back(TileInfo::Amenity);
    return kinds;
}

void logFoundTiles(std::size_t count, TileInfo::Type kind, const WorldMeters& position) {
    const AreaTile tile = metersToTile(position);
    spdlog::debug("poiprovider: found {} {} tiles, center grid point: {}/{}, tile:{}/{}", count,
                  TileInfo::typeName(kind), rounded(position.x), rounded(position.y), tile.column,
                  tile.row);
}

// Appends the records that pass three tests: inside the plane tables, nearer than both the radius
// and the range of the kind, and, when far away, high or important enough. It does not clear the
// list, so the results of several tiles and kinds add up.
void takeRecords(const MetadataReader& reader, TileInfo::Type kind, const RectDataSet& terrain,
                 const WorldMeters& position, float radius,
                 std::vector<std::shared_ptr<POI>>& pois) {
    const LocalPlaneTables& tables = terrain.tables();
    const float kindRange =
        kind == TileInfo::Amenity ? POIProvider::kAmenityRange : POIProvider::kPeakRange;
    const auto& records = reader.entries();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const MetadataEntry& record = records[i];
        const WorldMeters d = projectedDelta(record.position, position);
        // One table row stands for 256 projected metres, with the position at row 1250. A d.y of
        // -384 gives r = 1248.5, so the factor is the mean of entries 1248 and 1249.
        const double r = d.y / 256.0 + 1250.0;
        const double row = std::floor(r);
        // Row 2498 is the last one allowed because entry k + 1 is read as well.
        if (row < 0.0 || row > 2498.0)
            continue;
        const auto k = static_cast<std::size_t>(row);
        const double t = r - row;
        const double factor = tables.scale[k] * (1.0 - t) + tables.scale[k + 1] * t;
        if (std::abs(static_cast<long long>(d.x * factor / 256.0)) > 1248)
            continue;
        const PointF local = tableProjectedToLocal(tables, d);
        const float distance = local.length();
        // The smaller limit wins: with a radius of 50000, amenities still end at 25000. A distance
        // equal to a limit is out, and so is NaN.
        if (!(distance < radius) || !(distance < kindRange))
            continue;
        if (distance > POIProvider::kFarThreshold) {
            // f grows from 0 at 100000 to 1 at the peak range, and both thresholds grow with it.
            // At about 206237 it is 0.5, so a record is dropped only if its elevation is below
            // 1000 and its importance below 250; passing either one keeps it.
            const float f = (distance - POIProvider::kFarThreshold) / POIProvider::kFarSpan;
            if (POIProvider::kFarElevation * f > static_cast<float>(record.calcElevation) &&
                POIProvider::kFarImportance * f > static_cast<float>(record.importance))
                continue;
        }
        // Names and regions are looked up by the record's place in the entries, so the loop index
        // must stay in step with them.
        const int index = static_cast<int>(i);
        pois.push_back(std::make_shared<POI>(record, localizedName(reader.name(index)),
                                             reader.regions(index), local));
    }
}

// The terrain is a plain pointer that is not owned, so it has to outlive the provider. Null is
// accepted and gives an empty list.
POIProviderAppMercatorTiles::POIProviderAppMercatorTiles(
    const RectDataSet* terrain, std::shared_ptr<MercatorTileManagerOffline> tileManager)
    : terrain_(terrain), tileManager_(std::move(tileManager)) {}

POIProviderAppMercatorTiles::~POIProviderAppMercatorTiles() = default;

// Creates a reader on first use and keeps it for later calls. A null result is kept too, so a kind
// whose reader could not be made is skipped from then on without another try.
std::shared_ptr<LocalTilesMetadataReader> POIProviderAppMercatorTiles::readerOf(
    Readers& readers, TileInfo::Type kind) {
    const auto it = readers.find(kind);
    if (it != readers.end())
        return it->second;
    auto reader = createSqliteTilesMetadataReader(kind);
    readers.emplace(kind, reader);
    return reader;
}

void POIProviderAppMercatorTiles::loadPois(const WorldMeters& position, float radius) {
    // Cleared before the terrain check, so points of an earlier place do not linger when nothing
    // can be loaded.
    pois.clear();
    if (!terrain_)
        return;
    // One decompressor serves all tiles of the call.
    ZstandardD decompressor;
    for (TileInfo::Type kind : tileKinds()) {
        // Loading and charset collection each have their own reader map, so neither picks up a
        // reader cached by the other.
        const auto reader = readerOf(loadReaders_, kind);
        if (!reader)
            continue;
        const LocalTileMap tiles =
            MercatorTileManagerOffline::localTilesAround(kind, *reader, position);
        logFoundTiles(tiles.size(), kind, position);
        for (const auto& [tile, info] : tiles) {
            // The try block sits inside the loop so that one bad tile costs only itself; records
            // taken from it before the exception stay in the list.
            try {
                const auto metadata = reader->read(tile, decompressor);
                if (!metadata) {
                    spdlog::debug("poiprovider: reading {} failed.", tile.toString(","));
                    continue;
                }
                takeRecords(*metadata, kind, *terrain_, position, radius, pois);
            } catch (const std::exception& e) {
                spdlog::error("poiprovider: reading {}' failed. {}", tile.toString(","), e.what());
            }
        }
    }
}

void POIProviderAppMercatorTiles::collectCharset(const LatLng& position,
                                                 const CharsetSink& glyphs) {
    // An invalid position skips the reading and leaves this empty, which then replaces the earlier
    // codes.
    std::string codes;
    if (validLatLng(position)) {
        const WorldMeters world = latLngToMeters(position);
        ZstandardD decompressor;
        for (TileInfo::Type kind : tileKinds()) {
            const auto reader = readerOf(charsetReaders_, kind);
            if (!reader)
                continue;
            const LocalTileMap tiles =
                MercatorTileManagerOffline::localTilesAround(kind, *reader, world);
            for (const auto& [tile, info] : tiles) {
                try {
                    const auto metadata = reader->read(tile, decompressor);
                    if (!metadata) {
                        spdlog::debug("poiprovider: reading {} failed.", tile.toString(","));
                        continue;
                    }
                    addTileCharset(*metadata, glyphs);
                    codes += metadata->joinedCodes() + ";";
                } catch (const std::exception& e) {
                    spdlog::warn("poiprovider: reading {}' failed.", tile.toString(","));
                }
            }
        }
    }
    // The lock covers only the assignment, not the tile reading, so `regionCodes` waits briefly at
    // most and returns either the old text or the complete new one.
    std::lock_guard lock(codesMutex_);
    regionCodesText_ = codes;
}

std::string POIProviderAppMercatorTiles::regionCodes() const {
    std::lock_guard lock(codesMutex_);
    return regionCodesText_;
}

POIProviderAppLegacyTiles::POIProviderAppLegacyTiles(const RectDataSet* terrain,
                                                     std::shared_ptr<LegacyTileManager> tileManager)
    : terrain_(terrain), tileManager_(std::move(tileManager)) {}

POIProviderAppLegacyTiles::~POIProviderAppLegacyTiles() = default;

void POIProviderAppLegacyTiles::loadPois(const WorldMeters& position, float radius) {
    pois.clear();
    if (!terrain_ || !tileManager_)
        return;
    ZstandardD decompressor;
    for (TileInfo::Type kind : tileKinds()) {
        // The tiles are searched with the peak range for both kinds; `takeRecords` then cuts
        // amenities down to their shorter range.
        const LegacyTiles tiles = tileManager_->localTilesAround(kind, position, kPeakRange);
        logFoundTiles(tiles.size(), kind, position);
        for (const auto& [cell, info] : tiles) {
            const std::string path = LegacyTileInfo::directory(kind) + info->name();
            try {
                MetadataReaderFile reader(path, decompressor, false);
                takeRecords(reader, kind, *terrain_, position, radius, pois);
            } catch (const std::exception& e) {
                spdlog::debug("poiprovider: reading {}' failed. delete file. {}", path, e.what());
                // Any exception while reading or taking records removes the tile file, so the next
                // load does not trip over it again. `collectCharset` only logs and leaves the file
                // in place.
                FileManager::removeIfExists(path);
            }
        }
    }
}

void POIProviderAppLegacyTiles::collectCharset(const LatLng& position, const CharsetSink& glyphs) {
    std::string codes;
    if (validLatLng(position) && tileManager_) {
        const WorldMeters world = latLngToMeters(position);
        ZstandardD decompressor;
        const LegacyTiles tiles = tileManager_->localTilesAround(TileInfo::Met, world, kPeakRange);
        for (const auto& [cell, info] : tiles) {
            const std::string path = LegacyTileInfo::directory(TileInfo::Met) + info->name();
            try {
                MetadataReaderFile reader(path, decompressor, false);
                addTileCharset(reader, glyphs);
                // Runs after the characters were added, so a tile that fails earlier adds no
                // codes; each tile's codes end with a semicolon.
                codes += reader.joinedCodes() + ";";
            } catch (const std::exception& e) {
                spdlog::debug("reading {}' failed.", path);
            }
        }
    }
    std::lock_guard lock(codesMutex_);
    regionCodesText_ = codes;
}

std::string POIProviderAppLegacyTiles::regionCodes() const {
    std::lock_guard lock(codesMutex_);
    return regionCodesText_;
}
