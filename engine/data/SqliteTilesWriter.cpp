#include "data/SqliteTilesWriter.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "core/Exceptions.h"
#include "core/FileManager.h"

namespace {

const char* const kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS tiles (z integer, x integer, y integer, hash integer, "
    "file_version integer, version integer, data blob);",
    "CREATE UNIQUE INDEX IF NOT EXISTS tile_index on tiles (hash);",
    "pragma journal_mode = WAL;",
    "pragma synchronous = normal;",
    "pragma journal_size_limit = 6144000;",
};

// Advances a single-row query once more; an error there does not matter.
void finish(CppSQLite3Query& query) {
    try {
        if (!query.eof()) {
            query.nextRow();
        }
        query.finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

}  // namespace

SqliteTilesWriter::SqliteTilesWriter(TileInfo::Type kind, const std::string& path) : kind_(kind) {
    if (!FileManager::exists(path)) {
        spdlog::error("sqlitetiles: cannot open database {}", path);
        throw IOException("cannot open database " + path);
    }
    try {
        db_.open(path, SQLITE_OPEN_READWRITE);
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlitetiles: cannot open database {} {}", path, e.errorMessage());
        throw IOException(e.errorMessage());
    }
    // The container's synchronous mode lasts only as long as a connection:
    // without it every commit waits for the disk. A file that is no database
    // fails here already; its operations report that later.
    try {
        db_.execDML("pragma synchronous = normal;");
    } catch (const CppSQLite3Exception& e) {
        spdlog::debug("sqlitetiles: {}: {}", path, e.errorMessage());
    }
}

std::vector<MercatorTile> SqliteTilesWriter::tiles() {
    CppSQLite3Statement& s = statements_.get("SELECT z, x, y FROM tiles;");
    std::vector<MercatorTile> result;
    CppSQLite3Query q = s.execQuery();
    while (!q.eof()) {
        result.emplace_back(q.getIntField(0), q.getIntField(1), q.getIntField(2));
        q.nextRow();
    }
    q.finalize();
    return result;
}

int64_t SqliteTilesWriter::tileSize(const MercatorTile& tile) {
    CppSQLite3Statement& s =
        statements_.get("SELECT LENGTH(data) FROM tiles where hash==? limit 1;");
    s.bind(1, tile.hash());
    CppSQLite3Query q = s.execQuery();
    const int64_t size = q.eof() ? 0 : q.getInt64Field(0);
    finish(q);
    return size;
}

int64_t SqliteTilesWriter::totalSize() {
    CppSQLite3Statement& s = statements_.get("SELECT SUM(LENGTH(data)) FROM tiles;");
    CppSQLite3Query q = s.execQuery();
    const int64_t size = q.eof() ? 0 : q.getInt64Field(0);
    finish(q);
    return size;
}

int SqliteTilesWriter::count() {
    try {
        return db_.execScalar("SELECT COUNT(*) FROM tiles;");
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtile gettilecount failed: {}:{}", e.errorCode(), e.errorMessage());
        return 0;
    }
}

bool SqliteTilesWriter::exists(const MercatorTile& tile) {
    try {
        CppSQLite3Statement& s =
            statements_.get("SELECT EXISTS(SELECT 1 FROM tiles where hash==? limit 1);");
        s.bind(1, tile.hash());
        CppSQLite3Query q = s.execQuery();
        const bool found = !q.eof() && q.getIntField(0) != 0;
        finish(q);
        return found;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: cannot get tileexists {} {}", tile.toString(","),
                      e.errorMessage());
        throw IOException(e.errorMessage());
    }
}

TileVersion SqliteTilesWriter::version(const MercatorTile& tile) {
    CppSQLite3Statement& s =
        statements_.get("SELECT file_version, version FROM tiles where hash==? limit 1;");
    s.bind(1, tile.hash());
    CppSQLite3Query q = s.execQuery();
    TileVersion v;
    if (!q.eof()) {
        v = TileVersion{q.getIntField(0), q.getIntField(1)};
    }
    finish(q);
    return v;
}

void SqliteTilesWriter::clear() {
    statements_.get("DELETE FROM tiles;").execDML();
}

void SqliteTilesWriter::remove(const MercatorTile& tile) {
    try {
        CppSQLite3Statement& s = statements_.get("DELETE FROM tiles where hash==?;");
        s.bind(1, tile.hash());
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: delete {}: {} failed.{}, code {}", TileInfo::typeName(kind_),
                      tile.toString(","), e.errorMessage(), e.errorCode());
        throw IOException(e.errorMessage());
    }
}

void SqliteTilesWriter::removeTiles(const std::vector<MercatorTile>& tiles) {
    db_.execDML("begin transaction");
    try {
        for (const MercatorTile& tile : tiles) {
            remove(tile);
        }
        db_.execDML("commit transaction");
    } catch (...) {
        try {
            db_.execDML("rollback transaction");
        } catch (const CppSQLite3Exception&) {
        }
        throw;
    }
}

void SqliteTilesWriter::add(const MercatorTile& tile, const TileVersion& version,
                            const uint8_t* data, int length) {
    try {
        CppSQLite3Statement& s = statements_.get(
            "REPLACE INTO tiles (z, x, y, hash, file_version, version, data) "
            "VALUES(?,?,?,?,?,?,?);");
        s.bind(1, tile.z());
        s.bind(2, tile.x());
        s.bind(3, tile.y());
        s.bind(4, tile.hash());
        s.bind(5, version.fileVersion);
        s.bind(6, version.version);
        s.bind(7, data, length);
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        const std::string text = "localtiles: adding " + TileInfo::typeName(kind_) + ": " +
                                 tile.toString(",") + " failed." + e.errorMessage() + ", code " +
                                 std::to_string(e.errorCode());
        spdlog::error("{}", text);
        throw IOException(e.errorMessage());
    }
}

void SqliteTilesWriter::inTransaction(const std::function<void()>& work) {
    try {
        db_.execDML("begin transaction");
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: begin transaction {}: {}", TileInfo::typeName(kind_),
                      e.errorMessage());
        throw IOException(e.errorMessage());
    }
    try {
        work();
        db_.execDML("commit transaction");
    } catch (...) {
        try {
            db_.execDML("rollback transaction");
        } catch (const CppSQLite3Exception&) {
        }
        try {
            throw;
        } catch (const CppSQLite3Exception& e) {
            spdlog::error("localtiles: transaction {}: {}", TileInfo::typeName(kind_),
                          e.errorMessage());
            throw IOException(e.errorMessage());
        }
    }
}

void createLocalTilesTables(const std::string& path) {
    try {
        CppSQLite3DB db;
        db.open(path);
        for (const char* sql : kCreateStatements) {
            db.execDML(sql);
        }
        db.close();
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: cannot create tables for {} {}", path, e.errorMessage());
        throw IOException(e.errorMessage());
    }
}

void createLocalTilesIfMissing(TileInfo::Type kind) {
    const std::string path = TileInfo::containerPath(kind);
    if (path.empty() || FileManager::exists(path)) {
        return;
    }
    spdlog::debug("tilemanager: create localtiles {}", path);
    FileManager::createDirectory(TileInfo::localTilesDirectory());
    createLocalTilesTables(path);
    FileManager::excludeFromBackup(path);
}

std::shared_ptr<LocalTilesWriter> createSqliteTilesWriter(TileInfo::Type kind) {
    const std::string path = TileInfo::containerPath(kind);
    if (path.empty() || !FileManager::exists(path)) {
        return nullptr;
    }
    return std::make_shared<SqliteTilesWriter>(kind, path);
}
