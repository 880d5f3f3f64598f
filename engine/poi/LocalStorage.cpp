/*
 * Keeps the user's marks and a few settings in one SQLite file; the public methods log database
 * errors instead of passing them on, apart from createTable. LocalStorage owns the connection and
 * the recursive mutex and lends both to POIMarkLocalStorage, so open() has to succeed before a
 * statement of either can work. A mark's source number drives the flow: writes with source 0 are
 * unsent local changes and stamp MarkEdits, and the hold and restore methods move just those rows
 * between Marks and HeldMarks when accounts change. MarkOwners carries the owner of each mark from
 * a logout to the next login.
 */
#include "poi/LocalStorage.h"
#include "poi/FtsQuery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "core/AppPaths.h"
#include "core/ReadOnlyStores.h"
#include "poi/Nanoid.h"
#include "poi/POIMark.h"
#include "poi/SqlTransaction.h"

namespace {

// FTS3 ignores column types and constraints, so neither PRIMARY KEY nor NOT NULL is enforced here:
// a second insert of an id adds a second row. That is why the code below reaches a mark through a
// list of rowids, and why a plain comparison on a column other than rowid reads the whole table.
constexpr const char* kCreateMarks =
    "CREATE VIRTUAL TABLE IF NOT EXISTS Marks USING fts3(objectid TEXT NOT NULL PRIMARY "
    "KEY,dbid INTEGER,active INTEGER,lat REAL,lng REAL,grp TEXT,color TEXT,name TEXT,editname "
    "TEXT,elevoff INTEGER,source INTEGER);";
constexpr const char* kCreateSettings =
    "CREATE TABLE IF NOT EXISTS Settings (key TEXT NOT NULL PRIMARY KEY, value TEXT);";
// When a mark was last changed on this device: the newer of two changes of
// one mark wins when devices meet.
constexpr const char* kCreateMarkEdits =
    "CREATE TABLE IF NOT EXISTS MarkEdits (objectid TEXT NOT NULL PRIMARY KEY, editedat INTEGER);";
// Unsent marks of an account that is not the one logged in.
constexpr const char* kCreateHeldMarks =
    "CREATE TABLE IF NOT EXISTS HeldMarks (account TEXT NOT NULL, objectid TEXT NOT NULL, dbid INTEGER, "
    "active INTEGER, lat REAL, lng REAL, grp TEXT, color TEXT, name TEXT, editname TEXT, elevoff INTEGER, "
    "editedat INTEGER);";
// The account each mark on the device belonged to when that account logged
// out; a mark made afterwards has none and goes to whoever logs in next.
constexpr const char* kCreateMarkOwners =
    "CREATE TABLE IF NOT EXISTS MarkOwners (objectid TEXT NOT NULL PRIMARY KEY, account TEXT NOT NULL);";
// The mark columns without source, in one list so that both sides of an INSERT ... SELECT stay in
// step. HeldMarks has no source column, since only rows with source 0 are moved there; restoring
// writes the 0 back as a literal.
constexpr const char* kMarkColumns = "objectid,dbid,active,lat,lng,grp,color,name,editname,elevoff";

// Wall-clock time rather than a steady clock, because the value is stored in the database and has
// to stay comparable across restarts and devices.
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

/// The file holds the user's marks and places: the owner's alone. SQLite
/// gives its -wal and -shm files the mode of the database file.
void makeOwnerOnly(const std::string& path) {
    // Creating the file here, before SQLite opens it, gives a new file mode 0600 from the start;
    // SQLite takes the empty file as a new database. The mode passed to open counts only on
    // creation, hence the fchmod for a file that is already there. O_NOFOLLOW makes the call fail
    // if the last path component is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::chmod((path + suffix).c_str(), 0600);
}

void logError(const char* prefix, const CppSQLite3Exception& e) {
    spdlog::error("{}{}:{}", prefix, e.errorCode(), e.errorMessage());
    if (e.errorCode() == SQLITE_READONLY)
        ReadOnlyStores::noteRefusedWrite(prefix);
}

/// Binds the ten mark columns from `first` on: dbid, active, lat, lng, grp,
/// color, name, editname, elevoff, source.
void bindMarkFields(CppSQLite3Statement& statement, int first, const POIMark& mark, int source) {
    // The caller's SQL must list its placeholders in exactly this order. createMark passes first =
    // 2 after the object id and fills 2 to 11; updateMark passes 1, fills 1 to 10 and leaves 11
    // for the rowid.
    statement.bind(first, mark.dbid());
    statement.bind(first + 1, mark.isActive() ? 1 : 0);
    statement.bind(first + 2, mark.latLng().latitude);
    statement.bind(first + 3, mark.latLng().longitude);
    statement.bind(first + 4, POIMark::groupName(mark.group()));
    statement.bind(first + 5, mark.colorName());
    statement.bind(first + 6, mark.name());
    statement.bind(first + 7, mark.editedName());
    statement.bind(first + 8, mark.elevationOffset());
    statement.bind(first + 9, source);
}

/// SQLite's structural check of the file: "ok", or the first problem found.
std::string quickCheck(CppSQLite3DB& db) {
    CppSQLite3Query result = db.execQuery("PRAGMA quick_check(1);");
    return result.eof() ? std::string("no answer") : std::string(result.getStringField(0));
}

}  // namespace

