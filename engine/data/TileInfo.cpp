/*
 * Maps a tile kind to its names, local container files and server directories, and reads or writes
 * the few header bytes of a tile blob that carry versions and coordinates. Both tile classes build
 * a name from their own coordinate text plus the shared ending of the kind. Local paths go through
 * AppPaths, so they depend on the application directory. The functions keep no state and can be
 * called in any order.
 */
#include "data/TileInfo.h"

#include <fmt/format.h>

#include "core/AppPaths.h"
#include "core/Exceptions.h"

namespace {

const char* const kNoPath = "TileInfo::Type has no path";
const char* const kNoEnding = "TileInfo fileEnding unknown";

// The C++ remainder takes the sign of the dividend, so a negative result is lifted by 256: -1
// becomes 255, while -256 gives 0 and stays.
int wrap256(int32_t v) {
    const int r = v % 256;
    return r < 0 ? r + 256 : r;
}

}  // namespace

std::string TileInfo::typeName(Type kind) {
    switch (kind) {
        case Dem:
            return "Dem";
        case Met:
            return "Met";
        case Amenity:
            return "Amenity";
        case Ovt:
            return "Ovt";
        case Combined:
            return "Combined";
    }
    // Reached for a value outside the enum. Returning empty instead of throwing lets
    // writeTileCoordinates put the name into its own error message.
    return {};
}

std::string TileInfo::fileEnding(Type kind) {
    switch (kind) {
        case Dem:
            return ".xdem";
        case Met:
        // Met and Amenity share an ending, so the same tile has the same name in both kinds; the
        // directory or container has to keep them apart.
        case Amenity:
            return ".met";
        case Ovt:
            return ".ovt";
        default:
            throw LibraryException(kNoEnding);
    }
}

std::string TileInfo::typeLetter(Type kind) {
    switch (kind) {
        case Dem:
            return "D";
        case Met:
            return "M";
        case Amenity:
            return "A";
        case Ovt:
            return "O";
        default:
            throw LibraryException(kNoEnding);
    }
}

std::string TileInfo::localTilesDirectory() {
    return AppPaths::applicationPath("/ovtiles/");
}

std::string TileInfo::localTilesPath(const std::string& fileName) {
    const std::string dir = localTilesDirectory();
    // An empty directory must stay empty: appending the file name would give a path relative to
    // the working directory.
    return dir.empty() ? std::string() : dir + fileName;
}

std::string TileInfo::containerPath(Type kind) {
    switch (kind) {
        case Dem:
            return localTilesPath("dem.tiles");
        case Met:
            return localTilesPath("met.tiles");
        case Amenity:
            return localTilesPath("amenity.tiles");
        case Ovt:
            return localTilesPath("ovt.tiles");
        default:
            throw LibraryException(kNoPath);
    }
}

std::string TileInfo::offlineAreasPath() {
    return localTilesPath("offlinedata.areas");
}

std::string TileInfo::fileSystemDirectory() {
    return AppPaths::applicationPath("/filesystem/");
}

TileVersion TileInfo::fileVersion(const void* data, std::size_t length) noexcept {
    if (data == nullptr || length < 4) {
        return {};
    }
    const auto* p = static_cast<const uint8_t*>(data);
    // The cast to int16_t makes the values signed: bytes 00 0B FF FF give (11, -1), which
    // isVersionSupported rejects for Dem and Met.
    return TileVersion{static_cast<int16_t>((p[0] << 8) | p[1]),
                       static_cast<int16_t>((p[2] << 8) | p[3])};
}

bool TileInfo::isVersionSupported(Type kind, const TileVersion& version) noexcept {
    if (kind == Dem || kind == Met) {
        // The (0, 0) that fileVersion returns for a short blob fails here, but passes for the
        // kinds below.
        return version.fileVersion > 10 && version.version >= 0;
    }
    return true;
}

