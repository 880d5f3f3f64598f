#pragma once

#include <memory>
#include <string>

#include "core/CppSQLite3.h"
#include "core/ViewPoint.h"

/// The list of places the user looked from, kept in a small SQLite database
/// ("/userdata/history_v1.0.db" in the document directory). A viewpoint less
/// than a kilometre from the newest entry replaces that entry instead of
/// adding one. Every database failure is logged and turned into a neutral
/// result; nothing propagates. UI thread only.
class LocalHistoryStorage {
public:
    /// No file access until the first operation.
    LocalHistoryStorage();
    /// The same on an explicit database file (tests, tools).
    explicit LocalHistoryStorage(std::string databasePath);

    /// Offers a viewpoint; an empty pointer is ignored.
    void addViewpoint(const std::shared_ptr<ViewPoint>& viewpoint);
    /// Number of entries; 0 on error.
    int count();
    /// Entry by index, oldest first; an empty viewpoint (invalid position,
    /// empty name) when there is none.
    ViewPoint viewpointAt(int index);

    /// The newest entry as it is mirrored in memory.
    const ViewPoint& lastViewpoint() const noexcept { return last_; }
    bool isOpen() const noexcept { return opened_; }

    static constexpr const char* version = "1.0";

private:
    bool open();
    bool ensureOpen();
    std::string databasePath() const;
    ViewPoint loadLast();
    void insert(const ViewPoint& viewpoint);
    void updateNewest(const ViewPoint& viewpoint);

    ViewPoint last_;
    bool opened_ = false;
    CppSQLite3DB db_;
    std::string explicitPath_;
};
