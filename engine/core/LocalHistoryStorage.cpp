/*
 * Keeps viewpoints in one SQLite table and mirrors the newest in memory. The public operations
 * open the database on first use, and opening an existing file also fills the mirror. A new
 * viewpoint is compared with that mirror, not with the table, to choose between inserting a row
 * and rewriting the newest. Database exceptions end in the log, so reads fall back to an empty
 * viewpoint or zero.
 */
#include "core/LocalHistoryStorage.h"

#include <fstream>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/AppPaths.h"
#include "core/DateTime.h"

namespace {

// Runs at each open and leaves an existing table as it is, so a changed column list reaches only
// new files; raising the version, which is part of the file name, starts one.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS Viewpoints (lat REAL NOT NULL, lng REAL NOT NULL, name TEXT NOT "
    "NULL, elev INTEGER NOT NULL, off INTEGER NOT NULL, source INTEGER NOT NULL, date TEXT NOT "
    "NULL );";
constexpr const char* kSelectLast =
    "SELECT lat,lng,name,elev,off,source FROM Viewpoints WHERE ROWID = (SELECT MAX(ROWID) FROM "
    "Viewpoints )";
constexpr const char* kSelectAt =
    "SELECT lat,lng,name,elev,off,source FROM Viewpoints LIMIT 1 OFFSET ?";
constexpr const char* kInsert =
    "INSERT INTO Viewpoints (lat,lng,name,elev,off,source,date)VALUES(?,?,?,?,?,?,?);";
// The newest row by row id, not last_insert_rowid(): that is 0 on a connection
// that has not inserted yet, e.g. right after the database was reopened.
constexpr const char* kUpdateNewest =
    "UPDATE Viewpoints SET lat=?,lng=?,name=?,elev=?  WHERE ROWID = (SELECT MAX(ROWID) FROM "
    "Viewpoints )";

void logError(const char* prefix, const CppSQLite3Exception& e) {
    spdlog::error("{}{}:{}", prefix, e.errorCode(), e.errorMessage());
}

/// A row of (lat, lng, name, elev, off, source) as a viewpoint; the offset as
/// stored, without the 2 m minimum.
ViewPoint rowToViewPoint(const CppSQLite3Query& row) {
    // Columns are read by position, so both SELECT lists must keep the same order; index 4 is off,
    // 3 is elev.
    ViewPoint vp(row.getStringField(2), 1, row.getFloatField(0), row.getFloatField(1),
                 static_cast<float>(row.getIntField(4)));
    vp.setElevation(static_cast<float>(row.getIntField(3)));
    vp.setSource(row.getIntField(5));
    return vp;
}

}  // namespace

LocalHistoryStorage::LocalHistoryStorage() : last_("") {}

LocalHistoryStorage::LocalHistoryStorage(std::string databasePath)
    : last_(""), explicitPath_(std::move(databasePath)) {}

std::string LocalHistoryStorage::databasePath() const {
    if (!explicitPath_.empty()) {
        return explicitPath_;
    }
    return AppPaths::documentPath(std::string("/userdata/history_v") + version + ".db");
}

// A failed open leaves opened_ false, so the next operation tries again.
bool LocalHistoryStorage::ensureOpen() {
    return opened_ || open();
}

bool LocalHistoryStorage::open() {
    const std::string path = databasePath();
    // Must be tested before db_.open, which creates a missing file.
    const bool existed = !path.empty() && std::ifstream(path).is_open();
    spdlog::info("localstorage: {} history db '{}'", existed ? "load" : "create", path);
    bool ok = false;
    try {
        if (path.empty()) {
            // SQLite would open a private temporary database for "".
            throw CppSQLite3Exception(CPPSQLITE_ERROR, "no document directory");
        }
        db_.open(path);
        try {
            // A failure here is caught separately, so the connection still counts as open and
            // later statements log their own errors.
            db_.execDML(kCreateTable);
        } catch (const CppSQLite3Exception& e) {
            spdlog::error("localHistoryStorage: create tables '{}' failed. {}:{}", path,
                          e.errorCode(), e.errorMessage());
        }
        opened_ = true;
        ok = true;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localstorage: open '{}' failed. {}:{}", path, e.errorCode(),
                      e.errorMessage());
    }
    if (existed) {
        last_ = loadLast();
    }
    return ok;
}

