/*
 * Turns elevation data, peak lists and folders of vector tiles into encoded tiles, and writes
 * those out as a tree of archives for a server, as local SQLite containers, and as lists of the
 * areas that hold data. The builders all return TileBlobs, a map from tile to finished bytes, and
 * the writers take the same map, so any kind can go through any writer. Each tile carries its
 * versions in its own header, and the writers read them from there, so setTileVersion has to run
 * between building and writing. Zoom 8 is the common unit of area for the offline list, the
 * reached archives and the status file.
 */
#include "tilekit/ContentTree.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/DurableFile.h"
#include "data/MercatorTileManagerOfflineApp.h"
#include "data/OfflineDataArea.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/SqliteTilesWriter.h"
#include "data/TileIds.h"
#include "tilekit/MercatorDem.h"
#include "tilekit/MetEncoder.h"
#include "tilekit/OVTilesWriter.h"
#include "tilekit/Zstd.h"

namespace tilekit {

namespace fs = std::filesystem;

namespace {

// A quote mark switches quoting on or off and is itself dropped, so "Horn, Gross",2100 gives the
// two fields Horn, Gross and 2100. Carriage returns are dropped too, which lets files with Windows
// line ends through. The last field has no comma behind it and is added after the loop, so even an
// empty line gives one empty field.
std::vector<std::string> splitCsvLine(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char ch : line) {
        if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            fields.push_back(field);
            field.clear();
        } else if (ch != '\r') {
            field += ch;
        }
    }
    fields.push_back(field);
    return fields;
}

/// The file version of a kind's tiles, for an archive that holds none.
uint32_t defaultFileVersion(TileInfo::Type kind) {
    // Stands in for the version writeArchives otherwise takes from the tiles themselves; for map
    // tiles it is the same 1 that makeOvtTile writes.
    return kind == TileInfo::Dem || kind == TileInfo::Met ? 11 : 1;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A served archive is replaced whole: a reader never meets half of one.
    std::string error;
    // Missing folders are made on the way. A failure becomes an exception, which stops the build
    // before the status file is written.
    if (!writeFileDurably(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &error,
                          {.createFolders = true})) {
        throw std::runtime_error(error);
    }
}

}  // namespace

// Tries each tile meeting the box at each zoom, both ends included. A minimum above the maximum
// gives an empty map.
TileBlobs buildDemTiles(const DemSource& source, int minZoom, int maxZoom, const LatLngBounds& box,
                        int zstdLevel, DemInterpolation interpolation) {
    TileBlobs tiles;
    std::vector<int16_t> grid;
    for (int z = minZoom; z <= maxZoom; ++z) {
        for (const MercatorTile& tile : MercatorTile::tilesInBounds(box, z)) {
            // A result of 0 leaves the tile out of the map altogether, so a tile's absence says
            // there is no elevation data for it. The grid is one buffer used again for each tile.
            if (buildDemGrid(source, tile, grid, interpolation) > 0) {
                tiles[tile] = buildDemTile(grid, tile, zstdLevel);
            }
        }
    }
    return tiles;
}

// Finds its columns by the names in the first line, so their order is free and further columns are
// ignored. Empty and short rows are skipped, but a coordinate or elevation that isn't a number
// makes std::stod throw and ends the whole read.
std::vector<PeakPoint> readPeakCsv(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = splitCsvLine(line);
    // Names must match exactly, including case; -1 means the column is absent.
    const auto column = [&](const std::string& name) {
        const auto it = std::find(header.begin(), header.end(), name);
        return it == header.end() ? -1 : static_cast<int>(it - header.begin());
    };
    const int name = column("name");
    const int lat = column("lat");
    const int lon = column("lon");
    const int ele = column("ele");
    const int osmId = column("osm_id");
    if (name < 0 || lat < 0 || lon < 0 || ele < 0) {
        throw std::runtime_error(path + ": needs the columns name, lat, lon and ele");
    }
    std::vector<PeakPoint> points;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        const std::vector<std::string> f = splitCsvLine(line);
        // With the needed columns at 0 to 3, a row of three fields is skipped, as index 3 would
        // lie past its end. osm_id is left out of this test because it is optional.
        if (static_cast<int>(f.size()) <= std::max({name, lat, lon, ele})) {
            continue;
        }
        PeakPoint p;
        p.name = f[name];
        p.latitude = std::stod(f[lat]);
        p.longitude = std::stod(f[lon]);
        p.elevation = static_cast<int>(std::lround(std::stod(f[ele])));
        // The id is written with one letter in front, so "n1234" gives 1234. Asking for more than
        // one character keeps an empty field away from std::stoul, which would throw; such a peak
        // keeps id 0 and is numbered by withUniqueIds.
        if (osmId >= 0 && static_cast<int>(f.size()) > osmId && f[osmId].size() > 1) {
            p.id = static_cast<uint32_t>(std::stoul(f[osmId].substr(1)));
        }
        points.push_back(p);
    }
    return points;
}