void POIMarkLocalStorage::createTable() {
    std::lock_guard lock(mutex_);
    db_.execDML(kCreateMarks);
}

std::vector<std::shared_ptr<POIMark>> POIMarkLocalStorage::getMarks() {
    std::vector<std::shared_ptr<POIMark>> marks;
    std::lock_guard lock(mutex_);
    try {
        // Inactive marks are read as well, unlike in getMarkIds. The field numbers below follow
        // this column list, so a change here must be made there too.
        CppSQLite3Query query = db_.execQuery(
            "SELECT objectid,dbid,active,lat,lng,grp,color,name,editname,elevoff FROM Marks");
        for (; !query.eof(); query.nextRow()) {
            auto mark = std::make_shared<POIMark>(
                query.getStringField(0), query.getIntField(1),
                LatLng(query.getFloatField(3), query.getFloatField(4)),
                POIMark::groupFromName(query.getStringField(5)), query.getStringField(6),
                query.getStringField(7), query.getStringField(8), query.getIntField(9));
            mark->setActive(query.getIntField(2) != 0);
            marks.push_back(std::move(mark));
        }
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage getmarks: ", e);
    }
    spdlog::debug("poimarklocalstorage: loaded {} marks", marks.size());
    return marks;
}

std::vector<std::string> POIMarkLocalStorage::getMarkIds(int32_t group, const std::string& text,
                                                         bool prefix) {
    std::vector<std::string> ids;
    // The edited name is joined in front of the given one, so it decides the order first: "Alps"
    // and "Hut" sort as "AlpsHut", and with an empty edited name just "Hut" counts.
    std::string sql = "SELECT objectid, (editname || name) as displayname FROM Marks";
    sql += text.empty() ? " WHERE TRUE" : " WHERE (name MATCH ? OR editname MATCH ?)";
    if (group != 0)
        sql += " AND grp = ?";
    sql += " AND active = 1 ";
    if (group != 0) {
        sql += " ORDER BY displayname ASC;";
    } else {
        sql +=
            " ORDER BY CASE grp WHEN 'favorite' THEN 0 WHEN 'star' THEN 1 WHEN 'bookmark' THEN "
            "2 WHEN 'home' THEN 3 ELSE 4 END, displayname ASC;";
    }
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement = db_.compileStatement(sql);
        // Placeholders are numbered by what the SQL contains: with a text and a group the text
        // takes 1 and 2 and the group 3; with a group alone it takes 1; with neither nothing is
        // bound. These conditions must mirror those that built the SQL.
        int next = 1;
        if (!text.empty()) {
            const std::string match = ftsPhrase(text, prefix);
            statement.bind(next++, match);
            statement.bind(next++, match);
        }
        if (group != 0)
            statement.bind(next++, POIMark::groupName(group));
        CppSQLite3Query query = statement.execQuery();
        for (; !query.eof(); query.nextRow())
            ids.push_back(query.getStringField(0));
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage getmarkids: ", e);
    }
    return ids;
}

