/*
 * Keeps peak records in a full-text SQLite table and finds them by name. A build calls clear, then
 * insertPois for each tile and markComplete last; a search gets ids from searchIds and turns each
 * into a record with findById. The build and query methods take the one mutex, call ensureOpen to
 * replace a lost connection, and turn SQLite errors into a log line and a fallback result. The two
 * prepared statements belong to the current connection and are made again whenever it is.
 */
#include "poi/SearchDBAdapter.h"
#include "poi/FtsQuery.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "core/AppPaths.h"
#include "core/EngineSettings.h"
#include "core/Exceptions.h"
#include "core/FileManager.h"
#include "core/LatLng.h"
#include "data/MetadataReader.h"
#include "poi/POI.h"
#include "core/UnitTexts.h"
#include "poi/SqlTransaction.h"

namespace {

// FTS3 ignores the column types and keeps values as they were bound. The order by ele is numeric
// only because insertPois binds integers; bound as text, 900 would rank above 1000.
constexpr const char* kCreate =
    "CREATE VIRTUAL TABLE IF NOT EXISTS PeakInfo USING fts3(id INTEGER,name TEXT,regions "
    "TEXT,lat INTEGER,lng INTEGER,ele INTEGER);";
/// One row once a build has inserted every installed tile.
constexpr const char* kCreateState =
    "CREATE TABLE IF NOT EXISTS BuildState (complete INTEGER NOT NULL);";

}  // namespace

std::string SearchPOI::nameAndElevation() const {
    return formatNameAndHeight(name_, static_cast<int16_t>(elevation_), false);
}

std::string SearchPOI::details() const {
    std::string text = formatRegions(regions_);
    if (!text.empty())
        text += ", ";
    const LatLng position(static_cast<float>(latitude_) / 100000.0f,
                          static_cast<float>(longitude_) / 100000.0f);
    return text + position.toString(EngineSettings::coordinateFormat.get());
}

SearchDBAdapter::SearchDBAdapter() {
    // This name has no version number, so it is never the file that databasePath gives.
    const std::string old = AppPaths::cachePath("/searchdb.db");
    if (FileManager::exists(old)) {
        spdlog::info("Delete '{}'", old);
        FileManager::removeIfExists(old);
    }
    std::lock_guard lock(mutex_);
    open();
}

void SearchDBAdapter::open() {
    const std::string path = databasePath();
    spdlog::debug("Init search db '{}'", path);
    // Statements go before their connection: SQLite does not fully close one that still has
    // unfinalized statements.
    insert_.finalize();
    select_.finalize();
    db_.close();
    try {
        // The create flag makes a missing file but not a missing folder; that case ends in the
        // catch below.
        db_.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
        db_.execDML(kCreate);
        db_.execDML(kCreateState);
        insert_ = db_.compileStatement(
            "INSERT INTO PeakInfo (id,name,regions,lat,lng,ele)VALUES(?,?,?,?,?,?);");
        select_ =
            db_.compileStatement("SELECT id,name,regions,lat,lng,ele FROM PeakInfo WHERE id == ?;");
        openFailed_ = false;
    } catch (const CppSQLite3Exception& e) {
        // Said once: every later use tries again.
        if (!openFailed_)
            spdlog::error("Open '{}' failed. {}:{}", path, e.errorCode(), e.errorMessage());
        // Everything is left closed, so the next ensureOpen tries again; the flag keeps repeated
        // failures out of the log until an open succeeds.
        openFailed_ = true;
        insert_.finalize();
        select_.finalize();
        db_.close();
    }
}

void SearchDBAdapter::ensureOpen() {
    // A download deletes the file to have it built again: a connection to
    // the deleted file could no longer write, so a new file is opened.
    // A database that could not be opened (no folder yet) is tried again.
    int moved = 0;
    // SQLITE_FCNTL_HAS_MOVED sets moved to non-zero when the file was renamed, moved or deleted
    // since it was opened. A control call that fails also leads to a reopen.
    if (db_.isOpen() &&
        sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved == 0)
        return;
    if (db_.isOpen())
        spdlog::info("searchdb: '{}' was removed; a new one is opened", databasePath());
    open();
}

SearchDBAdapter::~SearchDBAdapter() {
    std::lock_guard lock(mutex_);
    insert_.finalize();
    select_.finalize();
    db_.close();
}

std::string SearchDBAdapter::databasePath() {
    // The number stands for the table layout. CREATE IF NOT EXISTS keeps an existing table as it
    // is, so a change to kCreate needs a new number here.
    return AppPaths::cachePath("/searchdb_v" + std::to_string(2) + ".db");
}

bool SearchDBAdapter::databaseExists() {
    return FileManager::exists(databasePath());
}

bool SearchDBAdapter::deleteDatabase() {
    // Works on the path alone, without the lock or the connection; an open adapter notices at its
    // next use, through ensureOpen.
    return FileManager::removeIfExists(databasePath());
}