// Fills in the missing ids, those that are 0, and keeps the others. The order and number of points
// stay the same, which the tile builder's main relies on to split peaks and amenities again.
std::vector<PeakPoint> withUniqueIds(std::vector<PeakPoint> points) {
    // The search and visible-peak stores key on the id across all tiles: an
    // id given twice is an error in the input, not two names for one peak.
    std::map<uint32_t, const PeakPoint*> given;
    for (const PeakPoint& p : points) {
        if (p.id == 0) {
            continue;
        }
        // emplace leaves the first holder in place, so the message can name both points. The
        // stored pointers hold because points doesn't change size here.
        const auto [at, added] = given.emplace(p.id, &p);
        if (!added) {
            throw std::runtime_error("duplicate peak id " + std::to_string(p.id) + ": \"" +
                                     at->second->name + "\" and \"" + p.name + "\"");
        }
    }
    // All given ids are known before the first new one is handed out, so a new number can't take
    // one that turns up later in the list. Ids 0, 1, 0 become 2, 1, 3.
    uint32_t next = 1;
    for (PeakPoint& p : points) {
        if (p.id != 0) {
            continue;
        }
        while (given.contains(next)) {
            ++next;
        }
        p.id = next++;
    }
    return points;
}

// Sorts the points into tiles of one zoom and encodes each tile. It runs in two passes per tile:
// the first gathers the region codes into one table, the second writes the points, which refer to
// that table by index.
TileBlobs buildMetTiles(const std::vector<PeakPoint>& input, int zoom) {
    const std::vector<PeakPoint> points = withUniqueIds(input);
    std::map<MercatorTile, std::vector<PeakPoint>, std::greater<MercatorTile>> byTile;
    for (const PeakPoint& p : points) {
        byTile[MercatorTile::fromLatLng(p.latitude, p.longitude, zoom)].push_back(p);
    }
    TileBlobs tiles;
    for (auto& [tile, list] : byTile) {
        // Stable, so points of equal height keep their input order and the same input gives the
        // same tile again.
        std::stable_sort(list.begin(), list.end(), [](const PeakPoint& a, const PeakPoint& b) {
            return a.elevation > b.elevation;
        });
        MetTile met;
        met.z = static_cast<int16_t>(tile.z());
        met.x = static_cast<int16_t>(tile.x());
        met.y = static_cast<int16_t>(tile.y());
        for (const PeakPoint& p : list) {
            for (const std::string& code : p.regions) {
                // Each code enters the tile's table once, in the order in which the sorted points
                // bring it up.
                if (std::find(met.regionCodes.begin(), met.regionCodes.end(), code) ==
                    met.regionCodes.end()) {
                    met.regionCodes.push_back(code);
                }
            }
        }
        met.flags.regions = !met.regionCodes.empty();
        for (const PeakPoint& p : list) {
            MetPoint m;
            m.id = p.id;
            m.latitude = p.latitude;
            m.longitude = p.longitude;
            m.elevation = static_cast<int16_t>(p.elevation);
            m.calcElevation = static_cast<int16_t>(p.elevation);
            // Higher summits matter more; a tile's order is its own rank.
            m.importance = static_cast<int16_t>(std::clamp(p.elevation / 10, 0, 32767));
            m.type = p.type;
            m.name = p.name;
            for (const std::string& code : p.regions) {
                // The search always succeeds, because the loop above has entered every code of
                // this tile's points. With the table LI-10, LI-11, a point in LI-11 stores 1.
                m.regions.push_back(static_cast<uint16_t>(
                    std::find(met.regionCodes.begin(), met.regionCodes.end(), code) -
                    met.regionCodes.begin()));
            }
            met.points.push_back(m);
        }
        tiles[tile] = encodeMet(met);
    }
    return tiles;
}