std::string POIMarkLocalStorage::singleMarkIdBySource(int source) {
    std::lock_guard lock(mutex_);
    try {
        // Without ORDER BY, which mark comes back is up to SQLite when several share the source.
        // The empty string stands for both no match and a failed query.
        CppSQLite3Statement statement =
            db_.compileStatement("SELECT objectid FROM Marks WHERE source=? LIMIT 1;");
        statement.bind(1, source);
        CppSQLite3Query query = statement.execQuery();
        return query.eof() ? std::string() : query.getStringField(0);
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage singlemarkidbysrc: ", e);
    }
    return {};
}

std::vector<std::string> POIMarkLocalStorage::markIdsBySource(int source) {
    std::vector<std::string> ids;
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement =
            db_.compileStatement("SELECT objectid FROM Marks WHERE source=?;");
        statement.bind(1, source);
        CppSQLite3Query query = statement.execQuery();
        for (; !query.eof(); query.nextRow())
            ids.push_back(query.getStringField(0));
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage marksidbysrc: ", e);
    }
    return ids;
}

// Whether the tokenizer finds a word in the id (the simple tokenizer's
// words: ASCII letters and digits, and every byte from 0x80).
static bool hasWord(const std::string& objectId) {
    // The cast to unsigned char is needed because std::isalnum is undefined for negative values,
    // which bytes from 0x80 give where char is signed. "a-1" has words, "--" has none.
    return std::any_of(objectId.begin(), objectId.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) != 0;
    });
}

// Takes no lock and lets exceptions through: the caller holds mutex_ and has the try block. The
// rowids are collected in full, so the query is finished before onRowsOf changes the table.
std::vector<int64_t> POIMarkLocalStorage::rowsOf(const std::string& objectId) {
    std::vector<int64_t> rows;
    // An id without words must not go through MATCH, because a phrase with no tokens matches
    // nothing and the mark would not be found.
    const std::string phrase = hasWord(objectId) ? ftsPhrase(objectId, false) : std::string();
    // MATCH narrows the rows through the index but ignores ASCII case and punctuation: a phrase
    // from "ab-12" also finds "AB 12" or "ab-12-x". The added comparison keeps the exact id alone.
    CppSQLite3Statement statement =
        phrase.empty() ? db_.compileStatement("SELECT rowid FROM Marks WHERE objectid=?;")
                       : db_.compileStatement("SELECT rowid FROM Marks WHERE objectid MATCH ? AND objectid=?;");
    int column = 1;
    if (!phrase.empty())
        statement.bind(column++, phrase);
    statement.bind(column, objectId);
    for (CppSQLite3Query query = statement.execQuery(); !query.eof(); query.nextRow())
        rows.push_back(query.getInt64Field(0));
    return rows;
}

void POIMarkLocalStorage::onRowsOf(const std::string& objectId, const char* sql, int rowParameter,
                                   const std::function<void(CppSQLite3Statement&)>& bind) {
    // An id found in several rows gets the statement on each of them; an unknown id runs nothing
    // and raises no error, so updateMark and deleteMark still return true.
    for (const int64_t row : rowsOf(objectId)) {
        CppSQLite3Statement statement = db_.compileStatement(sql);
        bind(statement);
        statement.bind(rowParameter, row);
        statement.execDML();
    }
}

