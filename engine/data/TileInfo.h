#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/WorldMeters.h"
#include "data/MercatorTile.h"
#include "data/RectD.h"

/// File version and data version: the first two big-endian 16-bit values of
/// every tile blob and the file_version/version columns of a container.
struct TileVersion {
    int32_t fileVersion = 0;
    int32_t version = 0;
    friend constexpr bool operator==(const TileVersion&, const TileVersion&) noexcept = default;
};

/// The kinds of tile data and every path and name that belongs to a kind.
/// No other code builds a tile path itself. Nothing here touches the file
/// system; a kind outside its table row throws LibraryException.
class TileInfo {
public:
    enum Type : int32_t { Dem = 0, Met = 1, Amenity = 2, Ovt = 3, Combined = 4 };

    explicit TileInfo(Type kind) noexcept : type(kind) {}

    Type type;

    /// File name of the tile.
    virtual std::string name() const = 0;
    virtual RectD bounds() const = 0;

    /// "Dem", "Met", "Amenity", "Ovt", "Combined"; empty for other values.
    static std::string typeName(Type kind);
    static std::string fileEnding(Type kind);
    static std::string typeLetter(Type kind);

    /// APP + "/ovtiles/"; empty while the application directory is unset.
    static std::string localTilesDirectory();
    static std::string localTilesPath(const std::string& fileName);
    static std::string containerPath(Type kind);
    static std::string offlineAreasPath();
    static std::string fileSystemDirectory();

    /// Version of a blob; (0, 0) for fewer than four bytes.
    static TileVersion fileVersion(const void* data, std::size_t length) noexcept;
    /// Dem and Met blobs need a file version above 10 and a version of at
    /// least 0; every other kind is always supported.
    static bool isVersionSupported(Type kind, const TileVersion& version) noexcept;

protected:
    // Descriptions are held through their concrete class.
    ~TileInfo() = default;
};

/// A tile of the old world grid (generation v10): an area tile of C/256 m.
class LegacyTileInfo final : public TileInfo {
public:
    LegacyTileInfo(Type kind, const AreaTile& tile) noexcept : TileInfo(kind), tile(tile) {}

    AreaTile tile;

    std::string name() const override;
    RectD bounds() const override;

    static std::string directory(Type kind);
    static std::string serverPath(Type kind);
    /// "{column:03}{row:03}" with both reduced into 0..255.
    static std::string baseName(const AreaTile& tile);
};

/// A Web-Mercator tile of one kind (generation v11).
class MercatorTileInfo final : public TileInfo {
public:
    MercatorTileInfo(Type kind, const MercatorTile& tile) noexcept : TileInfo(kind), tile(tile) {}

    MercatorTile tile;

    std::string name() const override;
    /// (north, west) to (south, east), latitude first.
    RectD bounds() const override;
    /// "Dem 11/1072/718".
    std::string toString() const;

    static std::string serverPath(Type kind);
    /// "6_33_22.ovtiles" for the archive tile given.
    static std::string archiveName(const MercatorTile& archiveTile);
    /// "11/1072/718".
    static std::string tilePath(const MercatorTile& tile);
};

/// Writes a tile's x, y and zoom as big-endian 16-bit values at the kind's
/// header positions (Dem 10/12/14, Met and Amenity 12/14/16, Ovt 6/8/10),
/// which the archives leave blank so that equal tiles can share one copy.
/// Returns false, writing nothing, when the blob is too short to hold them.
/// Other kinds throw ArgumentException "filetype <name> not supported.".
bool writeTileCoordinates(TileInfo::Type kind, const MercatorTile& tile, uint8_t* data,
                          std::size_t length);