// Puts a 20-byte header in front of the zstd frame. Bytes that aren't set here stay 0; among them
// are 2 and 3, the data version setTileVersion fills in later.
std::vector<uint8_t> makeOvtTile(const MercatorTile& tile, const std::vector<uint8_t>& mvt) {
    std::vector<uint8_t> out(20, 0);
    // Two bytes, high one first: 300 is stored as 1 and 44.
    const auto put = [&](std::size_t at, int v) {
        out[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
        out[at + 1] = static_cast<uint8_t>(v & 0xFF);
    };
    put(0, 1);  // file version, as the archive's file version
    put(6, tile.x());
    put(8, tile.y());
    put(10, tile.z());
    const std::vector<uint8_t> frame = zstdCompress(mvt.data(), mvt.size(), 9);
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// Takes files lying exactly at z/x/y.pbf below the folder. Files at another depth or with another
// ending are passed over, but a .pbf at the right depth whose names aren't numbers makes std::stoi
// throw.
TileBlobs loadOvtTiles(const std::string& directory, int maxZoom) {
    TileBlobs tiles;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pbf") {
            continue;
        }
        const fs::path rel = fs::relative(entry.path(), directory);
        std::vector<std::string> parts;
        for (const auto& part : rel) {
            parts.push_back(part.string());
        }
        if (parts.size() != 3) {
            continue;
        }
        const int z = std::stoi(parts[0]);
        const int x = std::stoi(parts[1]);
        const int y = std::stoi(fs::path(parts[2]).stem().string());
        // Checked before the file is opened, so deeper zooms cost no reading or compressing.
        if (z > maxZoom) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> mvt((std::istreambuf_iterator<char>(in)), {});
        const MercatorTile tile(z, x, y);
        tiles[tile] = makeOvtTile(tile, mvt);
    }
    return tiles;
}

// Widens each area by its eight neighbours, then collects the archives that hold the tiles a
// download there would want. The areas must be zoom-8 tiles, as areasOf returns them, for n is the
// number of tiles per side at that zoom.
std::vector<MercatorTile> archivesReachedFrom(const std::vector<MercatorTile>& dataAreas) {
    std::vector<OfflineDataArea> around;
    const int n = 1 << 8;
    for (const MercatorTile& area : dataAreas) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int y = area.y() + dy;
                // Rows end at the top and bottom of the map, but columns run round the world: one
                // step left of x = 0 gives (0 - 1 + 256) % 256 = 255.
                if (y >= 0 && y < n) {
                    around.emplace_back((area.x() + dx + n) % n, y, "");
                }
            }
        }
    }
    std::set<MercatorTile, std::greater<MercatorTile>> archives;
    // The metadata kind wants zoom 8 alone, with the widest margin of all
    // kinds: every other kind's tiles lie inside its archives.
    for (const MercatorTile& tile :
         MercatorTileManagerOfflineApp::tilesForAreasOfKind(around, TileInfo::Met)) {
        archives.insert(archiveTileOf(tile));
    }
    return {archives.begin(), archives.end()};
}

// Gives each zoom-8 tile with data in or below it once. Tiles of lower zooms are left out, since
// one of them covers many areas and would claim data for all.
std::vector<MercatorTile> areasOf(const TileBlobs& tiles) {
    std::set<MercatorTile, std::greater<MercatorTile>> areas;
    for (const auto& [tile, blob] : tiles) {
        if (tile.z() >= 8) {
            areas.insert(tile.parentAtZoom(8));
        }
    }
    return {areas.begin(), areas.end()};
}

// Writes the version into bytes 2 and 3 of each header, high byte first: 300 becomes 1 and 44. The
// range is checked before any tile is touched, and its upper end keeps the value's top bit clear.
void setTileVersion(TileBlobs& tiles, int version) {
    if (version < 0 || version > 0x7FFF) {
        throw std::runtime_error("tile version " + std::to_string(version) +
                                 " is outside 0 to 32767");
    }
    for (auto& [tile, blob] : tiles) {
        if (blob.size() >= 4) {
            // The blob itself is changed, so archives and containers written afterwards both carry
            // the new version.
            blob[2] = static_cast<uint8_t>(version >> 8);
            blob[3] = static_cast<uint8_t>(version & 0xFF);
        }
    }
}

