#include "core/CppSQLite3.h"

#include "core/PercentEncoding.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <utility>

namespace {

std::string formatError(int code, const std::string& text) {
    return fmt::format("{}[{}]: {}", CppSQLite3Exception::errorCodeAsString(code), code, text);
}

[[noreturn]] void throwDbError(sqlite3* db) {
    throw CppSQLite3Exception(sqlite3_errcode(db), sqlite3_errmsg(db));
}

[[noreturn]] void throwNotOpen() {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void finalizeStatement(sqlite3_stmt* stmt) {
    sqlite3_finalize(stmt);
}

}  // namespace

// --- CppSQLite3Exception ---------------------------------------------------

CppSQLite3Exception::CppSQLite3Exception(int code, const std::string& text)
    : std::runtime_error(formatError(code, text)), code_(code) {}

const char* CppSQLite3Exception::errorCodeAsString(int code) noexcept {
    if (code == CPPSQLITE_ERROR) {
        return "CPPSQLITE_ERROR";
    }
    switch (code & 0xff) {
        case SQLITE_OK:
            return "SQLITE_OK";
        case SQLITE_ERROR:
            return "SQLITE_ERROR";
        case SQLITE_INTERNAL:
            return "SQLITE_INTERNAL";
        case SQLITE_PERM:
            return "SQLITE_PERM";
        case SQLITE_ABORT:
            return "SQLITE_ABORT";
        case SQLITE_BUSY:
            return "SQLITE_BUSY";
        case SQLITE_LOCKED:
            return "SQLITE_LOCKED";
        case SQLITE_NOMEM:
            return "SQLITE_NOMEM";
        case SQLITE_READONLY:
            return "SQLITE_READONLY";
        case SQLITE_INTERRUPT:
            return "SQLITE_INTERRUPT";
        case SQLITE_IOERR:
            return "SQLITE_IOERR";
        case SQLITE_CORRUPT:
            return "SQLITE_CORRUPT";
        case SQLITE_NOTFOUND:
            return "SQLITE_NOTFOUND";
        case SQLITE_FULL:
            return "SQLITE_FULL";
        case SQLITE_CANTOPEN:
            return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL:
            return "SQLITE_PROTOCOL";
        case SQLITE_EMPTY:
            return "SQLITE_EMPTY";
        case SQLITE_SCHEMA:
            return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG:
            return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT:
            return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH:
            return "SQLITE_MISMATCH";
        case SQLITE_MISUSE:
            return "SQLITE_MISUSE";
        case SQLITE_NOLFS:
            return "SQLITE_NOLFS";
        case SQLITE_AUTH:
            return "SQLITE_AUTH";
        case SQLITE_FORMAT:
            return "SQLITE_FORMAT";
        case SQLITE_RANGE:
            return "SQLITE_RANGE";
        case SQLITE_NOTADB:
            return "SQLITE_NOTADB";
        case SQLITE_NOTICE:
            return "SQLITE_NOTICE";
        case SQLITE_WARNING:
            return "SQLITE_WARNING";
        case SQLITE_ROW:
            return "SQLITE_ROW";
        case SQLITE_DONE:
            return "SQLITE_DONE";
        default:
            return "UNKNOWN_ERROR";
    }
}

// --- CppSQLite3Query -------------------------------------------------------

CppSQLite3Query::CppSQLite3Query(std::shared_ptr<sqlite3_stmt> stmt, bool ownsStatement, bool eof)
    : stmt_(std::move(stmt)), owns_(ownsStatement), eof_(eof) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        if (stmt_ && !owns_) {
            sqlite3_reset(stmt_.get());
        }
        stmt_ = std::move(other.stmt_);
        owns_ = other.owns_;
        eof_ = other.eof_;
        other.eof_ = true;
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    // A kept statement is reset so that it can run again; a one-shot
    // statement is finalized by its last owner.
    if (stmt_ && !owns_) {
        sqlite3_reset(stmt_.get());
    }
}

sqlite3_stmt* CppSQLite3Query::checked(int field) const {
    if (!stmt_) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    }
    if (field < 0 || field >= sqlite3_column_count(stmt_.get())) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
    }
    if (eof_) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "No current row");
    }
    return stmt_.get();
}

void CppSQLite3Query::nextRow() {
    if (!stmt_) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    }
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) {
        eof_ = false;
    } else if (rc == SQLITE_DONE) {
        eof_ = true;
    } else {
        eof_ = true;
        throwDbError(sqlite3_db_handle(stmt_.get()));
    }
}

void CppSQLite3Query::finalize() {
    if (!stmt_) {
        return;
    }
    auto stmt = std::move(stmt_);
    eof_ = true;
    const int rc = sqlite3_reset(stmt.get());
    if (rc != SQLITE_OK) {
        throwDbError(sqlite3_db_handle(stmt.get()));
    }
}