// Uses db_ directly because open calls it: after a failed open, opened_ is still false and
// ensureOpen would enter open again without end.
ViewPoint LocalHistoryStorage::loadLast() {
    try {
        CppSQLite3Query row = db_.execQuery(kSelectLast);
        if (!row.eof()) {
            return rowToViewPoint(row);
        }
    } catch (const CppSQLite3Exception& e) {
        logError("localhistory update viewpoint: ", e);
    }
    return ViewPoint("");
}

void LocalHistoryStorage::addViewpoint(const std::shared_ptr<ViewPoint>& viewpoint) {
    if (!viewpoint) {
        return;
    }
    // Has to come before last_ is read, since opening loads it from the file.
    ensureOpen();
    // The distance is taken from the viewpoint offered last, not from where the row began: three
    // steps of 0.9 km each keep rewriting one row, although the walk covers 2.7 km. Exactly 1 km
    // inserts.
    if (last_.isValid() && LatLng::distanceKm(last_.latLng(), viewpoint->latLng()) < 1.0f) {
        updateNewest(*viewpoint);
    } else {
        insert(*viewpoint);
    }
    last_ = *viewpoint;
}

void LocalHistoryStorage::insert(const ViewPoint& vp) {
    const std::string date = DateTime::now().toString();
    spdlog::debug("localhistory: add {} {}", vp.displayText(1), date);
    try {
        CppSQLite3Statement statement = db_.compileStatement(kInsert);
        statement.bind(1, vp.latitude());
        statement.bind(2, vp.longitude());
        statement.bind(3, vp.name());
        // SQLite's INTEGER affinity stores 1200.0 as the integer 1200 but keeps 1200.5 as a REAL.
        statement.bind(4, static_cast<double>(vp.elevation()));
        statement.bind(5, static_cast<double>(vp.elevationOffset()));
        statement.bind(6, vp.source());
        statement.bind(7, date);
        statement.execDML();
    } catch (const CppSQLite3Exception& e) {
        logError("localhistory add viewpoint: ", e);
    }
}

// Leaves off, source and date as the insert wrote them. On an empty table MAX(ROWID) is NULL, so
// no row matches and nothing is written.
void LocalHistoryStorage::updateNewest(const ViewPoint& vp) {
    const std::string date = DateTime::now().toString();
    spdlog::debug("localhistory: update {} {}", vp.displayText(1), date);
    try {
        CppSQLite3Statement statement = db_.compileStatement(kUpdateNewest);
        statement.bind(1, vp.latitude());
        statement.bind(2, vp.longitude());
        statement.bind(3, vp.name());
        statement.bind(4, static_cast<double>(vp.elevation()));
        statement.execDML();
    } catch (const CppSQLite3Exception& e) {
        logError("localhistory update viewpoint: ", e);
    }
}

int LocalHistoryStorage::count() {
    ensureOpen();
    try {
        return db_.execScalar("SELECT COUNT(*) FROM Viewpoints;");
    } catch (const CppSQLite3Exception& e) {
        logError("localhistory update viewpoint: ", e);
        return 0;
    }
}

ViewPoint LocalHistoryStorage::viewpointAt(int index) {
    ensureOpen();
    if (index < 0) {
        return ViewPoint("");  // SQLite would read a negative offset as 0
    }
    try {
        CppSQLite3Statement statement = db_.compileStatement(kSelectAt);
        statement.bind(1, index);
        // An index at or past the row count yields no row, which leads to the empty viewpoint
        // below.
        CppSQLite3Query row = statement.execQuery();
        if (!row.eof()) {
            return rowToViewPoint(row);
        }
    } catch (const CppSQLite3Exception& e) {
        logError("localhistory update viewpoint: ", e);
    }
    return ViewPoint("");
}