// Sorts the tiles into their archives, adds archives without tiles where asked, and writes each as
// one file, returning the paths. An archive that has tiles is written even if its file is already
// there; an empty one only where no file exists.
std::vector<std::string> writeArchives(TileInfo::Type kind, const TileBlobs& tiles,
                                       const std::string& root,
                                       const std::vector<MercatorTile>& emptyArchives) {
    std::map<MercatorTile, std::map<uint64_t, ArchiveTile>, std::greater<MercatorTile>> archives;
    std::map<MercatorTile, uint32_t, std::greater<MercatorTile>> versions;
    for (const auto& [tile, blob] : tiles) {
        const MercatorTile archive = archiveTileOf(tile);
        const uint64_t global =
            tileIdFromZxy(static_cast<uint8_t>(tile.z()), static_cast<uint32_t>(tile.x()),
                          static_cast<uint32_t>(tile.y()));
        ArchiveTile entry;
        // A copy, because its coordinates are wiped next, while the caller still needs the tile
        // with them for the container.
        entry.data = blob;
        // Archives keep tiles without their own coordinates so that equal
        // tiles share one copy; the client writes them back on storing.
        writeTileCoordinates(kind, MercatorTile(0, 0, 0), entry.data.data(), entry.data.size());
        const TileVersion v = TileInfo::fileVersion(blob.data(), blob.size());
        entry.version = static_cast<uint16_t>(std::clamp(v.version, 0, 0xFFFF));
        // The inner map is ordered by local id, so writeOVTiles gets an archive's tiles in rising
        // order, whatever order they came in.
        archives[archive][archiveLocalTileId(global)] = std::move(entry);
        // Each tile of an archive sets this again and the last one stands, which relies on all
        // tiles of one kind sharing a file version.
        versions[archive] = static_cast<uint32_t>(std::max(v.fileVersion, 0));
    }
    for (const MercatorTile& archive : emptyArchives) {
        // A build of another kind's data into the same tree leaves the
        // archives there as they are.
        const std::string path =
            root + MercatorTileInfo::serverPath(kind) + MercatorTileInfo::archiveName(archive);
        // The order of the tests matters: emplace comes last, so a version is noted only for an
        // archive that will really be added. It fails where tiles have already given the archive a
        // version, which keeps this loop to archives without tiles.
        if (archive.z() == 6 && !fs::exists(path) &&
            versions.emplace(archive, defaultFileVersion(kind)).second) {
            // The bare subscript is what creates the entry, with no tiles in it; the loop below
            // then writes it like the others.
            archives[archive];
        }
    }
    std::vector<std::string> written;
    for (const auto& [archive, content] : archives) {
        OVTilesOptions options;
        options.archiveVersion = versions[archive];
        options.tileType = kind == TileInfo::Ovt ? 1 : 0;
        // The archive at zoom 0 spans the whole map, whose latitude ends at 85.0511287 degrees in
        // Web Mercator.
        const LatLngBounds b =
            archive.z() == 0 ? LatLngBounds(-180, -85.0511287, 180, 85.0511287) : archive.bounds();
        // Degrees are stored as whole ten-millionths: 9.5 becomes 95000000. The largest, 180,
        // gives 1800000000 and still fits 32 bits.
        options.minLonE7 = static_cast<int32_t>(std::lround(b.west * 1e7));
        options.minLatE7 = static_cast<int32_t>(std::lround(b.south * 1e7));
        options.maxLonE7 = static_cast<int32_t>(std::lround(b.east * 1e7));
        options.maxLatE7 = static_cast<int32_t>(std::lround(b.north * 1e7));
        options.metadataJson = nlohmann::json{{"kind", TileInfo::typeName(kind)},
                                              {"archive", MercatorTileInfo::tilePath(archive)}}
                                   .dump();
        const std::string path =
            root + MercatorTileInfo::serverPath(kind) + MercatorTileInfo::archiveName(archive);
        writeBytes(path, writeOVTiles(content, options));
        written.push_back(path);
    }
    return written;
}

