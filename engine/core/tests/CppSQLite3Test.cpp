/*
 * Exercises the SQLite wrapper against real databases, mostly in memory, from binding and reading
 * values to error reports and object lifetimes. Data goes in through execDML or a compiled
 * statement with bound parameters and comes back through a query that is stepped row by row until
 * eof. A statement that is used again is reset before new values are bound. The last tests cover
 * the statement cache, which hands out one shared statement per SQL text and has to follow its
 * connection through reopening and closing.
 */
#include "core/CppSQLite3.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// table t. The id column is a plain INTEGER, not a primary key, so it accepts NULL and repeated
// values.
class CppSQLite3Test : public ::testing::Test {
protected:
    void SetUp() override {
        db.open(":memory:");
        db.execDML("CREATE TABLE t (id INTEGER, name TEXT, value REAL, data BLOB);");
    }
    CppSQLite3DB db;
};

TEST_F(CppSQLite3Test, BoundParametersRoundTripWithoutInterpretingText) {
    auto insert = db.compileStatement("INSERT INTO t (id, name, value, data) VALUES (?,?,?,?);");
    // These texts would end a literal, add a statement or cut the value short if they were pasted
    // into the SQL. The explicit length 8 keeps the NUL byte inside its string.
    const std::vector<std::string> names = {"plain",
                                            "O'Brien",
                                            "x'); DROP TABLE t;--",
                                            "\"quoted\"",
                                            std::string("nul\0byte", 8),
                                            "Z\xc3\xbcrich"};
    const unsigned char blob[] = {0, 1, 2, 255};
    for (size_t i = 0; i < names.size(); ++i) {
        // SQLite refuses to bind to a statement that has been run and not reset, so the reset
        // comes before the four binds.
        insert.reset();
        insert.bind(1, static_cast<int>(i));
        insert.bind(2, names[i]);
        insert.bind(3, 0.1 * static_cast<double>(i));
        insert.bind(4, blob, 4);
        EXPECT_EQ(insert.execDML(), 1);
    }
    // Had the DROP TABLE text been run as SQL, this count would fail.
    EXPECT_EQ(db.execScalar("SELECT COUNT(*) FROM t;"), static_cast<int>(names.size()));

    auto query = db.execQuery("SELECT id, name, value, data FROM t ORDER BY id;");
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_FALSE(query.eof());
        EXPECT_EQ(query.getIntField(0), static_cast<int>(i));
        EXPECT_EQ(query.getStringField("name"), names[i]);
        EXPECT_DOUBLE_EQ(query.getFloatField(2), 0.1 * static_cast<double>(i));
        // Starts at -1 so that a length left unset by getBlobField can't pass for a real one.
        int length = -1;
        // The bytes are compared before nextRow, because SQLite's column pointers are good only
        // until the statement moves on.
        const unsigned char* data = query.getBlobField(3, length);
        ASSERT_EQ(length, 4);
        EXPECT_EQ(std::vector<unsigned char>(data, data + 4),
                  std::vector<unsigned char>(blob, blob + 4));
        query.nextRow();
    }
    EXPECT_TRUE(query.eof());
}

