// Prints what the engine's readers see in a tile file: an elevation tile's
// header and grid checksum, a metadata tile's entries with names and regions,
// an Ovt tile's header, a tile archive's header and directories, or the
// tiles of a container. See README.md.

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/CppSQLite3.h"
#include "core/ZstandardD.h"
#include "data/MetadataReader.h"
#include "data/OVTilesReader.h"
#include "data/OvtTile.h"
#include "data/TileIds.h"
#include "data/TileInfo.h"
#include "data/XDemTileReader.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file into memory in binary mode, so that no byte is translated. An empty file
// gives an empty vector, which main's size checks allow for.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// Kind named in a text ("dem", "xdem", "met", "meta", "amenity", "ovt"), or -1.
int kindIn(const std::string& text) {
    // Tested first because a name may hold two kinds: "amenity.met" has to count as amenity,
    // though it also contains "met". Matching on parts of the text is also what lets "xdem" and
    // "meta" stand for dem and met.
    if (text.find("amenity") != std::string::npos) {
        return TileInfo::Amenity;
    }
    if (text.find("dem") != std::string::npos) {
        return TileInfo::Dem;
    }
    if (text.find("met") != std::string::npos) {
        return TileInfo::Met;
    }
    if (text.find("ovt") != std::string::npos) {
        return TileInfo::Ovt;
    }
    return -1;
}

/// Kind from an explicit name, else from the file name (container names and
/// tile endings), else from the folder the file lies in (the server folders
/// "xdem", "meta", "amenity", "ovt"). Folders further up say nothing: a
/// scratch folder named "demo" holds any kind.
int kindOf(const std::string& name, const std::string& path) {
    // An explicit name settles it: if it isn't recognised the result is -1, with no second try on
    // the path.
    if (!name.empty()) {
        return kindIn(name);
    }
    const fs::path p(path);
    const std::string file = p.filename().string();
    // An archive's file name holds only its tile coordinates, so for archives the search goes
    // straight to the folders.
    if (p.extension() != ".ovtiles") {
        if (const int kind = kindIn(file); kind >= 0) {
            return kind;
        }
    }
    // Archives lie in <kind folder>/<generation>/: 6_33_22.ovtiles.
    for (fs::path folder = p.parent_path(); !folder.empty() && folder != folder.root_path();
         folder = folder.parent_path()) {
        // For xdem/v1/6_33_22.ovtiles the first folder, "v1", begins with v and is stepped over,
        // and the next, "xdem", gives the kind. Folder names must match in full here, so "demo" is
        // not taken for dem; it ends the search instead.
        const std::string part = folder.filename().string();
        if (part == "xdem" || part == "meta" || part == "amenity" || part == "ovt") {
            return kindIn(part);
        }
        if (part.empty() || part[0] != 'v') {
            break;  // past the generation folder: nothing more to learn
        }
    }
    // Not an error yet: listing an archive or a container needs no kind. Only decoding a tile
    // does, and inspectTile throws then.
    return -1;
}

// Decodes each block of each resolution level, row by row, and sums the level up as its lowest and
// highest sample and a checksum. The checksum depends on the order of the samples, so two tiles
// compare only if they are cut into blocks the same way.
void inspectXDem(const uint8_t* data, std::size_t length, ZstandardD& zstd) {
    XDemTileReaderBuffer reader(data, length);
    const XDemTileHeader& h = reader.header();
    std::cout << "xdem " << h.toString(true) << "\n";
    for (const auto& level : h.resolutions) {
        const int side = h.subTileSize(*level);
        // One buffer of side × side samples, refilled for each block of the level.
        std::vector<int16_t> block(static_cast<std::size_t>(side) * side);
        // Checksum and range start afresh for each level, so a difference between two files can be
        // traced to a level.
        uint64_t hash = 1469598103934665603ULL;
        int minimum = std::numeric_limits<int>::max();
        int maximum = std::numeric_limits<int>::min();
        for (int y = 0; y < level->tiles; ++y) {
            for (int x = 0; x < level->tiles; ++x) {
                if (!reader.readBlock(zstd, *level, x, y, block.data(), block.size(), true)) {
                    std::cout << "  block " << x << "/" << y << " has a wrong size\n";
                }
                for (int16_t v : block) {
                    for (int b = 0; b < 2; ++b) {
                        // Feeds the low byte first, whatever the machine's byte order, so
                        // checksums agree between platforms. Going through uint16_t keeps the sign
                        // out of the shift: -2 is 0xFFFE and goes in as 0xFE, then 0xFF.
                        hash ^= static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * b));
                        hash *= 1099511628211ULL;
                    }
                    // The limits start at the opposite ends of int, so the first sample sets both.
                    minimum = std::min<int>(minimum, v);
                    maximum = std::max<int>(maximum, v);
                }
            }
        }
        std::cout << fmt::format(
            "  level {}: {}x{} blocks of {}x{}, min {} max {}, fnv1a {:016x}\n", level->res,
            level->tiles, level->tiles, side, side, minimum, maximum, hash);
    }
}

