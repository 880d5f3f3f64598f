/*
 * Keeps the list of offline areas in an SQLite table with one row per tile hash. The table has to
 * exist before an instance uses it, which createTables sees to; the constructor then opens the
 * file and remembers whether it can be written. The operations take their prepared statements from
 * one cache over the same connection, and addAll wraps repeated add calls in a transaction.
 */
#include "data/SqliteOfflineDataAreas.h"

#include <spdlog/spdlog.h>

#include "core/Exceptions.h"
#include "core/ReadOnlyStores.h"

namespace {

// Logs the failure with its context; the exception carries SQLite's message alone, so the context
// is found only in the log.
[[noreturn]] void fail(const std::string& text, const CppSQLite3Exception& e) {
    spdlog::error("{} {}", text, e.errorMessage());
    throw IOException(e.errorMessage());
}

}  // namespace

void SqliteOfflineDataAreas::createTables(const std::string& path) {
    try {
        CppSQLite3DB db;
        db.open(path);
        // WAL mode is stored in the file and outlasts this connection; synchronous and the size
        // limit hold for this connection only.
        for (const char* sql : {
                 "CREATE TABLE IF NOT EXISTS offlineareas (z integer, x integer, y integer, hash "
                 "integer, accesseddate text);",
                 "CREATE UNIQUE INDEX IF NOT EXISTS offlinearea_index on offlineareas (hash);",
                 "pragma journal_mode = WAL;",
                 "pragma synchronous = normal;",
                 "pragma journal_size_limit = 6144000;",
             }) {
            db.execDML(sql);
        }
        db.close();
    } catch (const CppSQLite3Exception& e) {
        fail("offlineareas: cannot create tables for " + path, e);
    }
}

SqliteOfflineDataAreas::SqliteOfflineDataAreas(const std::string& path) {
    try {
        readOnly_ = !ReadOnlyStores::open(db_, path, 0);
    } catch (const CppSQLite3Exception& e) {
        fail("offlineareas: cannot open database " + path, e);
    }
    if (readOnly_)
        return;
    // The store's synchronous mode lasts only as long as a connection:
    // without it every commit waits for the disk.
    try {
        db_.execDML("pragma synchronous = normal;");
    } catch (const CppSQLite3Exception& e) {
        spdlog::debug("offlineareas: {}: {}", path, e.errorMessage());
    }
}

std::vector<OfflineDataArea> SqliteOfflineDataAreas::all() {
    CppSQLite3Statement& s = statements_.get("SELECT z, x, y, accesseddate FROM offlineareas;");
    std::vector<OfflineDataArea> areas;
    CppSQLite3Query q = s.execQuery();
    while (!q.eof()) {
        // Column 0, the zoom, is not handed on: an area is built from x, y and the date text.
        areas.emplace_back(q.getIntField(1), q.getIntField(2), q.getStringField(3));
        q.nextRow();
    }
    q.finalize();
    return areas;
}

bool SqliteOfflineDataAreas::exists(const OfflineDataArea& area) {
    try {
        CppSQLite3Statement& s =
            statements_.get("SELECT EXISTS(SELECT 1 FROM offlineareas where hash==? limit 1);");
        s.bind(1, area.tile.hash());
        CppSQLite3Query q = s.execQuery();
        const bool found = !q.eof() && q.getIntField(0) != 0;
        // The answer is already read, so a failure to release the query does not spoil it.
        try {
            q.finalize();
        } catch (const CppSQLite3Exception&) {
        }
        return found;
    } catch (const CppSQLite3Exception& e) {
        fail("offlineareas: cannot get tileexists " + area.tile.toString(","), e);
    }
}

// For an area that is not recorded the UPDATE matches no row, and nothing is reported.
void SqliteOfflineDataAreas::touch(const OfflineDataArea& area) {
    if (readOnly_)
        return;  // a date of use nobody can keep here
    try {
        CppSQLite3Statement& s =
            statements_.get("UPDATE offlineareas SET accesseddate = CURRENT_DATE WHERE hash==?");
        s.bind(1, area.tile.hash());
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        fail("offlineareas: cannot update timestamp " + area.tile.toString(","), e);
    }
}

void SqliteOfflineDataAreas::clear() {
    statements_.get("DELETE FROM offlineareas;").execDML();
}

void SqliteOfflineDataAreas::remove(const OfflineDataArea& area) {
    try {
        CppSQLite3Statement& s = statements_.get("DELETE FROM offlineareas where hash==?;");
        s.bind(1, area.tile.hash());
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        fail("offlineareas: cannot delete offlinearea " + area.tile.toString(","), e);
    }
}

void SqliteOfflineDataAreas::add(const OfflineDataArea& area) {
    try {
        // The unique index on hash makes REPLACE drop an existing row first, so adding an area
        // twice leaves one row, dated by the later call.
        CppSQLite3Statement& s = statements_.get(
            "REPLACE INTO offlineareas (z, x, y, hash, accesseddate) "
            "VALUES(?,?,?,?,CURRENT_DATE);");
        s.bind(1, area.tile.z());
        s.bind(2, area.tile.x());
        s.bind(3, area.tile.y());
        s.bind(4, area.tile.hash());
        s.execDML();
    } catch (const CppSQLite3Exception& e) {
        const std::string text = "localtiles: adding " + area.tile.toString(",") + " failed." +
                                 e.errorMessage() + ", code " + std::to_string(e.errorCode());
        spdlog::error("{}", text);
        throw IOException(e.errorMessage());
    }
}

void SqliteOfflineDataAreas::addAll(const std::vector<OfflineDataArea>& areas) {
    if (areas.empty()) {
        return;
    }
    try {
        db_.execDML("begin transaction");
    } catch (const CppSQLite3Exception& e) {
        fail("offlineareas: begin transaction", e);
    }
    // add runs inside this transaction, so an error in the third of five areas also undoes the
    // first two.
    try {
        for (const OfflineDataArea& area : areas) {
            add(area);
        }
        db_.execDML("commit transaction");
    } catch (...) {
        // SQLite rolls back by itself after some errors; this rollback then fails, which is
        // ignored to keep the first error.
        try {
            db_.execDML("rollback transaction");
        } catch (const CppSQLite3Exception&) {
        }
        // Rethrows the error that ended the work: an IOException from add, logged there, passes on
        // unchanged, while SQLite's own, such as a failed commit, is logged and converted here.
        try {
            throw;
        } catch (const CppSQLite3Exception& e) {
            fail("offlineareas: commit", e);
        }
    }
}