TEST_F(CppSQLite3Test, NullFieldsGiveDefaults) {
    db.execDML("INSERT INTO t (id) VALUES (NULL);");
    auto query = db.execQuery("SELECT id, name, value, data FROM t;");
    ASSERT_FALSE(query.eof());
    EXPECT_TRUE(query.fieldIsNull(0));
    EXPECT_EQ(query.getIntField(0), 0);
    // The second argument is the value returned for NULL, here -7, which can't be confused with a
    // stored 0.
    EXPECT_EQ(query.getInt64Field(0, -7), -7);
    EXPECT_EQ(query.getStringField(1), "");
    EXPECT_EQ(query.getFloatField(2), 0.0);
    int length = -1;
    // A NULL blob gives both a null pointer and length 0, so callers need not test fieldIsNull
    // first.
    EXPECT_EQ(query.getBlobField(3, length), nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(CppSQLite3Test, Int64AndUnsignedHashesKeepAllBits) {
    auto insert = db.compileStatement("INSERT INTO t (id) VALUES (?);");
    // The value needs 60 bits: more than an int holds, and more than the 53 bits a double keeps
    // exactly, yet still positive as a signed 64-bit integer.
    const uint64_t hash = (uint64_t{11} << 56) + (uint64_t{1072} << 28) + 718;
    insert.bind(1, hash);
    insert.execDML();
    auto select = db.compileStatement("SELECT EXISTS(SELECT 1 FROM t where id==? limit 1);");
    select.bind(1, hash);
    EXPECT_EQ(select.execQuery().getIntField(0), 1);
    select.reset();
    // A neighbour differing only in the lowest bit must not match, which it could if the value
    // passed through a double.
    select.bind(1, hash + 1);
    EXPECT_EQ(select.execQuery().getIntField(0), 0);
    EXPECT_EQ(static_cast<uint64_t>(db.execQuery("SELECT id FROM t;").getInt64Field(0)), hash);
}

TEST_F(CppSQLite3Test, ErrorsCarryCodeAndFormattedMessage) {
    struct Case {
        const char* sql;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"SELECT * FROM missing;", SQLITE_ERROR, "SQLITE_ERROR[1]: no such table: missing"},
        {"SELEKT 1;", SQLITE_ERROR, "SQLITE_ERROR[1]: near \"SELEKT\": syntax error"},
    };
    for (const auto& c : cases) {
        try {
            db.execQuery(c.sql);
            // Reached only if execQuery did not throw. ADD_FAILURE records the failure and lets
            // the loop go on to the next case.
            ADD_FAILURE() << c.sql;
        } catch (const CppSQLite3Exception& e) {
            EXPECT_EQ(e.errorCode(), c.code) << c.sql;
            EXPECT_STREQ(e.errorMessage(), c.message) << c.sql;
        }
    }
    // One execDML call runs both statements; the unique index makes the repeated insert below
    // fail.
    db.execDML("CREATE UNIQUE INDEX ti ON t(id); INSERT INTO t (id) VALUES (1);");
    try {
        db.execDML("INSERT INTO t (id) VALUES (1);");
        ADD_FAILURE();
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.errorCode(), SQLITE_CONSTRAINT);
        // Searching backwards from position 0 is a prefix test: only the code name and number are
        // fixed, not SQLite's own wording after them.
        EXPECT_EQ(std::string(e.errorMessage()).rfind("SQLITE_CONSTRAINT[19]: ", 0), 0u);
    }
}

TEST(CppSQLite3DBTest, ClosedDatabaseReportsNotOpen) {
    CppSQLite3DB db;
    try {
        db.execQuery("SELECT 1;");
        FAIL();
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.errorCode(), CPPSQLITE_ERROR);
        // This error comes from the wrapper, so it carries the wrapper's own code 1000 and not an
        // SQLite result code.
        EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    }
    EXPECT_THROW(db.execDML("CREATE TABLE x (a);"), CppSQLite3Exception);
    EXPECT_THROW(db.compileStatement("SELECT 1;"), CppSQLite3Exception);
}

TEST(CppSQLite3DBTest, OpenCreatesMissingFileAndFailsOnDirectory) {
    const auto dir = std::filesystem::temp_directory_path() / "orvanta_cppsqlite3_test";
    // Clears what an interrupted earlier run may have left, since a new.db that already held table
    // a would make CREATE TABLE fail.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "new.db").string();
    {
        CppSQLite3DB db;
        db.open(path);
        EXPECT_TRUE(db.isOpen());
        db.execDML("CREATE TABLE a (x INTEGER);");
        EXPECT_TRUE(db.tableExists("a"));
        EXPECT_FALSE(db.tableExists("b"));
    }
    EXPECT_TRUE(std::filesystem::exists(path));

    CppSQLite3DB db;
    // After the failed open the object reports itself closed, and the same object is opened again
    // further down.
    EXPECT_THROW(db.open(dir.string()), CppSQLite3Exception);
    EXPECT_FALSE(db.isOpen());
    // A file that is not a database opens but fails on first use.
    const std::string garbage = (dir / "garbage.db").string();
    FILE* f = fopen(garbage.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("this is certainly not an sqlite database file, just text padding......", f);
    fclose(f);
    try {
        db.open(garbage);
        db.execScalar("SELECT COUNT(*) FROM tiles;");
        FAIL();
    } catch (const CppSQLite3Exception& e) {
        // SQLite reads the file header only when it first needs the content, so the error may not
        // show until the SELECT.
        EXPECT_EQ(e.errorCode(), SQLITE_NOTADB);
    }
    std::filesystem::remove_all(dir);
}

TEST(CppSQLite3DBTest, QueryStaysValidAfterStatementAndDatabaseAreGone) {
    // Declared outside the block so that it outlives both the statement and the database it came
    // from.
    CppSQLite3Query query;
    {
        CppSQLite3DB db;
        db.open(":memory:");
        db.execDML(
            "CREATE TABLE a (x INTEGER); INSERT INTO a VALUES (1); INSERT INTO a VALUES (2);");
        auto statement = db.compileStatement("SELECT x FROM a ORDER BY x;");
        query = statement.execQuery();
    }
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.getIntField(0), 1);
    query.nextRow();
    EXPECT_EQ(query.getIntField(0), 2);
    query.nextRow();
    EXPECT_TRUE(query.eof());
    // Reading a field past the last row throws instead of giving a default, unlike reading a NULL
    // field.
    EXPECT_THROW(query.getIntField(0), CppSQLite3Exception);
}