int CppSQLite3Query::numFields() const {
    if (!stmt_) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    }
    return sqlite3_column_count(stmt_.get());
}

std::string CppSQLite3Query::fieldName(int field) const {
    if (!stmt_ || field < 0 || field >= sqlite3_column_count(stmt_.get())) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
    }
    const char* name = sqlite3_column_name(stmt_.get(), field);
    return name ? name : "";
}

int CppSQLite3Query::fieldIndex(std::string_view name) const {
    const int n = numFields();
    for (int i = 0; i < n; ++i) {
        const char* column = sqlite3_column_name(stmt_.get(), i);
        if (column && name == column) {
            return i;
        }
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR,
                              fmt::format("Invalid field name requested: {}", name));
}

int CppSQLite3Query::fieldDataType(int field) const {
    return sqlite3_column_type(checked(field), field);
}

bool CppSQLite3Query::fieldIsNull(int field) const {
    return fieldDataType(field) == SQLITE_NULL;
}

int CppSQLite3Query::getIntField(int field, int nullValue) const {
    sqlite3_stmt* s = checked(field);
    return sqlite3_column_type(s, field) == SQLITE_NULL ? nullValue : sqlite3_column_int(s, field);
}

int CppSQLite3Query::getIntField(std::string_view name, int nullValue) const {
    return getIntField(fieldIndex(name), nullValue);
}

int64_t CppSQLite3Query::getInt64Field(int field, int64_t nullValue) const {
    sqlite3_stmt* s = checked(field);
    return sqlite3_column_type(s, field) == SQLITE_NULL ? nullValue
                                                        : sqlite3_column_int64(s, field);
}

int64_t CppSQLite3Query::getInt64Field(std::string_view name, int64_t nullValue) const {
    return getInt64Field(fieldIndex(name), nullValue);
}

double CppSQLite3Query::getFloatField(int field, double nullValue) const {
    sqlite3_stmt* s = checked(field);
    return sqlite3_column_type(s, field) == SQLITE_NULL ? nullValue
                                                        : sqlite3_column_double(s, field);
}

double CppSQLite3Query::getFloatField(std::string_view name, double nullValue) const {
    return getFloatField(fieldIndex(name), nullValue);
}

std::string CppSQLite3Query::getStringField(int field, std::string_view nullValue) const {
    sqlite3_stmt* s = checked(field);
    if (sqlite3_column_type(s, field) == SQLITE_NULL) {
        return std::string(nullValue);
    }
    const auto* text = sqlite3_column_text(s, field);
    const int length = sqlite3_column_bytes(s, field);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                : std::string();
}

std::string CppSQLite3Query::getStringField(std::string_view name,
                                            std::string_view nullValue) const {
    return getStringField(fieldIndex(name), nullValue);
}

const unsigned char* CppSQLite3Query::getBlobField(int field, int& length) const {
    sqlite3_stmt* s = checked(field);
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(s, field));
    length = blob ? sqlite3_column_bytes(s, field) : 0;
    return length > 0 ? blob : nullptr;
}

// --- CppSQLite3Statement ---------------------------------------------------

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, std::shared_ptr<sqlite3_stmt> stmt)
    : db_(db), stmt_(std::move(stmt)) {}

sqlite3_stmt* CppSQLite3Statement::checked() const {
    if (!stmt_) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    }
    return stmt_.get();
}

void CppSQLite3Statement::checkBind(int rc) const {
    if (rc != SQLITE_OK) {
        throw CppSQLite3Exception(rc,
                                  fmt::format("Error binding parameter: {}", sqlite3_errmsg(db_)));
    }
}

int CppSQLite3Statement::execDML() {
    sqlite3_stmt* s = checked();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        sqlite3_reset(s);
        throwDbError(db_);
    }
    const int changed = sqlite3_changes(db_);
    sqlite3_reset(s);
    return changed;
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
    sqlite3_stmt* s = checked();
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return CppSQLite3Query(stmt_, false, rc == SQLITE_DONE);
    }
    sqlite3_reset(s);
    throwDbError(db_);
}

