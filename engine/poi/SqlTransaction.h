#pragma once

#include "core/CppSQLite3.h"

/// Runs `body` inside one transaction: committed when it returns, rolled
/// back (and the error rethrown) when a database error leaves it, so a
/// failed batch never leaves the transaction open.
template <typename F>
void inTransaction(CppSQLite3DB& db, F&& body) {
    db.execDML("begin transaction");
    try {
        body();
        db.execDML("commit transaction");
    } catch (const CppSQLite3Exception&) {
        db.execDML("rollback transaction");
        throw;
    }
}
