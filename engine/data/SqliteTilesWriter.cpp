#include "data/SqliteTilesWriter.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/ReadOnlyStores.h"

namespace {

const char* const kCreateStatements[] = {
    ("CREATE TABLE IF NOT EXISTS tiles (z integer, x integer, y integer, hash integer, "
     "file_version integer, version integer, data blob);"),
    "CREATE UNIQUE INDEX IF NOT EXISTS tile_index on tiles (hash);",
    "pragma journal_mode = WAL;",
    "pragma synchronous = normal;",
    "pragma journal_size_limit = 6144000;",
};

// Whether a failed write of the store was for want of space: SQLite's own
// "full", or a write the system refused for a full disk, a quota or the
// largest file allowed (which SQLite reports as an I/O error of the
// connection `db`, when there is one).
bool outOfSpace(int code, sqlite3* db) {
    if ((code & 0xff) == SQLITE_FULL)
        return true;
    const int system = (code & 0xff) == SQLITE_IOERR && db ? sqlite3_system_errno(db) : 0;
    return system == ENOSPC || system == EDQUOT || system == EFBIG;
}

// The store's failure as the engine's, telling whether space ran out.
IOException storeError(const CppSQLite3Exception& e, sqlite3* db) {
    return IOException(e.errorMessage(), outOfSpace(e.errorCode(), db) ? IOException::Cause::NoSpace
                                                                       : IOException::Cause::Other);
}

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

// Hashes order by zoom, column and row only for tiles inside the grid that the
// hash can hold; other tiles are looked up alone.
bool ordersByColumn(const MercatorTile& tile) {
    constexpr int32_t kLimit = int32_t{1} << 28;
    return tile.z() >= 0 && tile.z() <= 27 && tile.x() >= 0 && tile.y() >= 0 && tile.x() < kLimit &&
           tile.y() < kLimit;
}

// Wanted rows of one column further apart than this are read as two ranges,
// so that stored tiles between two distant areas are not read for nothing.
constexpr int64_t kMaxRowGap = 64;

}  // namespace

std::unordered_set<int64_t> LocalTilesWriter::storedAmong(const std::vector<MercatorTile>& tiles) {
    std::unordered_set<int64_t> stored;
    for (const MercatorTile& tile : tiles) {
        if (exists(tile)) {
            stored.insert(tile.hash());
        }
    }
    return stored;
}

std::unordered_map<int64_t, TileVersion> LocalTilesWriter::storedVersions(
    const std::vector<MercatorTile>& tiles) {
    std::unordered_map<int64_t, TileVersion> stored;
    for (const MercatorTile& tile : tiles) {
        if (exists(tile)) {
            stored[tile.hash()] = version(tile);
        }
    }
    return stored;
}

SqliteTilesWriter::SqliteTilesWriter(TileInfo::Type kind, const std::string& path) : kind_(kind) {
    if (!FileManager::exists(path)) {
        spdlog::error("sqlitetiles: cannot open database {}", path);
        throw IOException("cannot open database " + path);
    }
    try {
        // In a folder that cannot be written the tiles can still be asked
        // for; the writes are refused.
        ReadOnlyStores::open(db_, path, SQLITE_OPEN_READWRITE);
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlitetiles: cannot open database {} {}", path, e.errorMessage());
        throw storeError(e, db_.handle());
    }
    // The container's synchronous mode lasts only as long as a connection:
    // without it every commit waits for the disk. A file that is no database
    // fails here already; its operations report that later.
    try {
        db_.execDML("pragma synchronous = normal;");
        // Commits land in the log; copying the log into the file (and the two
        // waits for the disk that go with it) during a download stalled the
        // transfers every 4 MB. The log is copied back when it reaches
        // kCheckpointPages and when the writer closes, and cut back to the
        // container's usual size limit afterwards.
        db_.execDML(fmt::format("pragma wal_autocheckpoint = {};", kCheckpointPages).c_str());
        db_.execDML("pragma journal_size_limit = 6144000;");
    } catch (const CppSQLite3Exception& e) {
        spdlog::debug("sqlitetiles: {}: {}", path, e.errorMessage());
    }
}

