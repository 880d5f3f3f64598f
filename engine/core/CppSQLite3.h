#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

/// The engine's one thin layer over SQLite: a connection, prepared statements
/// with bound parameters, result cursors and an exception that carries the
/// SQLite error code. Every database of the engine (tile containers, marks,
/// search, history) goes through these classes.

/// Code used for failures of the wrapper itself (not reported by SQLite).
inline constexpr int CPPSQLITE_ERROR = 1000;

/// A database failure: the SQLite (or wrapper) error code and a message
/// "NAME[code]: text", e.g. "SQLITE_ERROR[1]: no such table: x".
class CppSQLite3Exception : public std::runtime_error {
public:
    CppSQLite3Exception(int code, const std::string& text);

    int errorCode() const noexcept { return code_; }
    /// The formatted message (same as what()).
    const char* errorMessage() const noexcept { return what(); }
    /// Symbolic name of a code ("SQLITE_BUSY", "CPPSQLITE_ERROR", ...).
    static const char* errorCodeAsString(int code) noexcept;

private:
    int code_;
};

/// Cursor over the rows of one executed statement. Starts on the first row
/// (or at eof). Field reads of NULL give the defaults: "" , 0 and 0.0.
/// A cursor keeps its statement alive, so it stays valid after the statement
/// or database object that produced it is gone.
class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(CppSQLite3Query&&) noexcept = default;
    CppSQLite3Query& operator=(CppSQLite3Query&&) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    ~CppSQLite3Query();

    bool eof() const noexcept { return eof_; }
    /// Steps to the next row; throws on an SQLite error.
    void nextRow();
    /// Releases the cursor (resets a kept statement, finalizes a one-shot one).
    /// Throws when SQLite reports an error of the last step.
    void finalize();

    int numFields() const;
    std::string fieldName(int field) const;
    /// Index of the column named so; throws CppSQLite3Exception when unknown.
    int fieldIndex(std::string_view name) const;
    /// SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int fieldDataType(int field) const;
    bool fieldIsNull(int field) const;

    int getIntField(int field, int nullValue = 0) const;
    int getIntField(std::string_view name, int nullValue = 0) const;
    int64_t getInt64Field(int field, int64_t nullValue = 0) const;
    int64_t getInt64Field(std::string_view name, int64_t nullValue = 0) const;
    double getFloatField(int field, double nullValue = 0.0) const;
    double getFloatField(std::string_view name, double nullValue = 0.0) const;
    std::string getStringField(int field, std::string_view nullValue = "") const;
    std::string getStringField(std::string_view name, std::string_view nullValue = "") const;
    /// Blob bytes owned by the cursor, valid until the next step; null for
    /// NULL or an empty blob (length 0).
    const unsigned char* getBlobField(int field, int& length) const;

private:
    friend class CppSQLite3DB;
    friend class CppSQLite3Statement;
    CppSQLite3Query(std::shared_ptr<sqlite3_stmt> stmt, bool ownsStatement, bool eof);
    sqlite3_stmt* checked(int field) const;

    std::shared_ptr<sqlite3_stmt> stmt_;
    bool owns_ = false;
    bool eof_ = true;
};

/// A prepared statement with 1-based parameters. Keep one and reuse it with
/// reset(), bind(...), execDML()/execQuery().
class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(CppSQLite3Statement&&) noexcept = default;
    CppSQLite3Statement& operator=(CppSQLite3Statement&&) noexcept = default;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;

    /// Runs the statement to its end; returns the number of changed rows.
    /// The statement is reset afterwards, keeping its bindings.
    int execDML();
    /// Runs the statement and returns a cursor on its first row.
    CppSQLite3Query execQuery();

    void bind(int param, std::string_view value);
    void bind(int param, const char* value);  // null binds NULL
    void bind(int param, const std::string& value) { bind(param, std::string_view(value)); }
    void bind(int param, double value);
    template <std::integral T>
    void bind(int param, T value) {
        bindInt64(param, static_cast<int64_t>(value));
    }
    void bind(int param, const unsigned char* blob, int length);
    void bindNull(int param);
    /// Makes the statement ready to run again (bindings are kept).
    void reset();
    /// Clears all bindings to NULL.
    void clearBindings();
    void finalize();
    bool isValid() const noexcept { return stmt_ != nullptr; }