// Prints the header line, then one line per entry in stored order. For tiles made by buildMetTiles
// that order is highest first, so the index shows the rank within the tile.
void inspectMet(const uint8_t* data, std::size_t length, ZstandardD& zstd) {
    MetadataReaderBuffer reader(data, length, zstd, false);
    std::cout << fmt::format("met v:{}.{} tile {}/{}/{} entries {} compressed {} codes {}\n",
                             reader.fileVersion(), reader.version(), reader.z(), reader.x(),
                             reader.y(), reader.count(), reader.compressed(), reader.joinedCodes());
    for (int i = 0; i < reader.count(); ++i) {
        const MetadataEntry e = *reader.entry(i);
        // Positions are stored in metres of the map projection; they are turned into degrees here
        // to compare them with the source lists.
        const LatLng p = metersToLatLng(e.position);
        std::cout << fmt::format(
            "  {:>3} id {} {:.5f},{:.5f} ele {} calc {} imp {} type {} extra {} {} [{}]\n", i, e.id,
            p.latitude, p.longitude, e.elevation, e.calcElevation, e.importance, e.type, e.extra,
            reader.name(i), reader.regions(i));
    }
    if (reader.hasCharset()) {
        std::cout << "  charset " << reader.charset() << "\n";
    }
}

// The header lies uncompressed in front, so it is read straight from the bytes; only the payload
// goes through zstd. The line gives the payload's size before and after: a tile of 1020 bytes has
// 20 of header, as makeOvtTile writes them, and prints 1000 as the first size.
void inspectOvt(const uint8_t* data, std::size_t length, ZstandardD& zstd) {
    const OvtTileHeader h = OvtTileHeader::read(data, length);
    const auto payload = decompressOvtPayload(data, length, zstd);
    std::cout << fmt::format("ovt values {} {} {} tile {} payload {} -> {} bytes\n", h.value1,
                             h.value2, h.value3, h.tile.toString("/"), length - 20,
                             payload->size());
}

// The one place where a kind is tied to its decoder. Amenity tiles share the metadata format, so
// both go to inspectMet. Anything else, including the -1 of kindOf, ends in the message asking for
// --kind.
void inspectTile(int kind, const uint8_t* data, std::size_t length, ZstandardD& zstd) {
    switch (kind) {
        case TileInfo::Dem:
            inspectXDem(data, length, zstd);
            break;
        case TileInfo::Met:
        case TileInfo::Amenity:
            inspectMet(data, length, zstd);
            break;
        case TileInfo::Ovt:
            inspectOvt(data, length, zstd);
            break;
        default:
            throw std::runtime_error("unknown tile kind: give --kind dem|met|amenity|ovt");
    }
}

// Reads number, separator, number, separator, number. "6/33/22" with '/' gives zoom 6, x 33, y 22;
// "6/33" or "6-33-22" throws. The ranges of x and y are not checked against the zoom.
MercatorTile parseTile(const std::string& text, char separator) {
    int z = 0, x = 0, y = 0;
    char a = 0, b = 0;
    std::istringstream in(text);
    if (!(in >> z >> a >> x >> b >> y) || a != separator || b != separator) {
        throw std::runtime_error("a tile is z/x/y: " + text);
    }
    return MercatorTile(z, x, y);
}