SqliteTilesWriter::~SqliteTilesWriter() {
    try {
        flushBatch();
    } catch (const IOException&) {
        // Logged by the commit; the rows of the batch are lost, as they
        // would be in a crash, and no area was recorded for them.
    }
    // Closing copies the log into the container: with the syncs around it.
    restoreSyncs();
}

void SqliteTilesWriter::deferSyncs() {
    if (syncsDeferred_) {
        return;
    }
    try {
        db_.execDML("pragma synchronous = off;");
        db_.execDML("pragma wal_autocheckpoint = 0;");
        syncsDeferred_ = true;
    } catch (const CppSQLite3Exception& e) {
        spdlog::debug("localtiles: {}: {}", TileInfo::typeName(kind_), e.errorMessage());
        restoreSyncs();
    }
}

void SqliteTilesWriter::restoreSyncs() {
    try {
        db_.execDML("pragma synchronous = normal;");
        db_.execDML(fmt::format("pragma wal_autocheckpoint = {};", kCheckpointPages).c_str());
        syncsDeferred_ = false;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: synced mode {}: {}", TileInfo::typeName(kind_),
                      e.errorMessage());
    }
}

void SqliteTilesWriter::addInBatch(const std::function<void()>& work, uint64_t bytes) {
    const auto fail = [this](const char* what, const CppSQLite3Exception& e) {
        spdlog::error("localtiles: {} {}: {}", what, TileInfo::typeName(kind_), e.errorMessage());
        throw storeError(e, db_.handle());
    };
    if (batchOpen_ &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart_).count() >
            kBatchSeconds) {
        flushBatch();
    }
    // Inside a caller's transaction the request joins that one instead.
    const bool joined = !batchOpen_ && sqlite3_get_autocommit(db_.handle()) == 0;
    if (!batchOpen_ && !joined) {
        deferSyncs();
        try {
            db_.execDML("begin transaction");
        } catch (const CppSQLite3Exception& e) {
            fail("begin transaction", e);
        }
        batchOpen_ = true;
        batchBytes_ = 0;
        batchStart_ = std::chrono::steady_clock::now();
    }
    try {
        statements_.get("SAVEPOINT request;").execDML();
    } catch (const CppSQLite3Exception& e) {
        fail("savepoint", e);
    }
    try {
        // Additions of the request join the batch instead of committing it.
        inBatchWork_ = true;
        work();
        inBatchWork_ = false;
        statements_.get("RELEASE request;").execDML();
    } catch (...) {
        inBatchWork_ = false;
        try {
            statements_.get("ROLLBACK TO request;").execDML();
            statements_.get("RELEASE request;").execDML();
        } catch (const CppSQLite3Exception&) {
            // SQLite rolled the whole transaction back already.
            if (sqlite3_get_autocommit(db_.handle()) != 0) {
                batchOpen_ = false;
            }
        }
        try {
            throw;
        } catch (const CppSQLite3Exception& e) {
            fail("adding a request", e);
        }
    }
    if (joined) {
        return;
    }
    batchBytes_ += bytes;
    if (batchBytes_ >= kBatchBytes || !committedBatch_) {
        flushBatch();
    }
}

void SqliteTilesWriter::flushBatch() {
    if (!batchOpen_) {
        return;
    }
    batchOpen_ = false;
    batchBytes_ = 0;
    try {
        db_.execDML("commit transaction");
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: commit {}: {}", TileInfo::typeName(kind_), e.errorMessage());
        ++lostBatches_;
        try {
            db_.execDML("rollback transaction");
        } catch (const CppSQLite3Exception&) {
        }
        throw storeError(e, db_.handle());
    }
    committedBatch_ = true;
    startWriteBack();
    if (syncsDeferred_ && logBytes() > int64_t{kCheckpointPages} * 4096) {
        // A long download: the log is copied into the container now, with
        // the syncs around it, as the usual mode does at this size; the
        // next batch defers its waits again.
        restoreSyncs();
        try {
            db_.execDML("pragma wal_checkpoint(passive);");
        } catch (const CppSQLite3Exception& e) {
            spdlog::debug("localtiles: checkpoint {}: {}", TileInfo::typeName(kind_),
                          e.errorMessage());
        }
    }
}

