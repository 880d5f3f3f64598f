/*
 * Works out which tile kinds and which tiles around a position belong on the device, and hands out
 * the writers of their containers. The static functions keep no state: tilePyramidAround calls
 * tilesAround once per zoom, and localTilesAround keeps what a reader confirms. The offline class
 * adds a cache of writers by kind, which allTiles also fills on demand. Its requiredKinds and
 * openLocalTilesWriter are virtual, so a derived manager decides what prepare creates and how a
 * writer is opened.
 */
#include "data/MercatorTileManager.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/DebugSettings.h"
#include "core/EngineSettings.h"
#include "core/Geodesy.h"

std::vector<TileInfo::Type> MercatorTileManager::requiredTileTypes(bool anyAmenityShown,
                                                                   int mapTileSource) {
    std::vector<TileInfo::Type> kinds{TileInfo::Dem, TileInfo::Met};
    if (anyAmenityShown) {
        kinds.push_back(TileInfo::Amenity);
    }
    if (mapTileSource == 1) {
        kinds.push_back(TileInfo::Ovt);
    }
    return kinds;
}

int MercatorTileManager::keptMapSource() {
    // Keeping the map offline overrides the developer setting, so the vector tiles stay among the
    // kept kinds even when that setting names another source.
    return EngineSettings::offlineMap.get() ? static_cast<int>(MapTileSource::OrvantaOvt)
                                            : DebugSettings::mapTileSource.get()._to_integral();
}

int MercatorTileManager::topZoom(TileInfo::Type kind) noexcept {
    switch (kind) {
        case TileInfo::Dem:
            return 11;
        case TileInfo::Ovt:
            return 14;
        // For these kinds the pyramid has a single level, because its loop also ends at zoom 8.
        default:
            return 8;
    }
}

void MercatorTileManager::tilesAround(std::vector<MercatorTile>& out, const WorldMeters& position,
                                      int zoom, bool filterByDistance, float radius) {
    const LatLng p = metersToLatLng(position);
    const LatLngBounds box = boundsAround(p, false, radius);
    // Tile rows grow southwards, so the north-west corner gives the smallest x and y and the
    // south-east corner the largest.
    const MercatorTile a = MercatorTile::fromLatLng(box.north, box.west, zoom);
    const MercatorTile b = MercatorTile::fromLatLng(box.south, box.east, zoom);
    const double limit = 1.1 * static_cast<double>(radius);
    for (int32_t x = a.x() - 1; x <= b.x() + 1; ++x) {
        for (int32_t y = a.y() - 1; y <= b.y() + 1; ++y) {
            const MercatorTile tile(zoom, x, y);
            if (filterByDistance) {
                const LatLng corner = nearestCorner(tile.bounds(), p);
                if (distanceMeters(p, corner) > limit) {
                    continue;
                }
            }
            // Wrapping comes after the distance test, which needs the bounds of the raw column;
            // the extra ring can step past the map's edge, for example to x = -1. The list is not
            // made unique here.
            out.push_back(tile.wrapped());
        }
    }
}

std::vector<MercatorTile> MercatorTileManager::tilePyramidAround(const WorldMeters& position,
                                                                 TileInfo::Type kind) {
    std::vector<MercatorTile> tiles;
    for (int z = topZoom(kind); z >= 8; --z) {
        // The radius is two tile widths at the equator. Vector tiles above zoom 12 keep the zoom
        // 12 radius: at zoom 14 that is 2/4096 of the circumference, or eight tile widths, so the
        // detailed levels reach as far as zoom 12 does.
        const int radiusZoom = kind == TileInfo::Ovt ? std::min(z, 12) : z;
        const auto radius =
            static_cast<float>(2.0 * kEarthCircumference / std::ldexp(1.0, radiusZoom));
        tilesAround(tiles, position, z, true, radius);
    }
    return tiles;
}

std::vector<OfflineDataArea> MercatorTileManager::offlineAreasAround(const LatLng& position,
                                                                     int radius) {
    std::vector<OfflineDataArea> areas;
    // The radius counts zoom 8 tiles, not metres: 1 gives a 3 by 3 block around this centre.
    const MercatorTile centre = MercatorTile::fromLatLng(position, 8);
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            areas.emplace_back(centre.x() + dx, centre.y() + dy, "");
        }
    }
    return areas;
}

std::vector<TileInfo::Type> MercatorTileManagerOffline::requiredKinds() {
    return requiredTileTypes(false, keptMapSource());
}

void MercatorTileManagerOffline::prepare() {
    for (TileInfo::Type kind : requiredKinds()) {
        createLocalTilesIfMissing(kind);
    }
}

std::shared_ptr<LocalTilesWriter> MercatorTileManagerOffline::localTilesWriter(
    TileInfo::Type kind) {
    const auto it = writers_.find(kind);
    if (it != writers_.end()) {
        return it->second;
    }
    auto writer = openLocalTilesWriter(kind);
    // A container that cannot be opened now is tried again next time, not
    // remembered as missing for the rest of the session.
    if (writer) {
        writers_.emplace(kind, writer);
    }
    return writer;
}

std::shared_ptr<LocalTilesWriter> MercatorTileManagerOffline::openLocalTilesWriter(
    TileInfo::Type kind) {
    return createSqliteTilesWriter(kind);
}

std::vector<MercatorTile> MercatorTileManagerOffline::allTiles(TileInfo::Type kind) {
    const auto writer = localTilesWriter(kind);
    return writer ? writer->tiles() : std::vector<MercatorTile>();
}

uint64_t MercatorTileManagerOffline::freeBytes() {
    std::error_code error;
    // The error_code overload reports a failure without throwing. The largest value then keeps a
    // caller's check for enough space from failing just because the folder could not be queried.
    const auto space = std::filesystem::space(TileInfo::localTilesPath(""), error);
    return error ? std::numeric_limits<uint64_t>::max() : space.available;
}

LocalTileMap MercatorTileManagerOffline::localTilesAround(TileInfo::Type kind,
                                                          LocalTilesReader& reader,
                                                          const WorldMeters& position) {
    LocalTileMap found;
    for (const MercatorTile& tile : tilePyramidAround(position, kind)) {
        // Testing the map first spares a repeated tile a second reader lookup and a second info
        // object.
        if (!found.contains(tile) && reader.exists(tile)) {
            found.emplace(tile, std::make_shared<MercatorTileInfo>(kind, tile));
        }
    }
    return found;
}