// Prints the header, walks the root directory and hands each leaf directory to the reader. Without
// a tile text each leaf's entries are listed; with one, the listing is left out and that single
// tile is cut out and decoded.
void inspectArchive(const std::string& path, const std::vector<uint8_t>& bytes,
                    const std::string& tileText, int kind, ZstandardD& zstd) {
    OVTilesReaderString reader(bytes.data(), bytes.size(), &zstd);
    const OVTilesHeader& h = reader.header();
    std::cout << fmt::format(
        "ovtiles {}\n  root {}+{} metadata {}+{} leaves {}+{} data {}+{}\n"
        "  addressed {} entries {} contents {} clustered {} compression {}/{} type {} "
        "zooms {}-{}\n  bounds {:.5f},{:.5f},{:.5f},{:.5f} archive version {}\n",
        fs::path(path).filename().string(), h.rootDirectoryOffset, h.rootDirectoryLength,
        h.jsonMetadataOffset, h.jsonMetadataLength, h.leafDirectoriesOffset,
        h.leafDirectoriesLength, h.tileDataOffset, h.tileDataLength, h.addressedTilesCount,
        h.tileEntriesCount, h.tileContentsCount, h.clustered, h.internalCompression,
        h.tileCompression, h.tileType, h.minZoom, h.maxZoom, h.minLonE7 / 1e7, h.minLatE7 / 1e7,
        h.maxLonE7 / 1e7, h.maxLatE7 / 1e7, h.archiveVersion);
    // The archive tile is in the file name: 6_33_22.ovtiles.
    const std::string stem = fs::path(path).stem().string();
    std::string dotted = stem;
    std::replace(dotted.begin(), dotted.end(), '_', '/');
    // The entries' ids are local to the archive's tile, and that tile is taken from the file name
    // alone: "6_33_22" becomes 6/33/22. A renamed archive therefore throws here, after its header
    // has been printed.
    const MercatorTile archive = parseTile(dotted, '/');
    for (const TileEntry& root : reader.rootDirectory()) {
        std::cout << fmt::format("  root id {} -> leaf {}+{}\n", root.tileId, root.offset,
                                 root.length);
        const uint64_t at = h.leafDirectoriesOffset + root.offset;
        // A leaf reaching past the end of the file is passed over, so what is left of a shortened
        // archive can still be listed.
        if (at + root.length > bytes.size()) {
            continue;
        }
        // Registers the leaf under its root entry's id, which has to happen before leafDirectory
        // below asks for it by that id.
        reader.addLeafDirectory(root.tileId, bytes.data() + at, root.length);
        if (tileText.empty()) {
            for (const TileEntry& e : *reader.leafDirectory(root.tileId)) {
                const TileZxy local = zxyFromTileId(e.tileId);
                // The same entry in both numberings: local is its place below the archive's tile,
                // global its place on the world map. The global one is what --tile expects.
                const TileZxy global = zxyFromTileId(globalTileIdOf(archive, e.tileId));
                std::cout << fmt::format(
                    "    id {} local {}/{}/{} tile {}/{}/{} offset {} length {} run {} version "
                    "{}\n",
                    e.tileId, local.z, local.x, local.y, global.z, global.x, global.y, e.offset,
                    e.length, e.runLength, e.version);
            }
        }
    }
    if (!tileText.empty()) {
        const MercatorTile tile = parseTile(tileText, '/');
        const TileEntry e = reader.getEntry(tileIdFromZxy(static_cast<uint8_t>(tile.z()),
                                                          static_cast<uint32_t>(tile.x()),
                                                          static_cast<uint32_t>(tile.y())));
        // A length of 0 is how the reader says that the tile isn't listed.
        if (e.length == 0) {
            throw std::runtime_error("the archive does not list " + tileText);
        }
        // Entry offsets count from the start of the tile data section, not of the file. With that
        // section at 5000, an entry at offset 200 begins at byte 5200.
        const uint64_t at = h.tileDataOffset + e.offset;
        if (at + e.length > bytes.size()) {
            throw std::runtime_error("tile bytes lie beyond the file");
        }
        // A copy of its own, because the next step writes into it and the file's bytes are const.
        std::vector<uint8_t> blob(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + e.length));
        // Tiles lie in an archive with their coordinates set to zero, so that equal ones share one
        // copy. The asked tile's coordinates are put back first; otherwise the decoders would
        // print 0/0/0.
        writeTileCoordinates(static_cast<TileInfo::Type>(kind), tile, blob.data(), blob.size());
        inspectTile(kind, blob.data(), blob.size(), zstd);
    }
}

