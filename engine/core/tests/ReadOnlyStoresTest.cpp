#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

#include "core/CppSQLite3.h"
#include "core/ReadOnlyStores.h"
#include "core/tests/ReadOnlyFolder.h"
#include "testsupport/Skip.h"

namespace {

/// A store in write-ahead-log mode with one row, closed (its log and
/// shared-memory files are gone then, as after a clean end).
void makeStore(const std::string& path) {
    CppSQLite3DB db;
    db.open(path);
    db.execDML("pragma journal_mode = WAL;");
    db.execDML("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
}

}  // namespace

TEST(ReadOnlyStores, WritableFoldersAndFiles) {
    ReadOnlyFolder folder("stores-writable");
    const std::string path = folder.path() + "/a db?#%.db";
    EXPECT_TRUE(ReadOnlyStores::writable(path));  // missing, in a folder that can be written
    makeStore(path);
    EXPECT_TRUE(ReadOnlyStores::writable(path));
    EXPECT_FALSE(ReadOnlyStores::writable(folder.path() + "/missing/x.db"));
}

TEST(ReadOnlyStores, AStoreInAReadOnlyFolderIsReadAndRefusesWrites) {
    ReadOnlyStores::reset();
    ReadOnlyFolder folder("stores-sealed");
    // Characters a file URI would read otherwise.
    const std::string path = folder.path() + "/a db?#%.db";
    makeStore(path);
    if (!folder.seal())
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";
    EXPECT_FALSE(ReadOnlyStores::writable(path));

    // A plain open cannot read a log-mode file here: its shared memory
    // cannot be made beside it.
    CppSQLite3DB plain;
    plain.open(path, SQLITE_OPEN_READWRITE);
    EXPECT_THROW(plain.execScalar("SELECT count(*) FROM t;"), CppSQLite3Exception);
    plain.close();

    EXPECT_FALSE(ReadOnlyStores::takeOpenedNotice());
    CppSQLite3DB db;
    EXPECT_FALSE(ReadOnlyStores::open(db, path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    CppSQLite3Query row = db.execQuery("SELECT v FROM t;");
    ASSERT_FALSE(row.eof());
    EXPECT_EQ(row.getStringField(0), "kept");
    row.finalize();
    try {
        db.execDML("INSERT INTO t VALUES ('lost');");
        ADD_FAILURE() << "a read-only store took a write";
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.errorCode(), SQLITE_READONLY);
    }
    // Told once; every refused change is told again.
    EXPECT_TRUE(ReadOnlyStores::takeOpenedNotice());
    EXPECT_FALSE(ReadOnlyStores::takeOpenedNotice());
    EXPECT_FALSE(ReadOnlyStores::takeRefusedWrite());
    ReadOnlyStores::noteRefusedWrite("test");
    EXPECT_TRUE(ReadOnlyStores::takeRefusedWrite());
    EXPECT_FALSE(ReadOnlyStores::takeRefusedWrite());
    EXPECT_FALSE(ReadOnlyStores::takeOpenedNotice());
    // Nothing was left beside the file.
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    ReadOnlyStores::reset();
}

TEST(ReadOnlyStores, AMissingFileInAReadOnlyFolderIsAnError) {
    ReadOnlyStores::reset();
    ReadOnlyFolder folder("stores-missing");
    if (!folder.seal())
        ORVANTA_SKIP_MACHINE() << "file permissions do not bind root (its _unprivileged test runs it as nobody)";
    CppSQLite3DB db;
    EXPECT_THROW(ReadOnlyStores::open(db, folder.path() + "/none.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE),
                 CppSQLite3Exception);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/none.db"));
    ReadOnlyStores::reset();
}