private:
    friend class CppSQLite3DB;
    CppSQLite3Statement(sqlite3* db, std::shared_ptr<sqlite3_stmt> stmt);
    sqlite3_stmt* checked() const;
    void bindInt64(int param, int64_t value);
    void checkBind(int rc) const;

    sqlite3* db_ = nullptr;
    std::shared_ptr<sqlite3_stmt> stmt_;
};

/// One SQLite connection. Opening creates a missing file (unless flags say
/// otherwise) and sets a busy time-out of 60 s. Operations on a closed
/// database throw code 1000 "Database not open".
class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    CppSQLite3DB(CppSQLite3DB&& other) noexcept;
    CppSQLite3DB& operator=(CppSQLite3DB&& other) noexcept;
    ~CppSQLite3DB();

    /// Opens the file (or ":memory:"); closes a connection that was open.
    /// flags are SQLITE_OPEN_* values; 0 means read-write and create.
    void open(const std::string& path, int flags = 0);
    /// Opens an existing file for reading only (extra flags such as
    /// SQLITE_OPEN_FULLMUTEX may be given). A file in write-ahead-log mode
    /// cannot be read so in a folder where its shared-memory file cannot be
    /// made: it is then opened as immutable, which nobody can change there.
    void openReadOnly(const std::string& path, int flags = 0);
    void close() noexcept;
    bool isOpen() const noexcept { return db_ != nullptr; }

    /// Runs one or more statements (rows they return are ignored); returns the
    /// number of rows changed by the last one.
    int execDML(std::string_view sql);
    /// Runs a query and returns a cursor on its first row.
    CppSQLite3Query execQuery(std::string_view sql);
    /// First column of the first row as an int; throws when there is no row.
    int execScalar(std::string_view sql, int nullValue = 0);
    CppSQLite3Statement compileStatement(std::string_view sql);

    bool tableExists(std::string_view table);
    int64_t lastRowId() const;
    void setBusyTimeout(int milliseconds);
    void interrupt() noexcept;
    /// The raw handle for the rare call the wrapper does not cover.
    sqlite3* handle() const noexcept { return db_; }

    static constexpr int defaultBusyTimeoutMs = 60000;

private:
    sqlite3* checked() const;
    std::shared_ptr<sqlite3_stmt> prepare(std::string_view sql, std::string_view* tail);

    sqlite3* db_ = nullptr;
};

/// Statements of one connection compiled on first use and kept, keyed by
/// their SQL text: for stores that run the same few statements over and over.
/// The cache refers to its database object and must not outlive it; clearing
/// or destroying the cache finalizes the statements. When the connection is
/// closed or reopened, the statements of the old one are dropped on the next
/// request instead of running on a connection that is gone.
class CppSQLite3StatementCache {
public:
    explicit CppSQLite3StatementCache(CppSQLite3DB& db) noexcept : db_(db) {}
    CppSQLite3StatementCache(const CppSQLite3StatementCache&) = delete;
    CppSQLite3StatementCache& operator=(const CppSQLite3StatementCache&) = delete;

    /// The statement for `sql`, reset and ready to bind and run; bindings of
    /// its last use are kept. A statement that does not compile throws and
    /// is not cached. The reference stays valid until `clear`.
    CppSQLite3Statement& get(std::string_view sql);
    void clear() noexcept;
    std::size_t size() const noexcept { return statements_.size(); }

private:
    CppSQLite3DB& db_;
    sqlite3* connection_ = nullptr;
    std::map<std::string, CppSQLite3Statement, std::less<>> statements_;
};
