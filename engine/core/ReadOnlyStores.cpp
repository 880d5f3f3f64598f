/*
 * Decides for each store whether SQLite may open it for writing, and gathers the outcome in three
 * process-wide flags under one mutex. The note functions set flags from wherever a store is used,
 * and the take functions consume them for the telling. The opened notice is given once until
 * reset, while the refused one can recur.
 */
#include "core/ReadOnlyStores.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/CppSQLite3.h"

namespace {

struct State {
    std::mutex mutex;
    bool opened = false;
    bool told = false;
    bool refused = false;
};

State& state() {
    static State instance;
    return instance;
}

}  // namespace

namespace ReadOnlyStores {

const std::string& message() {
    static const std::string text =
        "The data folder cannot be written: what it holds is shown, but changes cannot be saved.";
    return text;
}

bool writable(const std::string& path) {
    std::filesystem::path file(path);
    std::string folder = file.parent_path().string();
    if (folder.empty())
        folder = ".";
    if (::access(folder.c_str(), W_OK) != 0)
        return false;
    // A missing file passes, since the folder check above already allows creating it.
    return ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0;
}

bool open(CppSQLite3DB& db, const std::string& path, int flags) {
    if (writable(path)) {
        db.open(path, flags);
        return true;
    }
    // Only the threading flags are passed on; those for writing or creating would contradict a
    // read-only connection.
    db.openReadOnly(path, flags & (SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOMUTEX));
    noteOpenedReadOnly(path);
    return false;
}

void noteOpenedReadOnly(const std::string& path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Only the first such store is logged; later ones find the flag already set.
    if (!s.opened)
        spdlog::warn("stores: '{}' cannot be written: opened for reading only", path);
    s.opened = true;
}

void noteRefusedWrite(const std::string& what) {
    spdlog::warn("stores: a change was not saved, the store is read-only ({})", what);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.refused = true;
}

bool takeOpenedNotice() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.opened || s.told)
        return false;
    s.told = true;
    return true;
}

bool takeRefusedWrite() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Reading and clearing under one lock means that a refusal noted just afterwards is kept for
    // the next call.
    return std::exchange(s.refused, false);
}

void reset() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.opened = s.told = s.refused = false;
}

}  // namespace ReadOnlyStores
