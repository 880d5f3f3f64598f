#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CppSQLite3.h"

class POIMark;

/// The statements on the full-text table `Marks`. Every value, search text
/// and object id is bound, never written into the statement text. Database
/// errors are caught, logged with the operation's prefix and answered with
/// what was read so far.
class POIMarkLocalStorage {
public:
    POIMarkLocalStorage(CppSQLite3DB& db, std::recursive_mutex& mutex) : db_(db), mutex_(mutex) {}

    /// Creates the table; errors reach the caller.
    void createTable();
    std::vector<std::shared_ptr<POIMark>> getMarks();
    /// Active marks; group 0 means all groups (favorites, stars, bookmarks,
    /// homes); a text keeps marks whose name or edited name has a word equal
    /// to it (starting with it when `prefix`); ordered by display name.
    std::vector<std::string> getMarkIds(int32_t group, const std::string& text, bool prefix);
    std::string singleMarkIdBySource(int source);
    std::vector<std::string> markIdsBySource(int source);
    bool existsMark(const std::string& objectId);
    bool createMark(const POIMark& mark, int source);
    bool updateMark(const POIMark& mark, int source);
    bool updateMarkId(const std::string& oldId, const std::string& newId);
    bool updateMarkSource(const std::string& objectId, int source);
    bool updateAllMarksSource(int source);
    bool deleteMark(const std::string& objectId);
    bool deleteMarksBySource(int source);

    /// When the mark was last changed on this device (milliseconds since
    /// 1970, UTC); 0 when it never was. Local writes (source 0) record it.
    int64_t editedAt(const std::string& objectId);
    /// Sets the unsent marks (source 0) aside for `account` (they leave the
    /// marks table), so that another account logging in does not send them.
    bool holdUnsentMarks(const std::string& account);
    /// Notes `account` (logging out) as the owner of every mark on the device.
    bool noteOwner(const std::string& account);
    /// Sets aside the unsent marks noted as another account's than `account`
    /// (logging in) for their owners, and forgets the notes: the unsent
    /// marks left are this account's or nobody's, and go up with it.
    bool holdOthersUnsentMarks(const std::string& account);
    /// Brings back the marks set aside for `account` as unsent marks.
    bool restoreHeldMarks(const std::string& account);

private:
    /// The rows (rowids) of the mark with this id. The full-text table
    /// indexes only rowids and words: the id's words find the candidates,
    /// then the exact id; an id without words is looked for row by row.
    std::vector<int64_t> rowsOf(const std::string& objectId);
    /// Runs `sql` on each row of the mark: `bind` binds its values, the
    /// rowid goes to parameter `rowParameter`.
    void onRowsOf(const std::string& objectId, const char* sql, int rowParameter,
                  const std::function<void(CppSQLite3Statement&)>& bind);

    void recordEdit(const std::string& objectId);

    CppSQLite3DB& db_;
    std::recursive_mutex& mutex_;
};

/// The marks database file with its key-value table `Settings` (dates of the
/// last synchronisations, device id). One connection, opened on the POI
/// worker and used on the UI thread afterwards: every statement runs under
/// one lock (and the connection is opened serialized).
class LocalStorage {
public:
    LocalStorage();
    ~LocalStorage();

    static std::string databaseFileName();

    /// Opens (or creates) the file and both tables; a connection already
    /// open is closed first. A file whose folder cannot be written is opened
    /// for reading only, as it is. False when the file cannot be opened or
    /// the tables cannot be made (the store is then not usable).
    bool open();
    /// True when the file's folder cannot be written and the store was
    /// opened for reading only: its marks are read, every change refused.
    bool isReadOnly() const { return readOnly_.load(); }
    /// Closes the connection (statements afterwards fail and are logged);
    /// the file may then be removed safely.
    void close();
    std::shared_ptr<POIMarkLocalStorage> marksStorage() const { return marks_; }

    std::string lastCloudSync();
    std::string lastLocalSync();
    std::string lastStatsSync();
    std::string deviceId();
    bool setLastCloudSync(const std::string& value);
    bool setLastLocalSync(const std::string& value);
    bool setLastStatsSync(const std::string& value);
    bool setDeviceId(const std::string& value);
    /// The account whose marks the store holds (its object id), empty when
    /// none: unsent marks belong to it.
    std::string markAccount();
    bool setMarkAccount(const std::string& value);
    /// The stored id, or a new 12-character one stored now.
    std::string getOrCreateDeviceId();

private:
    std::string readSetting(const char* key, const char* prefix);
    bool writeSetting(const char* key, const std::string& value, const char* prefix);

    std::recursive_mutex mutex_;
    CppSQLite3DB db_;
    std::shared_ptr<POIMarkLocalStorage> marks_;
    std::atomic<bool> readOnly_{false};
};