std::string LegacyTileInfo::directory(Type kind) {
    switch (kind) {
        case Dem:
            return AppPaths::applicationPath("/tiles/dem/4/");
        case Met:
            return AppPaths::applicationPath("/tiles/met/");
        case Amenity:
            return AppPaths::applicationPath("/tiles/amenity/");
        default:
            throw LibraryException(kNoPath);
    }
}

std::string LegacyTileInfo::serverPath(Type kind) {
    switch (kind) {
        case Dem:
            return "/app/earth/xdem/v10/4/";
        case Met:
            return "/app/earth/meta/v10/";
        case Amenity:
            return "/app/earth/amenity/v10/";
        default:
            throw LibraryException(kNoPath);
    }
}

std::string LegacyTileInfo::baseName(const AreaTile& tile) {
    // Tiles 256 columns or rows apart get the same name. Column -1, row 5 gives "255005".
    return fmt::format("{0:03}{1:03}", wrap256(tile.column), wrap256(tile.row));
}

std::string LegacyTileInfo::name() const {
    return baseName(tile) + fileEnding(type);
}

RectD LegacyTileInfo::bounds() const {
    // RectD points take y first, so the coordinates are swapped here.
    const auto [low, high] = tileToBounds(tile);
    return RectD(PointD{low.y, low.x}, PointD{high.y, high.x});
}

std::string MercatorTileInfo::serverPath(Type kind) {
    switch (kind) {
        case Dem:
            return "/app/earth/xdem/v11/";
        case Met:
            return "/app/earth/meta/v11/";
        case Amenity:
            return "/app/earth/amenity/v11/";
        case Ovt:
            return "/app/earth/ovt/v1/";
        default:
            throw LibraryException(kNoPath);
    }
}

std::string MercatorTileInfo::archiveName(const MercatorTile& archiveTile) {
    // Two digits are enough for zoom 6, where x and y end at 63; the low-zoom archive becomes
    // "0_00_00.ovtiles".
    return fmt::format("{0}_{1:02}_{2:02}.{3}", archiveTile.z(), archiveTile.x(), archiveTile.y(),
                       "ovtiles");
}

std::string MercatorTileInfo::tilePath(const MercatorTile& tile) {
    return fmt::format("{0}/{1}/{2}", tile.z(), tile.x(), tile.y());
}

std::string MercatorTileInfo::name() const {
    return tilePath(tile) + fileEnding(type);
}

RectD MercatorTileInfo::bounds() const {
    const LatLngBounds b = tile.bounds();
    return RectD(PointD{b.north, b.west}, PointD{b.south, b.east});
}

std::string MercatorTileInfo::toString() const {
    return fmt::format("{0} {1}/{2}/{3}", typeName(type), tile.z(), tile.x(), tile.y());
}

bool writeTileCoordinates(TileInfo::Type kind, const MercatorTile& tile, uint8_t* data,
                          std::size_t length) {
    // The kind is checked before the buffer, so an unsupported kind throws even when data is null.
    std::size_t at = 0;
    switch (kind) {
        case TileInfo::Dem:
            at = 10;
            break;
        case TileInfo::Met:
        case TileInfo::Amenity:
            at = 12;
            break;
        case TileInfo::Ovt:
            at = 6;
            break;
        default:
            throw ArgumentException("filetype " + TileInfo::typeName(kind) + " not supported.");
    }
    // Three 16-bit values need six bytes from the offset, so a Dem blob must have at least 16.
    // Checking before the loop keeps a short blob from being partly written.
    if (data == nullptr || length < at + 6) {
        return false;
    }
    // The order x, y, zoom is part of the layout. An x of 1072 (0x0430) is stored as 04 30; higher
    // bits are cut off, so x and y fit up to zoom 16.
    for (const int32_t v : {tile.x(), tile.y(), tile.z()}) {
        data[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
        data[at + 1] = static_cast<uint8_t>(v & 0xFF);
        at += 2;
    }
    return true;
}
