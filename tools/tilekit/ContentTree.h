#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/LatLng.h"
#include "data/MercatorTile.h"
#include "data/TileInfo.h"
#include "tilekit/Hgt.h"

namespace tilekit {

/// Tile files of one kind, by tile (highest zoom, row, column first).
using TileBlobs = std::map<MercatorTile, std::vector<uint8_t>, std::greater<MercatorTile>>;

/// A named summit or point of interest for metadata tiles.
struct PeakPoint {
    uint32_t id = 0;
    std::string name;
    double latitude = 0.0;
    double longitude = 0.0;
    int elevation = 0;
    uint8_t type = 1;
    std::vector<std::string> regions;
};

/// Elevation tiles of the zooms between minZoom and maxZoom that meet the box
/// and hold at least one sample of the source.
TileBlobs buildDemTiles(const DemSource& source, int minZoom, int maxZoom, const LatLngBounds& box,
                        int zstdLevel = 9,
                        DemInterpolation interpolation = DemInterpolation::Bilinear);

/// Peaks from a CSV with a header line naming at least name, lat, lon and
/// ele (further columns such as osm_id are used when present).
std::vector<PeakPoint> readPeakCsv(const std::string& path);

/// The points with an id each, unique over all of them: given ids stay,
/// points without one get the lowest ids not given. Throws, naming both
/// points, when the input gives one id twice.
std::vector<PeakPoint> withUniqueIds(std::vector<PeakPoint> points);

/// Metadata tiles of one zoom: each point in the tile that contains it,
/// highest first; compressed, with ids (withUniqueIds), short tile-fraction
/// positions, importance and, when any point has one, region lists.
TileBlobs buildMetTiles(const std::vector<PeakPoint>& points, int zoom = 8);

/// Ovt tiles (20-byte header and one zstd frame) from a folder of Mapbox
/// vector tiles laid out as {z}/{x}/{y}.pbf (XYZ rows), zooms up to maxZoom.
TileBlobs loadOvtTiles(const std::string& directory, int maxZoom = 14);
std::vector<uint8_t> makeOvtTile(const MercatorTile& tile, const std::vector<uint8_t>& mvt);

/// The zoom-6 archives a download may ask for when it starts at a place
/// inside the data: those of the tiles the client wants for the 3 x 3 areas
/// around each of the given zoom-8 areas, with the margins it adds (zoom 8
/// has the widest). A tree of one region answers them as a tree of the
/// whole world answers the sea: with archives that hold no tile.
std::vector<MercatorTile> archivesReachedFrom(const std::vector<MercatorTile>& dataAreas);

/// The zoom-8 areas that hold a tile of zoom 8 or more.
std::vector<MercatorTile> areasOf(const TileBlobs& tiles);

/// Gives every tile the data version `version` (the second 16-bit number of
/// its header, which the directory lists too): a client holding an older
/// version of a tile loads it again on its next update.
void setTileVersion(TileBlobs& tiles, int version);

/// Packs the tiles into archives (one per zoom-6 tile, one for zooms 0-5)
/// under root + the kind's server path, with the tiles' own coordinates
/// blanked; the zoom-6 archives of `emptyArchives` without tiles are written
/// too, holding none. Returns the written archive paths.
std::vector<std::string> writeArchives(TileInfo::Type kind, const TileBlobs& tiles,
                                       const std::string& root,
                                       const std::vector<MercatorTile>& emptyArchives = {});

/// Stores the tiles in a new container file (replacing an old one).
void writeContainer(TileInfo::Type kind, const TileBlobs& tiles, const std::string& path);

/// Records the zoom-8 areas of the tiles as installed offline areas.
void writeOfflineAreas(const TileBlobs& tiles, const std::string& path);

/// The boxes of the groups of zoom-8 areas that touch one another: where
/// the data lies, one box for each region it covers.
std::vector<LatLngBounds> regionsOf(const std::vector<MercatorTile>& areas);

/// The content server's "status.json" at the root of the tree: ready, and
/// the regions the tree holds data for as "areas", each [west, south, east,
/// north] in degrees (a client without a place yet shows the person these).
void writeStatus(const std::string& root, const std::vector<LatLngBounds>& regions = {});

}  // namespace tilekit