void SqliteTilesWriter::releaseLog() {
    // A download defers the copy of its log into the container; after a
    // failed write the log would keep its size (the disk full) until the
    // program ends. What is still open of the batch is gone already.
    if (batchOpen_ || sqlite3_get_autocommit(db_.handle()) == 0) {
        return;
    }
    restoreSyncs();
    try {
        db_.execDML("pragma wal_checkpoint(truncate);");
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: checkpoint {}: {}", TileInfo::typeName(kind_), e.errorMessage());
    }
}

int64_t SqliteTilesWriter::logBytes() {
    sqlite3_file* log = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) !=
            SQLITE_OK ||
        log == nullptr || log->pMethods == nullptr ||
        log->pMethods->xFileSize(log, &size) != SQLITE_OK) {
        return 0;
    }
    return size;
}

void SqliteTilesWriter::startWriteBack() {
    // The commit did not wait for the disk. Starting to write its log pages
    // out now, in the background, leaves the sync before any area is recorded
    // little to wait for, instead of the whole download's log at once.
    const char* file = sqlite3_db_filename(db_.handle(), "main");
    if (file == nullptr || *file == '\0') {
        return;
    }
    const std::string log = std::string(file) + "-wal";
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
}

void SqliteTilesWriter::syncToDisk() {
    flushBatch();
    // The log with the folder entry of a new log (the system's sync of a
    // new log file includes its folder).
    sqlite3_file* log = nullptr;
    int rc = sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log != nullptr && log->pMethods != nullptr) {
        rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    }
    if (syncsDeferred_) {
        restoreSyncs();
    }
    if (rc != SQLITE_OK) {
        const std::string text =
            "localtiles: sync " + TileInfo::typeName(kind_) + ": " + sqlite3_errstr(rc);
        spdlog::error(text);
        throw IOException(text, outOfSpace(rc, db_.handle()) ? IOException::Cause::NoSpace
                                                             : IOException::Cause::Other);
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
        throw storeError(e, db_.handle());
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
    flushBatch();
    if (syncsDeferred_) {
        restoreSyncs();
    }
    statements_.get("DELETE FROM tiles;").execDML();
}

void SqliteTilesWriter::remove(const MercatorTile& tile) {
    flushBatch();
    if (syncsDeferred_) {
        restoreSyncs();
    }
    try {
        CppSQLite3Statement& s = statements_.get("DELETE FROM tiles where hash==?;");
        s.bind(1, tile.hash());
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: delete {}: {} failed.{}, code {}", TileInfo::typeName(kind_),
                      tile.toString(","), e.errorMessage(), e.errorCode());
        throw storeError(e, db_.handle());
    }
}

void SqliteTilesWriter::removeTiles(const std::vector<MercatorTile>& tiles) {
    inTransaction([&] {
        for (const MercatorTile& tile : tiles) {
            remove(tile);
        }
    });
}

void SqliteTilesWriter::add(const MercatorTile& tile, const TileVersion& version,
                            const uint8_t* data, int length) {
    if (!inBatchWork_) {
        flushBatch();
        if (syncsDeferred_) {
            restoreSyncs();
        }
    }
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
        throw storeError(e, db_.handle());
    }
}