void CppSQLite3Statement::bind(int param, std::string_view value) {
    checkBind(sqlite3_bind_text64(checked(), param, value.data(), value.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
}

void CppSQLite3Statement::bind(int param, const char* value) {
    if (!value) {
        bindNull(param);
        return;
    }
    bind(param, std::string_view(value));
}

void CppSQLite3Statement::bind(int param, double value) {
    checkBind(sqlite3_bind_double(checked(), param, value));
}

void CppSQLite3Statement::bindInt64(int param, int64_t value) {
    checkBind(sqlite3_bind_int64(checked(), param, value));
}

void CppSQLite3Statement::bind(int param, const unsigned char* blob, int length) {
    if (length < 0) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Negative blob length");
    }
    checkBind(sqlite3_bind_blob(checked(), param, blob, length, SQLITE_TRANSIENT));
}

void CppSQLite3Statement::bindNull(int param) {
    checkBind(sqlite3_bind_null(checked(), param));
}

void CppSQLite3Statement::reset() {
    if (stmt_) {
        sqlite3_reset(stmt_.get());
    }
}

void CppSQLite3Statement::clearBindings() {
    sqlite3_clear_bindings(checked());
}

void CppSQLite3Statement::finalize() {
    stmt_.reset();
}

// --- CppSQLite3DB ----------------------------------------------------------

CppSQLite3DB::CppSQLite3DB(CppSQLite3DB&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

CppSQLite3DB& CppSQLite3DB::operator=(CppSQLite3DB&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

CppSQLite3DB::~CppSQLite3DB() {
    close();
}

void CppSQLite3DB::open(const std::string& path, int flags) {
    close();
    if (flags == 0) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw CppSQLite3Exception(rc, message);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 0);
    setBusyTimeout(defaultBusyTimeoutMs);
}

void CppSQLite3DB::openReadOnly(const std::string& path, int flags) {
    flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    const std::string uri = "file:" + percentEncode(path);
    open(uri + "?mode=ro", flags);
    try {
        // The first read opens the log, which a read-only folder may refuse
        // (as a file it cannot open, or as one it cannot write).
        execScalar("SELECT count(*) FROM sqlite_master;");
    } catch (const CppSQLite3Exception& e) {
        if (e.errorCode() != SQLITE_CANTOPEN && e.errorCode() != SQLITE_READONLY)
            throw;
        open(uri + "?immutable=1", flags);
        execScalar("SELECT count(*) FROM sqlite_master;");
    }
}

void CppSQLite3DB::close() noexcept {
    if (db_) {
        // Statements still held elsewhere keep the connection alive until they
        // are released; the handle is no longer usable from here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

sqlite3* CppSQLite3DB::checked() const {
    if (!db_) {
        throwNotOpen();
    }
    return db_;
}

std::shared_ptr<sqlite3_stmt> CppSQLite3DB::prepare(std::string_view sql, std::string_view* tail) {
    sqlite3* db = checked();
    sqlite3_stmt* stmt = nullptr;
    const char* end = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &end);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throwDbError(db);
    }
    if (tail) {
        *tail = sql.substr(static_cast<size_t>(end - sql.data()));
    }
    return std::shared_ptr<sqlite3_stmt>(stmt, finalizeStatement);
}

int CppSQLite3DB::execDML(std::string_view sql) {
    sqlite3* db = checked();
    std::string_view rest = sql;
    int changed = 0;
    while (!rest.empty()) {
        auto stmt = prepare(rest, &rest);
        if (!stmt) {
            break;  // only blanks or comments were left
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            throwDbError(db);
        }
        changed = sqlite3_changes(db);
    }
    return changed;
}

CppSQLite3Query CppSQLite3DB::execQuery(std::string_view sql) {
    auto stmt = prepare(sql, nullptr);
    if (!stmt) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Empty query");
    }
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throwDbError(db_);
    }
    return CppSQLite3Query(std::move(stmt), true, rc == SQLITE_DONE);
}

int CppSQLite3DB::execScalar(std::string_view sql, int nullValue) {
    CppSQLite3Query query = execQuery(sql);
    if (query.eof() || query.numFields() < 1) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
    }
    return query.getIntField(0, nullValue);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(std::string_view sql) {
    auto stmt = prepare(sql, nullptr);
    if (!stmt) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Empty statement");
    }
    return CppSQLite3Statement(db_, std::move(stmt));
}

bool CppSQLite3DB::tableExists(std::string_view table) {
    auto statement =
        compileStatement("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?;");
    statement.bind(1, table);
    return statement.execQuery().getIntField(0) > 0;
}

int64_t CppSQLite3DB::lastRowId() const {
    return sqlite3_last_insert_rowid(checked());
}

void CppSQLite3DB::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(checked(), milliseconds);
}

void CppSQLite3DB::interrupt() noexcept {
    if (db_) {
        sqlite3_interrupt(db_);
    }
}

// --- CppSQLite3StatementCache -----------------------------------------------

CppSQLite3Statement& CppSQLite3StatementCache::get(std::string_view sql) {
    if (db_.handle() != connection_) {
        clear();
        connection_ = db_.handle();
    }
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(std::string(sql), db_.compileStatement(sql)).first;
    }
    it->second.reset();
    return it->second;
}

void CppSQLite3StatementCache::clear() noexcept {
    statements_.clear();
    connection_ = nullptr;
}
