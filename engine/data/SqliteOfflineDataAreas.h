#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/CppSQLite3.h"
#include "data/OfflineDataArea.h"

/// The store of offline areas: which zoom-8 tiles the user keeps on the
/// device and when each was last used.
class OfflineDataAreas {
public:
    virtual std::vector<OfflineDataArea> all() = 0;
    virtual bool exists(const OfflineDataArea& area) = 0;
    virtual void touch(const OfflineDataArea& area) = 0;
    virtual void clear() = 0;
    virtual void remove(const OfflineDataArea& area) = 0;
    virtual void add(const OfflineDataArea& area) = 0;
    /// Records the areas of a finished download together.
    virtual void addAll(const std::vector<OfflineDataArea>& areas) {
        for (const OfflineDataArea& area : areas) {
            add(area);
        }
    }
    virtual ~OfflineDataAreas() = default;
};

/// SQLite implementation on "offlinedata.areas" (table offlineareas, unique
/// index on the tile hash). Failures of the single-row operations are logged
/// and thrown as IOException.
class SqliteOfflineDataAreas final : public OfflineDataAreas {
public:
    /// Creates the file when missing, with its table, index and pragmas.
    static void createTables(const std::string& path);

    /// Opens the file; in a folder that cannot be written, for reading only
    /// (the areas are known, their dates of use are not kept).
    explicit SqliteOfflineDataAreas(const std::string& path);

    std::vector<OfflineDataArea> all() override;
    bool exists(const OfflineDataArea& area) override;
    void touch(const OfflineDataArea& area) override;
    void clear() override;
    void remove(const OfflineDataArea& area) override;
    void add(const OfflineDataArea& area) override;
    /// One transaction for all: one commit instead of one per area; when an
    /// area cannot be added none is.
    void addAll(const std::vector<OfflineDataArea>& areas) override;

private:
    CppSQLite3DB db_;
    bool readOnly_ = false;
    // After the database: its statements are finalized before it closes.
    CppSQLite3StatementCache statements_{db_};
};
