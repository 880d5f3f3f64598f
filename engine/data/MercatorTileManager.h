#pragma once

#include <absl/container/flat_hash_set.h>
#include <absl/container/node_hash_map.h>

#include <map>
#include <memory>
#include <vector>

#include "core/LatLng.h"
#include "core/WorldMeters.h"
#include "data/MercatorTile.h"
#include "data/OfflineDataArea.h"
#include "data/SqliteTilesReader.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileInfo.h"

class ViewPoint;
class OfflineDataAreas;

/// A set of tiles hashed by the tile's own 64-bit hash value.
using MercatorTileSet = absl::flat_hash_set<MercatorTile, MercatorTileHash>;
/// Tiles per kind, kinds ascending.
using MercatorTilesByKind = std::map<TileInfo::Type, std::vector<MercatorTile>>;
/// Tile sets per kind, kinds ascending.
using MercatorTileSetsByKind = std::map<TileInfo::Type, MercatorTileSet>;

/// Tiles of one kind found on the device, by tile.
using LocalTileMap =
    absl::node_hash_map<MercatorTile, std::shared_ptr<MercatorTileInfo>, MercatorTileHash>;

/// The single owner of the v11 tile containers, and the answers every tile
/// consumer asks: which kinds are kept, which tiles lie around a position.
class MercatorTileManager {
public:
    virtual void prepare() {}
    virtual bool isAreaMissing(const ViewPoint& viewPoint) = 0;
    virtual bool isElevationMissing(const ViewPoint& viewPoint) = 0;
    virtual void touchArea(const LatLng& position) { (void)position; }

    /// Kinds kept for offline use: Dem, Met, then Amenity when any amenity
    /// category is shown, then Ovt when the map source is the vector-tile
    /// source (value 1).
    static std::vector<TileInfo::Type> requiredTileTypes(bool anyAmenityShown, int mapTileSource);
    /// The map source setting as far as the kept kinds go: the vector-tile
    /// source also when the shell keeps the map offline.
    static int keptMapSource();

    /// Appends the tiles of one zoom around a world position: the box of half
    /// side `radius` plus one ring, column by column, wrapped into range;
    /// with the filter only tiles whose nearest corner lies within 1.1 x
    /// radius.
    static void tilesAround(std::vector<MercatorTile>& out, const WorldMeters& position, int zoom,
                            bool filterByDistance, float radius);
    /// The tiles of one kind to hold around a position, top zoom (Dem 11,
    /// Ovt 14, others 8) down to zoom 8.
    static std::vector<MercatorTile> tilePyramidAround(const WorldMeters& position,
                                                       TileInfo::Type kind);
    /// The (2r+1)^2 zoom-8 areas around a position, row by row from the
    /// north-west; none for a negative radius.
    static std::vector<OfflineDataArea> offlineAreasAround(const LatLng& position, int radius);

    static int topZoom(TileInfo::Type kind) noexcept;

protected:
    ~MercatorTileManager() = default;
};

/// Base of the app's manager: creates the containers and keeps one writer
/// per kind. The writer cache is used on the engine thread only.
class MercatorTileManagerOffline : public MercatorTileManager {
public:
    /// Creates the container of every required kind whose file is missing.
    void prepare() override;

    virtual MercatorTilesByKind tilesForAreas(const std::vector<OfflineDataArea>& areas) = 0;
    virtual std::shared_ptr<OfflineDataAreas> offlineDataAreas() { return nullptr; }
    virtual void addOfflineAreas(const std::vector<OfflineDataArea>& areas) { (void)areas; }

    /// The kind's writer, made on first request and kept; none while the
    /// container cannot be opened (tried again on the next request).
    std::shared_ptr<LocalTilesWriter> localTilesWriter(TileInfo::Type kind);
    /// Every tile of the kind's container; empty without a writer.
    std::vector<MercatorTile> allTiles(TileInfo::Type kind);
    /// Bytes free for the containers' folder; the largest value when it
    /// cannot be told.
    virtual uint64_t freeBytes();

    /// The tiles of the kind's pyramid around the position that the reader
    /// holds. Touches no manager state.
    static LocalTileMap localTilesAround(TileInfo::Type kind, LocalTilesReader& reader,
                                         const WorldMeters& position);

    /// The kinds kept on the device, which `prepare` creates containers for:
    /// the map source from the developer settings; the application's manager
    /// adds the amenity answer of the metadata configuration, which lives
    /// above this library.
    virtual std::vector<TileInfo::Type> requiredKinds();

protected:
    ~MercatorTileManagerOffline() = default;
    /// Opens the kind's container writer (the SQLite file of the kind).
    virtual std::shared_ptr<LocalTilesWriter> openLocalTilesWriter(TileInfo::Type kind);

private:
    std::map<int32_t, std::shared_ptr<LocalTilesWriter>> writers_;
};