bool POIMarkLocalStorage::existsMark(const std::string& objectId) {
    std::lock_guard lock(mutex_);
    try {
        return !rowsOf(objectId).empty();
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage existsmark: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::createMark(const POIMark& mark, int source) {
    if (source == 0)
        spdlog::debug("poimarklocalstorage: create mark '{}' to db", mark.toString());
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement = db_.compileStatement(
            "INSERT INTO Marks "
            "(objectid,dbid,active,lat,lng,grp,color,name,editname,elevoff,source)VALUES(?,?,?,?,"
            "?,?,?,?,?,?,?);");
        statement.bind(1, mark.objectId());
        bindMarkFields(statement, 2, mark, source);
        statement.execDML();
        // Only source 0 counts as a change made on this device. Stamping other sources would make
        // a mark look freshly edited here and win a later comparison it should lose.
        if (source == 0)
            recordEdit(mark.objectId());
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage createmark: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::updateMark(const POIMark& mark, int source) {
    if (source == 0)
        spdlog::debug("poimarklocalstorage: update mark '{}' to db", mark.toString());
    std::lock_guard lock(mutex_);
    try {
        onRowsOf(mark.objectId(),
                 "UPDATE Marks SET "
                 "dbid=?,active=?,lat=?,lng=?,grp=?,color=?,name=?,editname=?,elevoff=?,source=? WHERE "
                 "rowid=?;",
                 11, [&](CppSQLite3Statement& statement) { bindMarkFields(statement, 1, mark, source); });
        if (source == 0)
            recordEdit(mark.objectId());
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage updatemark: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::updateMarkId(const std::string& oldId, const std::string& newId) {
    std::lock_guard lock(mutex_);
    try {
        onRowsOf(oldId, "UPDATE Marks SET objectid=? WHERE rowid=?;", 2,
                 [&](CppSQLite3Statement& statement) { statement.bind(1, newId); });
        // MarkEdits and MarkOwners are keyed by the id, so they have to follow it or the mark
        // would lose its edit time and owner. OR REPLACE drops a row already stored under newId,
        // which would otherwise break the primary key and fail the update.
        CppSQLite3Statement edits =
            db_.compileStatement("UPDATE OR REPLACE MarkEdits SET objectid=? WHERE objectid=?;");
        edits.bind(1, newId);
        edits.bind(2, oldId);
        edits.execDML();
        CppSQLite3Statement owners =
            db_.compileStatement("UPDATE OR REPLACE MarkOwners SET objectid=? WHERE objectid=?;");
        owners.bind(1, newId);
        owners.bind(2, oldId);
        owners.execDML();
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage updatemarkid: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::updateMarkSource(const std::string& objectId, int source) {
    std::lock_guard lock(mutex_);
    try {
        // Changes the source alone and leaves MarkEdits as it is, so moving a mark out of the
        // unsent state does not alter its edit time.
        onRowsOf(objectId, "UPDATE Marks SET source=? WHERE rowid=?;", 2,
                 [&](CppSQLite3Statement& statement) { statement.bind(1, source); });
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage updatemarksrc: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::updateAllMarksSource(int source) {
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement = db_.compileStatement("UPDATE Marks SET source=?");
        statement.bind(1, source);
        statement.execDML();
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage updatemarksrc: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::deleteMark(const std::string& objectId) {
    spdlog::debug("poimarklocalstorage: remove mark '{}' from db", objectId);
    std::lock_guard lock(mutex_);
    try {
        onRowsOf(objectId, "DELETE FROM Marks WHERE rowid=?;", 1, [](CppSQLite3Statement&) {});
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage deletemark: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::deleteMarksBySource(int source) {
    spdlog::debug("poimarklocalstorage: remove marks by source '{}' to db", source);
    std::lock_guard lock(mutex_);
    try {
        // Passing 0 deletes the unsent marks for good, without the copy to HeldMarks that
        // holdUnsentMarks makes first.
        CppSQLite3Statement statement = db_.compileStatement("DELETE FROM Marks WHERE source = ?");
        statement.bind(1, source);
        statement.execDML();
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage deletemarkbysrc: ", e);
    }
    return false;
}

// Expects the caller to hold mutex_ and to catch exceptions. REPLACE relies on the primary key to
// keep one time per mark, the latest.
void POIMarkLocalStorage::recordEdit(const std::string& objectId) {
    CppSQLite3Statement statement =
        db_.compileStatement("REPLACE INTO MarkEdits (objectid,editedat)VALUES(?,?);");
    statement.bind(1, objectId);
    statement.bind(2, nowMillis());
    statement.execDML();
}

int64_t POIMarkLocalStorage::editedAt(const std::string& objectId) {
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement =
            db_.compileStatement("SELECT editedat FROM MarkEdits WHERE objectid=?;");
        statement.bind(1, objectId);
        CppSQLite3Query query = statement.execQuery();
        // A mark without a row gets 0, which compares as older than any time recorded after 1970,
        // so a dated change from another device is the newer one.
        return query.eof() ? 0 : query.getInt64Field(0);
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage editedat: ", e);
    }
    return 0;
}

bool POIMarkLocalStorage::holdUnsentMarks(const std::string& account) {
    std::lock_guard lock(mutex_);
    try {
        // One transaction, because a stop between the copy and the deletes would leave the marks
        // in both tables, and they would be inserted twice on restore.
        inTransaction(db_, [&] {
            // The ? in the select list puts the account into every copied row. The inner SELECT
            // gives NULL for a mark with no recorded edit, which restoreHeldMarks filters out.
            CppSQLite3Statement hold = db_.compileStatement(
                std::string("INSERT INTO HeldMarks (account,") + kMarkColumns + ",editedat) SELECT ?," +
                kMarkColumns + ",(SELECT editedat FROM MarkEdits e WHERE e.objectid=Marks.objectid) "
                               "FROM Marks WHERE source=0;");
            hold.bind(1, account);
            const int held = hold.execDML();
            // The edit times go before the marks, since the subquery finds their ids in Marks.
            db_.execDML("DELETE FROM MarkEdits WHERE objectid IN (SELECT objectid FROM Marks WHERE source=0);");
            db_.execDML("DELETE FROM Marks WHERE source=0;");
            spdlog::info("poimarklocalstorage: {} unsent marks kept for their account", held);
        });
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage holdmarks: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::noteOwner(const std::string& account) {
    std::lock_guard lock(mutex_);
    try {
        // Covers marks of every source, not just unsent ones. REPLACE makes this account the owner
        // even where an older note named another.
        CppSQLite3Statement note =
            db_.compileStatement("REPLACE INTO MarkOwners (objectid,account) SELECT objectid,? FROM Marks;");
        note.bind(1, account);
        note.execDML();
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage noteowner: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::holdOthersUnsentMarks(const std::string& account) {
    std::lock_guard lock(mutex_);
    try {
        inTransaction(db_, [&] {
            // Marks without a note are not in the subquery and so stay. When B logs in, an unsent
            // mark noted for A is moved, while one noted for B or made after the logout remains.
            // The three statements below share this fragment so that they pick the same rows, and
            // each has to bind its own ?.
            const std::string others =
                " FROM Marks WHERE source=0 AND objectid IN (SELECT objectid FROM MarkOwners WHERE account<>?)";
            CppSQLite3Statement hold = db_.compileStatement(
                std::string("INSERT INTO HeldMarks (account,") + kMarkColumns +
                ",editedat) SELECT (SELECT account FROM MarkOwners o WHERE o.objectid=Marks.objectid)," +
                kMarkColumns + ",(SELECT editedat FROM MarkEdits e WHERE e.objectid=Marks.objectid)" + others + ";");
            hold.bind(1, account);
            const int held = hold.execDML();
            // Must run before the marks are deleted, because its subquery still reads them.
            CppSQLite3Statement edits = db_.compileStatement(
                "DELETE FROM MarkEdits WHERE objectid IN (SELECT objectid" + others + ");");
            edits.bind(1, account);
            edits.execDML();
            CppSQLite3Statement marks = db_.compileStatement("DELETE" + others + ";");
            marks.bind(1, account);
            marks.execDML();
            // Cleared last, because the statements above choose their rows through MarkOwners.
            // Notes of marks that stay go as well, so until the next noteOwner they count as
            // nobody's.
            db_.execDML("DELETE FROM MarkOwners;");
            if (held > 0)
                spdlog::info("poimarklocalstorage: {} unsent marks kept for the accounts that made them", held);
        });
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage holdothers: ", e);
    }
    return false;
}

bool POIMarkLocalStorage::restoreHeldMarks(const std::string& account) {
    std::lock_guard lock(mutex_);
    try {
        inTransaction(db_, [&] {
            CppSQLite3Statement marks = db_.compileStatement(
                std::string("INSERT INTO Marks (") + kMarkColumns + ",source) SELECT " + kMarkColumns +
                ",0 FROM HeldMarks WHERE account=?;");
            marks.bind(1, account);
            const int restored = marks.execDML();
            // Brings back the original edit times instead of stamping the present one, so a mark
            // does not beat a newer change just by having been set aside. NULL times are skipped
            // and add no row, which editedAt reports as 0.
            CppSQLite3Statement edits = db_.compileStatement(
                "REPLACE INTO MarkEdits (objectid,editedat) SELECT objectid,editedat FROM HeldMarks "
                "WHERE account=? AND editedat IS NOT NULL;");
            edits.bind(1, account);
            edits.execDML();
            // Runs last, as both statements above read HeldMarks; without it a second restore
            // would insert the marks again.
            CppSQLite3Statement done = db_.compileStatement("DELETE FROM HeldMarks WHERE account=?;");
            done.bind(1, account);
            done.execDML();
            if (restored > 0)
                spdlog::info("poimarklocalstorage: {} unsent marks of the account back", restored);
        });
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError("poimarklocalstorage restoremarks: ", e);
    }
    return false;
}

// marks_ refers to db_ and mutex_ of this object, which are declared before it and so exist
// already. A pointer obtained from marksStorage() must not be used once this LocalStorage is gone.
LocalStorage::LocalStorage() : marks_(std::make_shared<POIMarkLocalStorage>(db_, mutex_)) {}

LocalStorage::~LocalStorage() {
    std::lock_guard lock(mutex_);
    db_.close();
}

void LocalStorage::close() {
    std::lock_guard lock(mutex_);
    db_.close();
}

std::string LocalStorage::databaseFileName() {
    return AppPaths::documentPath("/userdata/data_v1.0.db");
}

bool LocalStorage::open() {
    const std::string path = databaseFileName();
    // Read before makeOwnerOnly, which would create the file and make this true on the first
    // start. It serves the log line alone.
    const bool exists = std::ifstream(path).good();
    const bool writable = ReadOnlyStores::writable(path);
    spdlog::info("localstorage: {} marks db '{}'", exists ? "load" : "create", path);
    if (writable)
        makeOwnerOnly(path);
    std::lock_guard lock(mutex_);
    try {
        readOnly_ = !ReadOnlyStores::open(db_, path,
                                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("localstorage: open '{}' failed. {}:{}", path, e.errorCode(),
                      e.errorMessage());
        // A folder that cannot be written holds no marks to show, and takes none.
        if (!writable)
            ReadOnlyStores::noteOpenedReadOnly(path);
        return false;
    }
    try {
        // A damaged file takes writes it cannot give back (an index out of
        // step with its table): it is left as it is instead of written on.
        const std::string check = quickCheck(db_);
        if (check != "ok") {
            spdlog::error("localstorage: marks db '{}' is damaged, left untouched: {}", path, check);
            db_.close();
            return false;
        }
        // A read-only store is read as it is: its marks are shown, and every
        // change is refused (and told) instead of silently lost.
        if (readOnly_)
            return true;
        // A write-ahead log without a sync per commit: a sync round writes
        // every mark twice (its backend id, then its state) and would
        // otherwise wait for the disk several times per mark. The store
        // stays consistent; a power cut may lose the last commits, which a
        // later sync round sends again.
        db_.execDML("pragma journal_mode = WAL;");
        db_.execDML("pragma synchronous = normal;");
        db_.execDML(kCreateSettings);
        // createTable locks mutex_ again on this thread, which works because the mutex is
        // recursive. Its exceptions reach the catch below, where the connection is closed.
        marks_->createTable();
        db_.execDML(kCreateMarkEdits);
        db_.execDML(kCreateHeldMarks);
        db_.execDML(kCreateMarkOwners);
    } catch (const CppSQLite3Exception& e) {
        // Without its tables the store would take every write and keep none.
        spdlog::error("localstorage: create tables '{}' failed. {}:{}", path, e.errorCode(),
                      e.errorMessage());
        db_.close();
        return false;
    }
    return true;
}

std::string LocalStorage::readSetting(const char* key, const char* prefix) {
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement =
            db_.compileStatement("SELECT value FROM Settings WHERE key=?");
        statement.bind(1, key);
        CppSQLite3Query query = statement.execQuery();
        // An unset key and a failed read both give the empty string; only the failure leaves a
        // line in the log, under the caller's prefix.
        return query.eof() ? std::string() : query.getStringField(0);
    } catch (const CppSQLite3Exception& e) {
        logError(prefix, e);
    }
    return {};
}

bool LocalStorage::writeSetting(const char* key, const std::string& value, const char* prefix) {
    std::lock_guard lock(mutex_);
    try {
        CppSQLite3Statement statement =
            db_.compileStatement("REPLACE INTO Settings (key,value)VALUES(?,?);");
        statement.bind(1, key);
        statement.bind(2, value);
        statement.execDML();
        return true;
    } catch (const CppSQLite3Exception& e) {
        logError(prefix, e);
    }
    return false;
}

std::string LocalStorage::lastCloudSync() {
    return readSetting("lastcloudsync", "localstorage lastcloudsync: ");
}
std::string LocalStorage::lastLocalSync() {
    return readSetting("lastlocalsync", "localstorage lastlocalsync: ");
}
std::string LocalStorage::lastStatsSync() {
    return readSetting("laststatssync", "localstorage laststatssync: ");
}
std::string LocalStorage::deviceId() {
    return readSetting("deviceid", "localstorage deviceid: ");
}
bool LocalStorage::setLastCloudSync(const std::string& value) {
    return writeSetting("lastcloudsync", value, "localstorage lastcloudsync: ");
}
bool LocalStorage::setLastLocalSync(const std::string& value) {
    return writeSetting("lastlocalsync", value, "localstorage lastlocalsync: ");
}
bool LocalStorage::setLastStatsSync(const std::string& value) {
    return writeSetting("laststatssync", value, "localstorage laststatssync: ");
}
bool LocalStorage::setDeviceId(const std::string& value) {
    return writeSetting("deviceid", value, "localstorage deviceid: ");
}

std::string LocalStorage::markAccount() {
    return readSetting("markaccount", "localstorage markaccount: ");
}
bool LocalStorage::setMarkAccount(const std::string& value) {
    return writeSetting("markaccount", value, "localstorage markaccount: ");
}

// An empty stored value counts as no id, just like a missing row, because readSetting returns the
// same for both.
std::string LocalStorage::getOrCreateDeviceId() {
    std::string id = deviceId();
    if (id.empty()) {
        id = nanoid(12);
        setDeviceId(id);
        spdlog::debug("localstorage new deviceid: {}", id);
    }
    return id;
}