// Works on the database through SQLite, not on the bytes main has read. Without a tile text it
// lists the rows and returns, and kind is not used.
void inspectContainer(const std::string& path, const std::string& tileText, int kind,
                      ZstandardD& zstd) {
    CppSQLite3DB db;
    db.open(path, 1 /* SQLITE_OPEN_READONLY */);
    if (tileText.empty()) {
        std::cout << "container " << path << ": " << db.execScalar("SELECT COUNT(*) FROM tiles;")
                  << " tiles\n";
        CppSQLite3Query q =
            db.execQuery("SELECT z, x, y, file_version, version, LENGTH(data) FROM tiles;");
        while (!q.eof()) {
            std::cout << fmt::format("  {}/{}/{} v:{}.{} {} bytes\n", q.getIntField(0),
                                     q.getIntField(1), q.getIntField(2), q.getIntField(3),
                                     q.getIntField(4), q.getInt64Field(5));
            q.nextRow();
        }
        return;
    }
    const MercatorTile tile = parseTile(tileText, '/');
    // Containers are looked up by the tile's hash, the same MercatorTile::hash for reading as for
    // any other user of the key, rather than by z, x and y.
    CppSQLite3Statement s = db.compileStatement("SELECT data FROM tiles where hash==? limit 1;");
    s.bind(1, tile.hash());
    CppSQLite3Query q = s.execQuery();
    int length = 0;
    // The pointer belongs to SQLite and holds only until the statement is stepped or closed, so s
    // and q must outlive inspectTile below. No row and an empty blob both come out as null and
    // give the same error.
    const unsigned char* blob = q.eof() ? nullptr : q.getBlobField(0, length);
    if (blob == nullptr) {
        throw std::runtime_error("the container holds no data for " + tileText);
    }
    // No coordinates are put back here: unlike archives, containers keep each tile with its own.
    inspectTile(kind, blob, static_cast<std::size_t>(length), zstd);
}

}  // namespace

// Exit codes: 0 when the file was printed, 1 when reading or decoding failed, 2 for wrong
// arguments.
int main(int argc, char** argv) {
    std::string path;
    std::string tileText;
    std::string kindName;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tile" && i + 1 < argc) {
            tileText = argv[++i];
        } else if (arg == "--kind" && i + 1 < argc) {
            kindName = argv[++i];
        } else if (path.empty() && arg[0] != '-') {
            path = arg;
        } else {
            // An unknown option, an option missing its value or a second file name lands here.
            // Clearing path is what leads to the usage text, even if a file was already given.
            path.clear();
            break;
        }
    }
    if (path.empty()) {
        std::cerr << "usage: orvanta-tileinspect FILE [--tile z/x/y] [--kind dem|met|amenity|ovt]\n"
                     "  FILE: an .ovtiles archive, a .tiles container, or a single .xdem, .met\n"
                     "  or .ovt tile; --tile picks one tile of an archive or container\n";
        return 2;
    }
    try {
        spdlog::set_level(spdlog::level::warn);
        ZstandardD zstd;
        const std::vector<uint8_t> bytes = readFile(path);
        const int kind = kindOf(kindName, path);
        // The first bytes decide between archive, container and single tile, whatever the file is
        // called. The sizes are tested first so that memcmp doesn't read past the end of a short
        // file.
        if (bytes.size() >= 7 && std::memcmp(bytes.data(), "OVTiles", 7) == 0) {
            inspectArchive(path, bytes, tileText, kind, zstd);
        } else if (bytes.size() >= 16 && std::memcmp(bytes.data(), "SQLite format 3", 15) == 0) {
            inspectContainer(path, tileText, kind, zstd);
        } else {
            inspectTile(kind, bytes.data(), bytes.size(), zstd);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tileinspect: " << e.what() << "\n";
        return 1;
    }
}
