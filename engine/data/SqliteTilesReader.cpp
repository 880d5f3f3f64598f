/*
 * Reads tiles out of an SQLite container by tile hash and decodes them while the query still holds
 * the bytes. The three read methods hand a decoding callback to withBlob, which fetches the blob,
 * runs the callback and, on a format error, lets removeUnreadable deal with the tile before
 * rethrowing. The two lookup statements are compiled on first use and kept for later calls.
 */
#include "data/SqliteTilesReader.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <algorithm>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/ReadOnlyStores.h"
#include "data/OvtTile.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/XDemTileReader.h"

namespace {

// Releases a query whose result is already known or whose error is already on its way; a second
// failure must not replace either.
void finish(CppSQLite3Query& query) {
    try {
        query.finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

}  // namespace

SqliteTilesReader::SqliteTilesReader(TileInfo::Type kind, const std::string& path) : kind_(kind) {
    try {
        // Without SQLITE_OPEN_CREATE: a missing file is an error, not a new
        // empty container. In a folder that cannot be written, read-only.
        ReadOnlyStores::open(db_, path, SQLITE_OPEN_READWRITE);
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlitetilesreader: cannot open database {} {}", path, e.errorMessage());
        throw IOException(e.errorMessage());
    }
    // A negative cache_size counts KiB instead of pages: -256 asks for 256 KiB. The setting only
    // saves memory, so a failure is logged and construction goes on.
    try {
        // A tile is read once per load, so a page cache beyond the tree's
        // inner pages only keeps blob pages nobody reads again: 2 MB a
        // connection by default, and every elevation worker has its own.
        db_.execDML("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB) + ";");
    } catch (const CppSQLite3Exception& e) {
        spdlog::warn("sqlitetilesreader: page cache left at its default: {}", e.errorMessage());
    }
}

SqliteTilesReader::~SqliteTilesReader() {
    // The connection is closed in this body, before the members are destroyed, so its statements
    // are finalized first; SQLite does not fully close a connection that still has some.
    for (auto* slot : {&read_, &exists_}) {
        if (*slot) {
            try {
                (*slot)->finalize();
            } catch (const CppSQLite3Exception&) {
            }
            slot->reset();
        }
    }
    db_.close();
}

bool SqliteTilesReader::exists(const MercatorTile& tile) {
    if (!exists_) {
        exists_ = std::make_shared<CppSQLite3Statement>(
            db_.compileStatement("SELECT EXISTS(SELECT 1 FROM tiles where hash==? limit 1);"));
    }
    // SQLite refuses to bind to a statement that was stepped and not reset, so the kept statement
    // is reset before each use.
    exists_->reset();
    exists_->bind(1, tile.hash());
    CppSQLite3Query q = exists_->execQuery();
    const bool found = !q.eof() && q.getIntField(0) != 0;
    finish(q);
    return found;
}

// A failure also gives 0, so 0 does not prove that the container is empty.
int64_t SqliteTilesReader::count() {
    try {
        return db_.execScalar("SELECT COUNT(*) FROM tiles;");
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlitetilesreader: localtile gettilecount failed: {}:{}", e.errorCode(),
                      e.errorMessage());
        return 0;
    }
}

void SqliteTilesReader::logTiles() {
    CppSQLite3Statement s = db_.compileStatement("SELECT hash from tiles;");
    CppSQLite3Query q = s.execQuery();
    while (!q.eof()) {
        spdlog::debug("sqlitetilesreader: sqlitetiles {}",
                      MercatorTile::fromHash(q.getInt64Field(0)).toString(","));
        q.nextRow();
    }
    finish(q);
}

// False means no row, a NULL or an empty blob, and decode is then not called. When decode throws,
// the exception reaches the caller after the query is released.
template <typename Decode>
bool SqliteTilesReader::withBlob(const MercatorTile& tile, Decode&& decode) {
    if (!read_) {
        read_ = std::make_shared<CppSQLite3Statement>(
            db_.compileStatement("SELECT data FROM tiles where hash==? limit 1;"));
    }
    read_->reset();
    read_->bind(1, tile.hash());
    CppSQLite3Query q = read_->execQuery();
    if (q.eof()) {
        finish(q);
        return false;
    }
    int length = 0;
    const unsigned char* blob = q.getBlobField(0, length);
    if (blob == nullptr || length <= 0) {
        finish(q);
        return false;
    }
    try {
        // The blob belongs to the query: decoding ends before it is released.
        decode(blob, static_cast<std::size_t>(length));
    } catch (const IOException& e) {
        // The decoders' format errors (zstd decoding errors included): the
        // stored bytes are broken. Anything else (memory running out) says
        // nothing about the tile, which stays.
        finish(q);
        // The query is finished first, so the DELETE does not run beside an open read of the row.
        // removeUnreadable handles its own SQLite errors, so the throw below still passes on the
        // decoding error.
        removeUnreadable(tile, e);
        throw;
    } catch (const ArgumentException& e) {
        finish(q);
        removeUnreadable(tile, e);
        throw;
    } catch (...) {
        finish(q);
        throw;
    }
    finish(q);
    return true;
}

void SqliteTilesReader::removeUnreadable(const MercatorTile& tile, const std::exception& error) {
    if (!deletesUnreadable()) {
        spdlog::debug("sqlitetilesreader: unreadable {} tile {} kept: {}",
                      TileInfo::typeName(kind_), tile.toString(","), error.what());
        return;
    }
    spdlog::error("sqlitetilesreader: removing unreadable {} tile {}: {}",
                  TileInfo::typeName(kind_), tile.toString(","), error.what());
    try {
        CppSQLite3Statement s = db_.compileStatement("DELETE FROM tiles where hash==?;");
        s.bind(1, tile.hash());
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlitetilesreader: cannot remove tile {}: {}", tile.toString(","),
                      e.errorMessage());
    }
    forgetAreasOf(tile);
}

void SqliteTilesReader::forgetAreasOf(const MercatorTile& tile) {
    // The areas that hold the tile are no longer complete: without their
    // record they are offered and fetched again.
    const std::string path = TileInfo::offlineAreasPath();
    if (path.empty() || !FileManager::exists(path)) {
        return;
    }
    try {
        SqliteOfflineDataAreas areas(path);
        // all() has copied the rows into a vector before the first removal, so deleting inside the
        // loop does not disturb the iteration.
        for (const OfflineDataArea& area : areas.all()) {
            // Both are compared at the coarser of the two zooms. Area 8/130/90 holds tile
            // 10/521/361, since 521 and 361 halved twice give 130 and 90; a tile of zoom 6 matches
            // every area below it.
            const int z = std::min(area.tile.z(), tile.z());
            if (z >= 0 && area.tile.parentAtZoom(z) == tile.parentAtZoom(z)) {
                spdlog::warn("sqlitetilesreader: area {} to be fetched again",
                             area.tile.toString(","));
                areas.remove(area);
            }
        }
    } catch (const std::exception& e) {
        // This runs while a decoding error is being handled, so a failure here is logged and not
        // thrown in its place.
        spdlog::error("sqlitetilesreader: cannot mark the areas of {}: {}", tile.toString(","),
                      e.what());
    }
}

bool SqliteTilesXDemTileReader::read(const MercatorTile& tile, ZstandardD& decompressor,
                                     int16_t* grid, std::size_t count) {
    return withBlob(tile, [&](const unsigned char* blob, std::size_t length) {
        XDemTileReaderBuffer reader(blob, length, &scratch_);
        if (!reader.read(decompressor, 0, 0, 0, grid, count, true)) {
            // A block of another size would leave the grid partly old.
            throw InvalidFileFormatException(
                "xdem tile " + tile.toString(",") + " decoded to a wrong sample count", "");
        }
    });
}

std::shared_ptr<const std::string> SqliteTilesOvtTileReader::read(const MercatorTile& tile,
                                                                  ZstandardD& decompressor) {
    std::shared_ptr<const std::string> result;
    // The return value is not needed: without data the callback does not run and result stays
    // null.
    withBlob(tile, [&](const unsigned char* blob, std::size_t length) {
        result = decompressOvtPayload(blob, length, decompressor);
    });
    return result;
}

std::shared_ptr<MetadataReader> SqliteTilesMetadataReader::read(const MercatorTile& tile,
                                                                ZstandardD& decompressor) {
    std::shared_ptr<MetadataReader> result;
    withBlob(tile, [&](const unsigned char* blob, std::size_t length) {
        // The returned reader outlives the blob, which is released when withBlob ends, so it must
        // not refer to the blob after its constructor.
        result = std::make_shared<MetadataReaderBuffer>(blob, length, decompressor, false);
    });
    return result;
}

std::shared_ptr<LocalTilesXDemTileReader> createSqliteTilesXDemTileReader(TileInfo::Type kind) {
    const std::string path = TileInfo::containerPath(kind);
    // Null stands for a container that is not there; one that exists but cannot be opened makes
    // the constructor throw IOException instead.
    if (path.empty() || !FileManager::exists(path)) {
        return nullptr;
    }
    return std::make_shared<SqliteTilesXDemTileReader>(path);
}

std::shared_ptr<LocalTilesOvtTileReader> createSqliteTilesOvtTileReader(TileInfo::Type kind) {
    const std::string path = TileInfo::containerPath(kind);
    if (path.empty() || !FileManager::exists(path)) {
        return nullptr;
    }
    return std::make_shared<SqliteTilesOvtTileReader>(path);
}

std::shared_ptr<LocalTilesMetadataReader> createSqliteTilesMetadataReader(TileInfo::Type kind) {
    // kind only chooses the file here; the reader itself reports Met whatever kind was asked for.
    const std::string path = TileInfo::containerPath(kind);
    if (path.empty() || !FileManager::exists(path)) {
        return nullptr;
    }
    return std::make_shared<SqliteTilesMetadataReader>(path);
}