void SqliteTilesWriter::scanStored(const std::vector<MercatorTile>& tiles, const char* rangeSql,
                                   std::vector<int64_t>& hashes,
                                   const std::function<void(CppSQLite3Query&)>& row,
                                   const std::function<void(const MercatorTile&)>& single) {
    hashes.clear();
    hashes.reserve(tiles.size());
    for (const MercatorTile& tile : tiles) {
        if (ordersByColumn(tile)) {
            hashes.push_back(tile.hash());
        } else {
            single(tile);
        }
    }
    // Inside a caller's transaction the reads join it; else they take one
    // read lock for all ranges.
    const bool own = sqlite3_get_autocommit(db_.handle()) != 0;
    try {
        if (own) {
            db_.execDML("begin transaction");
        }
        // An empty container (the first download) holds none of them.
        CppSQLite3Statement& any = statements_.get("SELECT EXISTS(SELECT 1 FROM tiles);");
        CppSQLite3Query probe = any.execQuery();
        const bool empty = probe.eof() || probe.getIntField(0) == 0;
        probe.finalize();
        if (empty) {
            hashes.clear();
        }
        std::sort(hashes.begin(), hashes.end());
        hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
        CppSQLite3Statement& s = statements_.get(rangeSql);
        for (std::size_t i = 0; i < hashes.size();) {
            std::size_t j = i;
            while (j + 1 < hashes.size() && (hashes[j + 1] >> 28) == (hashes[i] >> 28) &&
                   hashes[j + 1] - hashes[j] <= kMaxRowGap) {
                ++j;
            }
            s.reset();
            s.bind(1, hashes[i]);
            s.bind(2, hashes[j]);
            CppSQLite3Query q = s.execQuery();
            while (!q.eof()) {
                row(q);
                q.nextRow();
            }
            q.finalize();
            i = j + 1;
        }
        if (own) {
            db_.execDML("commit transaction");
        }
    } catch (const CppSQLite3Exception& e) {
        if (own && sqlite3_get_autocommit(db_.handle()) == 0) {
            try {
                db_.execDML("rollback transaction");
            } catch (const CppSQLite3Exception&) {
            }
        }
        spdlog::error("localtiles: cannot read stored {} tiles: {}", TileInfo::typeName(kind_),
                      e.errorMessage());
        throw storeError(e, db_.handle());
    }
}

std::unordered_set<int64_t> SqliteTilesWriter::storedAmong(const std::vector<MercatorTile>& tiles) {
    std::unordered_set<int64_t> stored;
    std::vector<int64_t> wanted;
    scanStored(
        tiles, "SELECT hash FROM tiles WHERE hash BETWEEN ? AND ?;", wanted,
        [&](CppSQLite3Query& q) {
            const int64_t hash = q.getInt64Field(0);
            if (std::binary_search(wanted.begin(), wanted.end(), hash)) {
                stored.insert(hash);
            }
        },
        [&](const MercatorTile& tile) {
            if (exists(tile)) {
                stored.insert(tile.hash());
            }
        });
    return stored;
}

std::unordered_map<int64_t, TileVersion> SqliteTilesWriter::storedVersions(
    const std::vector<MercatorTile>& tiles) {
    std::unordered_map<int64_t, TileVersion> stored;
    std::vector<int64_t> wanted;
    scanStored(
        tiles, "SELECT hash, file_version, version FROM tiles WHERE hash BETWEEN ? AND ?;", wanted,
        [&](CppSQLite3Query& q) {
            const int64_t hash = q.getInt64Field(0);
            if (std::binary_search(wanted.begin(), wanted.end(), hash)) {
                stored[hash] = TileVersion{q.getIntField(1), q.getIntField(2)};
            }
        },
        [&](const MercatorTile& tile) {
            if (exists(tile)) {
                stored[tile.hash()] = version(tile);
            }
        });
    return stored;
}

void SqliteTilesWriter::inTransaction(const std::function<void()>& work) {
    flushBatch();
    if (syncsDeferred_) {
        restoreSyncs();
    }
    try {
        db_.execDML("begin transaction");
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localtiles: begin transaction {}: {}", TileInfo::typeName(kind_),
                      e.errorMessage());
        throw storeError(e, db_.handle());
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
            throw storeError(e, db_.handle());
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
        throw storeError(e, nullptr);
    }
}

void createLocalTilesIfMissing(TileInfo::Type kind) {
    const std::string path = TileInfo::containerPath(kind);
    if (path.empty() || FileManager::exists(path)) {
        return;
    }
    FileManager::createDirectory(TileInfo::localTilesDirectory());
    // A folder that cannot be written is read as it is.
    if (!ReadOnlyStores::writable(path))
        return;
    spdlog::debug("tilemanager: create localtiles {}", path);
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
