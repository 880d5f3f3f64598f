// Builds a content-server tree and local tile stores from real public data:
// elevation tiles from SRTM .hgt files, metadata tiles from peak lists and an
// OSM extract, amenity tiles from the OSM extract, Ovt map tiles from a folder
// of vector tiles. See README.md.

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/AppPaths.h"
#include "data/TileInfo.h"
#include "tilekit/ContentTree.h"
#include "tilekit/WorldBaseMap.h"
#include "tilekit/DemArguments.h"
#include "tilekit/Hgt.h"
#include "tilekit/OsmPoints.h"

namespace {

// parse fills this once and main then holds it const. An empty string or list means the option was
// not given, and main skips that step; only out must be set.
struct Options {
    std::string out;
    std::string stores;
    std::vector<std::string> dems;
    // Left empty when no box is given. addDemFiles takes the list as it is and returns the boxes
    // main really builds.
    std::vector<LatLngBounds> demBoxes;
    int demMinZoom = 8;
    int demMaxZoom = 11;
    tilekit::DemInterpolation demInterpolation = tilekit::DemInterpolation::Bilinear;
    // Each entry packs two things: the CSV path, a newline, then the region code in force when
    // that --peaks was read, which may be empty. main splits it at the first newline.
    std::vector<std::string> peaks;
    std::string region;
    std::string osm;
    std::string vectorTiles;
    std::string world;
    int ovtMaxZoom = 14;
    int tileVersion = 0;
};

void usage() {
    std::cerr <<
        R"(usage: orvanta-tilebuild --out DIR [options]
  --out DIR             content-server tree (archives below /app/earth/..., and
                        status.json, which names the regions that hold data)
  --stores DIR          also write the local stores as an application directory:
                        DIR/ovtiles/ with dem.tiles, met.tiles, amenity.tiles, ovt.tiles,
                        offlinedata.areas
  --dem FILE.hgt        SRTM elevation file (repeatable)
  --dem-bbox W,S,E,N    only elevation tiles meeting this box (repeatable;
                        default: the area of the .hgt files)
  --dem-zooms MIN-MAX   elevation zooms (default 8-11)
  --dem-interpolation bilinear|crests|cubic
                        how samples between the posts are read: bilinear (the
                        default), bilinear lifted where the posts stand above
                        the tile's surface (crests), or Catmull-Rom
  --peaks FILE.csv      peak list with name,lat,lon,ele columns (repeatable)
  --region CODE         region code such as LI-10 given to every peak that follows
  --osm FILE.osm.pbf    also take named natural=peak nodes with ele, and build the
                        amenity tiles: grill places (amenity=bbq, leisure=firepit,
                        fireplace=yes) and farms (building=farm, farm_auxiliary,
                        barn, cowshed, stable; landuse=farmyard; place=farm)
  --vector-tiles DIR    Mapbox vector tiles as DIR/{z}/{x}/{y}.pbf
  --ovt-max-zoom N      highest map zoom to pack (default 14)
  --world FILE.json     the world base map of zooms 0-5 (land, sea, borders,
                        country names) from a TopoJSON of Natural Earth's
                        countries (npm world-atlas's countries-50m.json); it
                        takes the place of the vector tiles' zooms 0-5
  --tile-version N      data version of every tile (0 to 32767, default 0): a
                        rebuilt tree with a higher one is what "Update" loads
)";
}

// Reads the arguments from left to right, so a --region counts only for the --peaks after it,
// while for options that hold one value the last one given wins. Unknown options, missing values
// and numbers std::stoi can't read throw; main turns that into a message, the usage text and exit
// code 1. --help ends the process from in here with code 0.
Options parse(int argc, char** argv) {
    Options o;
    std::vector<std::pair<std::string, std::string>> peakFiles;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves the shared index i on to the value, and the loop's own ++i then steps past it.
        // With --out at i = 1 it returns argv[2] and leaves i at 2. Calling it twice for one
        // option would swallow the next argument, which is why the branches that use the text more
        // than once keep it in v.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::runtime_error(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--out") {
            o.out = value();
        } else if (arg == "--stores") {
            o.stores = value();
        } else if (arg == "--dem") {
            o.dems.push_back(value());
        } else if (arg == "--dem-bbox") {
            o.demBoxes.push_back(tilekit::parseBox(value()));
        } else if (arg == "--dem-zooms") {
            const std::string v = value();
            const auto dash = v.find('-');
            o.demMinZoom = std::stoi(v.substr(0, dash));
            // "8-11" has its dash at 1, giving 8 and 11. A single zoom such as "9" has no dash:
            // substr(0, npos) is the whole text, and the maximum becomes the minimum, 9.
            o.demMaxZoom = dash == std::string::npos ? o.demMinZoom : std::stoi(v.substr(dash + 1));
        } else if (arg == "--dem-interpolation") {
            const std::string v = value();
            if (v == "crests") {
                o.demInterpolation = tilekit::DemInterpolation::Crests;
            } else if (v == "bilinear") {
                o.demInterpolation = tilekit::DemInterpolation::Bilinear;
            } else if (v == "cubic") {
                o.demInterpolation = tilekit::DemInterpolation::Cubic;
            } else {
                throw std::runtime_error("--dem-interpolation is crests, bilinear or cubic: " + v);
            }
        } else if (arg == "--peaks") {
            // Takes the region as it stands now. "--peaks a.csv --region LI-10 --peaks b.csv"
            // gives "a.csv" with an empty region and "b.csv" with LI-10.
            o.peaks.push_back(value() + "\n" + o.region);
        } else if (arg == "--region") {
            o.region = value();
        } else if (arg == "--osm") {
            o.osm = value();
        } else if (arg == "--vector-tiles") {
            o.vectorTiles = value();
        } else if (arg == "--world") {
            o.world = value();
        } else if (arg == "--ovt-max-zoom") {
            o.ovtMaxZoom = std::stoi(value());
        } else if (arg == "--tile-version") {
            o.tileVersion = std::stoi(value());
        } else if (arg == "--help" || arg == "-h") {
            usage();
            std::exit(0);
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    if (o.out.empty()) {
        throw std::runtime_error("--out is required");
    }
    return o;
}

// Stamps the data version into the tiles in place, then writes them out. The stamp has to come
// first, because both the archives and the container read each tile's version back from its
// header. It also runs for a kind without tiles, since the reached archives must exist for that
// kind too.
void publish(TileInfo::Type kind, tilekit::TileBlobs& tiles,
             const std::vector<MercatorTile>& reached, const Options& o) {
    tilekit::setTileVersion(tiles, o.tileVersion);
    const auto archives = tilekit::writeArchives(kind, tiles, o.out, reached);
    std::cout << "tilebuild: " << TileInfo::typeName(kind) << ": " << tiles.size() << " tiles in "
              << archives.size() << " archives\n";
    // A kind without tiles gets no container, and one left in the folder by an earlier run stays
    // as it is.
    if (!o.stores.empty() && !tiles.empty()) {
        tilekit::writeContainer(kind, tiles, TileInfo::containerPath(kind));
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        spdlog::set_level(spdlog::level::warn);
        if (!o.stores.empty()) {
            // The stores folder plays the application directory: the
            // containers land in its ovtiles folder, as on a device.
            const std::string app = std::filesystem::absolute(o.stores).string();
            // Must come before the first publish, as the paths of the containers and of the area
            // list are asked of TileInfo without handing it the stores folder.
            AppPaths::set(app, app + "/documents", app + "/caches");
        }
        std::filesystem::create_directories(o.out);

        tilekit::TileBlobs dem;
        tilekit::DemSource source;
        // Without elevation files both source and dem stay empty; the steps below still run and
        // find no terrain.
        if (!o.dems.empty()) {
            const std::vector<LatLngBounds> boxes =
                tilekit::addDemFiles(source, o.dems, o.demBoxes);
            for (const LatLngBounds& box : boxes) {
                tilekit::TileBlobs part =
                    tilekit::buildDemTiles(source, o.demMinZoom, o.demMaxZoom, box, 9,
                                           o.demInterpolation);
                // Where boxes overlap, merge keeps the tile already in dem and leaves the second
                // one in part, to be dropped with it. Both were built from the same source with
                // the same settings, so it doesn't matter which stays.
                dem.merge(part);
            }
        }

        std::vector<tilekit::PeakPoint> points;
        for (const std::string& entry : o.peaks) {
            // Undoes the packing done in parse: the path before the newline, the region code,
            // perhaps empty, after it.
            const auto newline = entry.find('\n');
            auto list = tilekit::readPeakCsv(entry.substr(0, newline));
            const std::string region = entry.substr(newline + 1);
            for (auto& p : list) {
                if (!region.empty()) {
                    p.regions.push_back(region);
                }
                points.push_back(p);
            }
        }
        std::vector<tilekit::PeakPoint> amenities;
        if (!o.osm.empty()) {
            tilekit::OsmPoints osm = tilekit::readOsmPoints(o.osm);
            // Skip OSM nodes already given by a peak list (the same node, or
            // the same name within 100 m).
            for (auto& p : osm.peaks) {
                // An id of 0 means the point has none, so it must not count as a match, or two
                // points without ids would pass as the same node. Otherwise the names must be
                // equal and both differences small: 0.0007 degrees of latitude apart is known,
                // 0.002 is not. Since points grows in this loop, an OSM peak is also compared with
                // the OSM peaks taken before it.
                const bool known = std::any_of(points.begin(), points.end(), [&](const auto& q) {
                    return (p.id != 0 && q.id == p.id) ||
                           (q.name == p.name && std::abs(q.latitude - p.latitude) < 0.001 &&
                            std::abs(q.longitude - p.longitude) < 0.0014);
                });
                if (!known) {
                    points.push_back(p);
                }
            }
            amenities = std::move(osm.amenities);
        }
        // Amenities stand on the ground: their elevation is the terrain's,
        // where the elevation files cover them.
        for (auto& p : amenities) {
            // A point the terrain doesn't cover keeps the elevation it came with. This has to
            // happen before buildMetTiles, which sorts and ranks by elevation.
            if (const auto ground = source.elevation(p.latitude, p.longitude)) {
                p.elevation = static_cast<int>(std::lround(*ground));
            }
        }
        // One id space for peaks and amenities: the panorama holds both.
        const std::size_t peakCount = points.size();
        // Peaks go first and amenities behind them, and withUniqueIds keeps order and length, so
        // peakCount still marks the border afterwards: with 3 peaks and 2 amenities, indexes 3 and
        // 4 are the amenities. They are copied out before resize cuts them off.
        points.insert(points.end(), amenities.begin(), amenities.end());
        points = tilekit::withUniqueIds(std::move(points));
        amenities.assign(points.begin() + static_cast<std::ptrdiff_t>(peakCount), points.end());
        points.resize(peakCount);
        // buildMetTiles numbers points without an id by itself, but after the step above none are
        // left, so the ids pass through unchanged. Numbering the two lists apart would start both
        // at 1 and make them clash.
        tilekit::TileBlobs met = tilekit::buildMetTiles(points);
        tilekit::TileBlobs amenity = tilekit::buildMetTiles(amenities);
        tilekit::TileBlobs ovt;
        if (!o.vectorTiles.empty()) {
            ovt = tilekit::loadOvtTiles(o.vectorTiles, o.ovtMaxZoom);
        }
        // Has to follow loadOvtTiles: that call assigns the whole map, while this one replaces
        // single tiles in it.
        if (!o.world.empty()) {
            // Every map screen draws these below the areas' own map: a
            // region's tiles of those zooms show little beyond it.
            for (auto& [tile, blob] : tilekit::buildWorldBaseMap(tilekit::readWorldTopology(o.world)))
                ovt[tile] = std::move(blob);
        }

        // Every archive a download starting inside the data asks for is
        // there, of every kind a client may want, holding no tile where
        // the data ends.
        std::vector<MercatorTile> areas;
        // An area may be listed once per kind here; archivesReachedFrom and regionsOf both collect
        // into sets, so repeats do no harm. Tiles below zoom 8, such as the world base map's, add
        // no area.
        for (const auto* kind : {&dem, &met, &amenity, &ovt}) {
            const auto some = tilekit::areasOf(*kind);
            areas.insert(areas.end(), some.begin(), some.end());
        }
        const std::vector<MercatorTile> reached = tilekit::archivesReachedFrom(areas);
        publish(TileInfo::Dem, dem, reached, o);
        publish(TileInfo::Met, met, reached, o);
        publish(TileInfo::Amenity, amenity, reached, o);
        publish(TileInfo::Ovt, ovt, reached, o);
        // The local list of areas follows the elevation tiles alone: an area that only has peaks
        // or map tiles isn't entered.
        if (!o.stores.empty() && !dem.empty()) {
            tilekit::writeOfflineAreas(dem, TileInfo::offlineAreasPath());
        }
        // Ready once every archive is in place.
        tilekit::writeStatus(o.out, tilekit::regionsOf(areas));
        return 0;
    } catch (const std::exception& e) {
        // Archives published before the failure stay on disk, but status.json is then not written
        // by this run.
        std::cerr << "tilebuild: " << e.what() << "\n";
        usage();
        return 1;
    }
}
