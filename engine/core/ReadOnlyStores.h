#pragma once

#include <string>

class CppSQLite3DB;

/// Stores in a folder the program may not write (a read-only mount, another
/// user's files) are opened for reading only: what they hold is shown, and
/// the person is told that changes cannot be saved, once when the first such
/// store opens (the screen controller's alert) and again whenever such a
/// store refuses a change (the shell's message, over whatever screen made
/// it). Thread-safe: stores open on workers, the telling runs elsewhere.
namespace ReadOnlyStores {

/// The sentence the person reads.
const std::string& message();

/// True when the file (or, when missing, its folder) and its folder can be
/// written: SQLite keeps its journal and shared-memory files beside the file.
bool writable(const std::string& path);

/// Opens the SQLite file with `flags` where it can be written, for reading
/// only (and noted) where not. Returns false for a read-only connection.
/// Throws as CppSQLite3DB::open does.
bool open(CppSQLite3DB& db, const std::string& path, int flags);

void noteOpenedReadOnly(const std::string& path);
void noteRefusedWrite(const std::string& what);

/// True once, after the first store was opened for reading only.
bool takeOpenedNotice();
/// True when a read-only store refused a change since the last call.
bool takeRefusedWrite();

/// Forgets what was told (tests start afresh).
void reset();

}  // namespace ReadOnlyStores