// Builds the container from nothing, so no row of an earlier run is left. The tables must exist
// before the writer opens the file.
void writeContainer(TileInfo::Type kind, const TileBlobs& tiles, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    // SQLite's side files go with the database: a write-ahead log left behind could otherwise be
    // taken as belonging to the new one.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(path + suffix);
    }
    createLocalTilesTables(path);
    SqliteTilesWriter writer(kind, path);
    for (const auto& [tile, blob] : tiles) {
        writer.add(tile, TileInfo::fileVersion(blob.data(), blob.size()), blob.data(),
                   static_cast<int>(blob.size()));
    }
}

// Enters each zoom-8 area with tiles once. Unlike writeContainer it doesn't remove a file that is
// already there.
void writeOfflineAreas(const TileBlobs& tiles, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    SqliteOfflineDataAreas::createTables(path);
    SqliteOfflineDataAreas store(path);
    std::set<int64_t> done;
    for (const auto& [tile, blob] : tiles) {
        if (tile.z() < 8) {
            continue;
        }
        const MercatorTile area = tile.parentAtZoom(8);
        // An area with zooms 8 to 11 complete comes up 1 + 4 + 16 + 64 = 85 times; only the first
        // insert succeeds and adds it.
        if (done.insert(area.hash()).second) {
            store.add(OfflineDataArea(area.x(), area.y(), ""));
        }
    }
}

// Joins touching areas into groups and returns one box for each. Deeper tiles count as their
// zoom-8 parent, lower zooms are skipped and repeats fall together in the set. Columns 0 and 255
// don't count as neighbours, so data on both sides of the 180th meridian gives two boxes, not one
// round the world.
std::vector<LatLngBounds> regionsOf(const std::vector<MercatorTile>& areas) {
    std::set<std::pair<int, int>> left;
    for (const MercatorTile& area : areas) {
        const MercatorTile at8 = area.z() > 8 ? area.parentAtZoom(8) : area;
        if (at8.z() == 8) {
            left.emplace(at8.x(), at8.y());
        }
    }
    std::vector<LatLngBounds> regions;
    while (!left.empty()) {
        // One group: every area reached from the first through neighbours
        // (diagonal ones too); its box spans theirs.
        std::vector<std::pair<int, int>> open{*left.begin()};
        left.erase(left.begin());
        // Starts inside out, so the first area's bounds replace all four sides.
        LatLngBounds box(180, 90, -180, -90);
        while (!open.empty()) {
            const auto [x, y] = open.back();
            open.pop_back();
            const LatLngBounds b = MercatorTile(8, x, y).bounds();
            box = LatLngBounds(std::min(box.west, b.west), std::min(box.south, b.south),
                               std::max(box.east, b.east), std::max(box.north, b.north));
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    // An area leaves the set as soon as it is found, not when it is visited. That
                    // way it enters open once, ends up in one group, and the outer loop is sure to
                    // finish.
                    if (const auto next = left.find({x + dx, y + dy}); next != left.end()) {
                        open.push_back(*next);
                        left.erase(next);
                    }
                }
            }
        }
        regions.push_back(box);
    }
    return regions;
}

void writeStatus(const std::string& root, const std::vector<LatLngBounds>& regions) {
    // Without regions the "areas" key is left out, not written as an empty list. Each area is an
    // array of west, south, east and north, in degrees.
    nlohmann::json status{{"cdn", {{"status", "ready"}}}};
    if (!regions.empty()) {
        nlohmann::json areas = nlohmann::json::array();
        for (const LatLngBounds& box : regions) {
            // Whole zoom-8 tiles: six decimals keep their edges to 0.1 m.
            const auto round = [](double degrees) { return std::round(degrees * 1e6) / 1e6; };
            areas.push_back({round(box.west), round(box.south), round(box.east), round(box.north)});
        }
        status["areas"] = std::move(areas);
    }
    const std::string text = status.dump() + "\n";
    // Goes through writeBytes like the archives, so a server reading the status during a rebuild
    // gets the old text or the new one whole.
    writeBytes(root + "/status.json", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace tilekit