TEST_F(CppSQLite3Test, KeptStatementRunsAgainAfterReset) {
    db.execDML(
        "INSERT INTO t (id, name) VALUES (1, 'a'); INSERT INTO t (id, name) VALUES (2, 'b');");
    auto select = db.compileStatement("SELECT name FROM t WHERE id=?;");
    for (int round = 0; round < 3; ++round) {
        // Ids 1 and 2 have rows and 3 has none, so the statement is also reused after a run that
        // found nothing.
        for (int id : {1, 2, 3}) {
            select.reset();
            select.bind(1, id);
            auto query = select.execQuery();
            if (id == 3) {
                EXPECT_TRUE(query.eof());
            } else {
                EXPECT_EQ(query.getStringField(0), id == 1 ? "a" : "b");
            }
            query.finalize();
        }
    }
    // The statement has a single parameter, so index 5 is out of range.
    EXPECT_THROW(select.bind(5, 1), CppSQLite3Exception);
    // execScalar needs a row to read from; an empty result is an error, not 0.
    EXPECT_THROW(db.execScalar("SELECT id FROM t WHERE id=99;"), CppSQLite3Exception);
}

TEST_F(CppSQLite3Test, LastRowIdAndTransactions) {
    db.execDML("begin transaction");
    db.execDML("INSERT INTO t (id) VALUES (5);");
    // This is SQLite's internal row number, 1 for the first row of an empty table, and not the 5
    // stored in id.
    EXPECT_EQ(db.lastRowId(), 1);
    db.execDML("commit transaction");
    EXPECT_EQ(db.execDML("DELETE FROM t;"), 1);
}

TEST_F(CppSQLite3Test, StatementCacheCompilesOnceAndHandsOutResetStatements) {
    db.execDML(
        "INSERT INTO t (id, name) VALUES (1, 'a'); INSERT INTO t (id, name) VALUES (2, 'b');");
    CppSQLite3StatementCache cache(db);
    const char* const select = "SELECT name FROM t WHERE id=? ORDER BY name;";
    CppSQLite3Statement& first = cache.get(select);
    first.bind(1, 1);
    // Keeping this query open leaves the cached statement in the middle of its run, which is the
    // state the next get has to clear.
    auto open = first.execQuery();  // left on its first row
    ASSERT_FALSE(open.eof());

    // The same text gives the same statement, reset: it runs again from the
    // start, with the binding of its last use.
    CppSQLite3Statement& again = cache.get(std::string(select));
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(again.execQuery().getStringField(0), "a");
    // The cache resets only inside get, so a caller that rebinds the same reference has to reset
    // it itself.
    again.reset();
    again.bind(1, 2);
    EXPECT_EQ(again.execQuery().getStringField(0), "b");

    CppSQLite3Statement& other = cache.get("SELECT COUNT(*) FROM t;");
    EXPECT_NE(&other, &first);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(other.execQuery().getIntField(0), 2);
    EXPECT_EQ(&cache.get(select), &first);  // references survive later inserts

    // A statement that does not compile throws and leaves nothing behind.
    EXPECT_THROW(cache.get("SELECT * FROM missing;"), CppSQLite3Exception);
    EXPECT_EQ(cache.size(), 2u);

    // The references taken above aren't used after this point; the next get compiles its statement
    // anew.
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.get("SELECT COUNT(*) FROM t;").execQuery().getIntField(0), 2);
}

TEST(CppSQLite3DBTest, StatementCacheFollowsTheConnection) {
    CppSQLite3DB db;
    db.open(":memory:");
    db.execDML("CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1);");
    CppSQLite3StatementCache cache(db);
    const char* const count = "SELECT COUNT(*) FROM t;";
    EXPECT_EQ(cache.get(count).execQuery().getIntField(0), 1);

    // A reopened connection gets statements of its own, not those of the
    // database that was closed.
    db.open(":memory:");
    db.execDML("CREATE TABLE t (id INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
    // The new database has two rows where the old one had one, so a result of 1 would betray a
    // statement from the closed connection.
    EXPECT_EQ(cache.get(count).execQuery().getIntField(0), 2);
    EXPECT_EQ(cache.size(), 1u);

    db.close();
    try {
        cache.get(count);
        FAIL() << "a closed database must not run cached statements";
    } catch (const CppSQLite3Exception& e) {
        EXPECT_EQ(e.errorCode(), CPPSQLITE_ERROR);
    }
    // The failed get has also emptied the cache, leaving no statement of the closed connection
    // behind.
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
