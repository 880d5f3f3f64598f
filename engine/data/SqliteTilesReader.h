#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/CppSQLite3.h"
#include "data/MercatorTile.h"
#include "data/MetadataReader.h"
#include "data/TileInfo.h"
#include "data/XDemTileReader.h"

class ZstandardD;

/// Read access to a local tile container.
class LocalTilesReader {
public:
    virtual bool exists(const MercatorTile& tile) = 0;
    virtual int64_t count() = 0;
    virtual void logTiles() = 0;

protected:
    ~LocalTilesReader() = default;
};

class LocalTilesXDemTileReader : public virtual LocalTilesReader {
public:
    /// Side of the grids the elevation readers fill.
    static constexpr int kGridSide = 514;
    /// Decodes the tile's elevation grid (level 0, block 0/0) into the
    /// caller's buffer of `count` samples. False when the container holds no
    /// data or empty data for the tile.
    virtual bool read(const MercatorTile& tile, ZstandardD& decompressor, int16_t* grid,
                      std::size_t count) = 0;

protected:
    ~LocalTilesXDemTileReader() = default;
};

class LocalTilesOvtTileReader : public virtual LocalTilesReader {
public:
    /// The vector tile bytes of an Ovt tile, or none when it is absent.
    virtual std::shared_ptr<const std::string> read(const MercatorTile& tile,
                                                    ZstandardD& decompressor) = 0;

protected:
    ~LocalTilesOvtTileReader() = default;
};

class LocalTilesMetadataReader : public virtual LocalTilesReader {
public:
    /// A fully read metadata tile, or none when it is absent.
    virtual std::shared_ptr<MetadataReader> read(const MercatorTile& tile,
                                                 ZstandardD& decompressor) = 0;

protected:
    ~LocalTilesMetadataReader() = default;
};

/// SQLite implementation over one container file. Each reader has its own
/// connection and is used by one thread at a time. A stored elevation or
/// metadata tile whose bytes do not decode (a format error, not memory running
/// out) is deleted from the container, and its offline areas unrecorded,
/// before the error reaches the caller, so a broken download is fetched again
/// instead of failing forever. A map (Ovt) tile is kept: its texture is drawn
/// empty, and neither the tile nor the completeness of its area is given up
/// for it (the user may be offline, or the tile newer than this reader).
class SqliteTilesReader : public virtual LocalTilesReader {
public:
    /// Page cache of a reading connection (KiB): room for the inner pages of
    /// the tile table, not for the blobs.
    static constexpr int kPageCacheKiB = 256;

    /// Throws IOException (logged) when the file cannot be opened.
    SqliteTilesReader(TileInfo::Type kind, const std::string& path);
    virtual ~SqliteTilesReader();

    bool exists(const MercatorTile& tile) override;
    int64_t count() override;
    void logTiles() override;

    TileInfo::Type kind() const noexcept { return kind_; }

protected:
    /// Runs `decode` on the tile's blob when one with data is stored; false
    /// when none is.
    template <typename Decode>
    bool withBlob(const MercatorTile& tile, Decode&& decode);
    /// Deletes a tile whose stored bytes do not decode, and the records of
    /// the offline areas that hold it.
    void removeUnreadable(const MercatorTile& tile, const std::exception& error);
    static void forgetAreasOf(const MercatorTile& tile);
    /// Whether tiles that do not decode are deleted (all kinds but map tiles).
    bool deletesUnreadable() const noexcept { return kind_ != TileInfo::Ovt; }

private:
    TileInfo::Type kind_;
    CppSQLite3DB db_;
    std::shared_ptr<CppSQLite3Statement> read_;
    std::shared_ptr<CppSQLite3Statement> exists_;
};

class SqliteTilesXDemTileReader final : public SqliteTilesReader, public LocalTilesXDemTileReader {
public:
    explicit SqliteTilesXDemTileReader(const std::string& path)
        : SqliteTilesReader(TileInfo::Dem, path) {}
    bool read(const MercatorTile& tile, ZstandardD& decompressor, int16_t* grid,
              std::size_t count) override;

private:
    // Decoding memory shared by the reader of every tile this container
    // hands out (one thread at a time uses a container reader).
    XDemScratch scratch_;
};

class SqliteTilesOvtTileReader final : public SqliteTilesReader, public LocalTilesOvtTileReader {
public:
    explicit SqliteTilesOvtTileReader(const std::string& path)
        : SqliteTilesReader(TileInfo::Ovt, path) {}
    std::shared_ptr<const std::string> read(const MercatorTile& tile,
                                            ZstandardD& decompressor) override;
};

class SqliteTilesMetadataReader final : public SqliteTilesReader, public LocalTilesMetadataReader {
public:
    explicit SqliteTilesMetadataReader(const std::string& path)
        : SqliteTilesReader(TileInfo::Met, path) {}
    std::shared_ptr<MetadataReader> read(const MercatorTile& tile,
                                         ZstandardD& decompressor) override;
};

/// Readers on a kind's container, or none when its file does not exist.
std::shared_ptr<LocalTilesXDemTileReader> createSqliteTilesXDemTileReader(
    TileInfo::Type kind = TileInfo::Dem);
std::shared_ptr<LocalTilesOvtTileReader> createSqliteTilesOvtTileReader(
    TileInfo::Type kind = TileInfo::Ovt);
std::shared_ptr<LocalTilesMetadataReader> createSqliteTilesMetadataReader(TileInfo::Type kind);