int32_t SearchDBAdapter::insertPois(const MetadataReader& reader) {
    // The whole tile is read before the lock is taken, so searches do not wait for the file, and a
    // read error part way stores nothing of the tile.
    std::vector<SearchPOI> pois;
    try {
        for (int i = 0; i < reader.count(); ++i) {
            const auto record = reader.entry(i);
            if (!record)
                continue;
            const LatLng position = metersToLatLng(record->position);
            // Degrees are kept as whole hundred-thousandths: 47.123456 is stored as 4712345, and
            // details() divides it back to about 47.12345.
            pois.emplace_back(record->id, reader.name(i), reader.regions(i),
                              static_cast<int32_t>(position.latitude * 100000.0),
                              static_cast<int32_t>(position.longitude * 100000.0),
                              record->elevation);
        }
    } catch (const IOException& e) {
        spdlog::error("Reading file failed. {}", e.what());
        return 0;
    }
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        inTransaction(db_, [&] {
            for (const SearchPOI& poi : pois) {
                if (poi.name().empty())
                    continue;
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset, so this comes before the binds on each round.
                insert_.reset();
                insert_.bind(1, poi.id());
                insert_.bind(2, poi.name());
                insert_.bind(3, poi.regions());
                insert_.bind(4, poi.latitude());
                insert_.bind(5, poi.longitude());
                insert_.bind(6, poi.elevation());
                insert_.execDML();
            }
        });
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}", databasePath(), e.errorCode(), e.errorMessage());
        return 0;
    }
    // Counts all records of the tile, also those skipped above: 100 records with 30 unnamed ones
    // store 70 rows and return 100. A tile without records returns 0, the same as a failure.
    return reader.count();
}

bool SearchDBAdapter::clear() {
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        inTransaction(db_, [&] {
            // The mark goes in the same transaction as the records, so it cannot outlive them.
            db_.execDML("DELETE FROM BuildState;");
            db_.execDML("DELETE FROM PeakInfo;");
        });
        return true;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}", databasePath(), e.errorCode(), e.errorMessage());
    }
    return false;
}

bool SearchDBAdapter::isEmpty() {
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        return db_.execScalar("SELECT COUNT(*) FROM PeakInfo;") == 0;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}", databasePath(), e.errorCode(), e.errorMessage());
    }
    return true;
}

bool SearchDBAdapter::markComplete() {
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        inTransaction(db_, [&] {
            // Removing the old row first keeps the table at one row when a build is marked twice.
            db_.execDML("DELETE FROM BuildState;");
            db_.execDML("INSERT INTO BuildState (complete) VALUES (1);");
        });
        return true;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}", databasePath(), e.errorCode(), e.errorMessage());
    }
    return false;
}

bool SearchDBAdapter::isComplete() {
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        return db_.execScalar("SELECT COUNT(*) FROM BuildState WHERE complete = 1;") > 0;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}", databasePath(), e.errorCode(), e.errorMessage());
    }
    return false;
}

void SearchDBAdapter::searchIds(std::vector<int32_t>& ids, const std::string& text, bool wildcard,
                                int32_t limit) {
    ids.clear();
    // The table has no unique key, so an id inserted twice has two rows; DISTINCT folds them.
    std::string sql = "SELECT DISTINCT id FROM PeakInfo";
    // Without a search text the list leaves out names that begin with a digit, such as a bare
    // height like '2864'.
    sql += text.empty() ? " WHERE name NOT GLOB '[0-9]*'" : " WHERE name MATCH ?";
    sql += " ORDER BY ele DESC LIMIT ?;";
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        CppSQLite3Statement statement = db_.compileStatement(sql);
        // The limit's parameter number depends on the text: 2 after a bound phrase, 1 without one.
        int next = 1;
        if (!text.empty())
            statement.bind(next++, ftsPhrase(text, wildcard));
        // SQLite takes a negative limit as no limit.
        statement.bind(next, limit);
        CppSQLite3Query query = statement.execQuery();
        for (; !query.eof(); query.nextRow())
            ids.push_back(query.getIntField(0));
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}\n", databasePath(), e.errorCode(), e.errorMessage());
    }
    spdlog::debug("Found {} entries for '{}'", ids.size(), text);
}

std::shared_ptr<SearchPOI> SearchDBAdapter::findById(int32_t id) {
    std::lock_guard lock(mutex_);
    ensureOpen();
    try {
        // The last lookup left the statement stepped, so it is reset before the new id is bound.
        select_.reset();
        select_.bind(1, id);
        CppSQLite3Query query = select_.execQuery();
        if (query.eof()) {
            spdlog::error("Could not find dao of id: {}", id);
            return nullptr;
        }
        // The fields are copied into the result while the lock is held, so it does not depend on
        // select_ afterwards. Of several rows with the same id the first is taken.
        return std::make_shared<SearchPOI>(query.getIntField(0), query.getStringField(1),
                                           query.getStringField(2), query.getIntField(3),
                                           query.getIntField(4), query.getIntField(5));
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("sqlite error {}, {}:{}\n", databasePath(), e.errorCode(), e.errorMessage());
    }
    // A null result means either an unknown id or a database error; only the log tells them apart.
    return nullptr;
}
