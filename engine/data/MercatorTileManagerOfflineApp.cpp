#include "data/MercatorTileManagerOfflineApp.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/ReadOnlyStores.h"
#include "core/ViewPoint.h"
#include "data/SqliteOfflineDataAreas.h"

namespace {

/// Radius around a viewpoint within which every zoom-11 elevation tile must
/// be stored.
constexpr float kElevationCheckRadius = 25000.0f;

/// The offline-area store's path, which must lie in a set application folder.
std::string offlineAreasFile() {
    const std::string path = TileInfo::offlineAreasPath();
    if (path.empty() || TileInfo::localTilesDirectory().empty()) {
        throw IOException("offlineareas: the application directory is not set");
    }
    return path;
}

}  // namespace

MercatorTileManagerOfflineApp::MercatorTileManagerOfflineApp(std::function<bool()> anyAmenityShown)
    : anyAmenityShown_(std::move(anyAmenityShown)) {}

MercatorTileManagerOfflineApp::~MercatorTileManagerOfflineApp() = default;

std::vector<TileInfo::Type> MercatorTileManagerOfflineApp::requiredKinds() {
    const bool amenities = anyAmenityShown_ ? anyAmenityShown_() : false;
    return requiredTileTypes(amenities, keptMapSource());
}

void MercatorTileManagerOfflineApp::prepare() {
    const std::string path = offlineAreasFile();
    if (!FileManager::exists(path)) {
        FileManager::createDirectory(TileInfo::localTilesDirectory());
        // A folder that cannot be written is read as it is: nothing is made there.
        if (!ReadOnlyStores::writable(path)) {
            ReadOnlyStores::noteOpenedReadOnly(path);
            return;
        }
        spdlog::debug("tilemanager: create offlinedata {}", path);
        try {
            SqliteOfflineDataAreas::createTables(path);
        } catch (const IOException&) {
            // A file left half made would pass the existence check next time
            // and never get its table: start from nothing again.
            FileManager::removeIfExists(path);
            throw;
        }
        FileManager::excludeFromBackup(path);
    }
    MercatorTileManagerOffline::prepare();
}

std::shared_ptr<OfflineDataAreas> MercatorTileManagerOfflineApp::offlineDataAreas() {
    if (!offlineAreas_) {
        offlineAreas_ = std::make_shared<SqliteOfflineDataAreas>(offlineAreasFile());
    }
    return offlineAreas_;
}

bool MercatorTileManagerOfflineApp::isAreaMissing(const ViewPoint& viewPoint) {
    return !offlineDataAreas()->exists(OfflineDataArea(viewPoint.latLng(), ""));
}

bool MercatorTileManagerOfflineApp::isElevationMissing(const ViewPoint& viewPoint) {
    const auto writer = localTilesWriter(TileInfo::Dem);
    if (!writer) {
        return true;
    }
    std::vector<MercatorTile> tiles;
    tilesAround(tiles, latLngToMeters(viewPoint.latLng()), 11, false, kElevationCheckRadius);
    return std::any_of(tiles.begin(), tiles.end(),
                       [&](const MercatorTile& tile) { return !writer->exists(tile); });
}

void MercatorTileManagerOfflineApp::touchArea(const LatLng& position) {
    offlineDataAreas()->touch(OfflineDataArea(position, ""));
}

MercatorTilesByKind MercatorTileManagerOfflineApp::tilesForAreas(
    const std::vector<OfflineDataArea>& areas) {
    return collectTilesForAreas(areas, requiredKinds());
}

void MercatorTileManagerOfflineApp::addOfflineAreas(const std::vector<OfflineDataArea>& areas) {
    const auto store = offlineDataAreas();
    if (!store) {
        return;
    }
    store->addAll(areas);
}

MercatorTilesByKind MercatorTileManagerOfflineApp::collectTilesForAreas(
    const std::vector<OfflineDataArea>& areas, const std::vector<TileInfo::Type>& kinds) {
    MercatorTilesByKind tiles;
    for (TileInfo::Type kind : kinds) {
        tiles[kind] = tilesForAreasOfKind(areas, kind);
    }
    return tiles;
}

std::vector<MercatorTile> MercatorTileManagerOfflineApp::tilesForAreasOfKind(
    const std::vector<OfflineDataArea>& areas, TileInfo::Type kind) {
    // Neighbouring areas share the tiles of their margins: gathered in a
    // list, sorted and made unique, they cost no table that grows step by
    // step with a million tiles.
    std::vector<MercatorTile> tiles;
    for (int z = topZoom(kind); z >= 8; --z) {
        const int marginZoom = kind == TileInfo::Ovt ? std::min(z, 12) : z;
        const auto margin =
            static_cast<float>(2.0 * kEarthCircumference / std::ldexp(1.0, marginZoom));
        for (const OfflineDataArea& area : areas) {
            const LatLngBounds bounds = area.boundsWithMargin(margin).normalized();
            const std::vector<MercatorTile> inBounds = MercatorTile::tilesInBounds(bounds, z);
            tiles.insert(tiles.end(), inBounds.begin(), inBounds.end());
        }
    }
    const auto byHash = [](const MercatorTile& a, const MercatorTile& b) { return a.hash() < b.hash(); };
    std::sort(tiles.begin(), tiles.end(), byHash);
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}
