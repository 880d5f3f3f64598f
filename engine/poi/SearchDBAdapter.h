#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CppSQLite3.h"
#include "core/ZstandardD.h"

class MetadataReader;

/// One result of the peak search.
class SearchPOI {
public:
    SearchPOI(int32_t id, std::string name, std::string regions, int32_t latitude,
              int32_t longitude, int32_t elevation)
        : id_(id),
          name_(std::move(name)),
          regions_(std::move(regions)),
          latitude_(latitude),
          longitude_(longitude),
          elevation_(elevation) {}

    int32_t id() const noexcept { return id_; }
    const std::string& name() const noexcept { return name_; }
    const std::string& regions() const noexcept { return regions_; }
    /// Degrees x 100000, truncated towards zero.
    int32_t latitude() const noexcept { return latitude_; }
    int32_t longitude() const noexcept { return longitude_; }
    int32_t elevation() const noexcept { return elevation_; }
    std::string nameAndElevation() const;
    std::string details() const;

private:
    int32_t id_;
    std::string name_;
    std::string regions_;
    int32_t latitude_;
    int32_t longitude_;
    int32_t elevation_;
};

/// Full-text database of every peak record of the installed Met tiles, in
/// the caches directory; rebuilt whenever the installed data change. Every
/// value is bound; a search text the full-text syntax rejects gives no ids.
/// One lock serialises the rebuild (background queue) and the searches.
/// A build that ran to its end is marked complete; clearing removes the
/// mark, so a build cut off after some tiles is found unfinished later.
class SearchDBAdapter {
public:
    SearchDBAdapter();
    virtual ~SearchDBAdapter();

    ZstandardD& decompressor() noexcept { return decompressor_; }
    /// Stores the tile's named records in one transaction; returns the
    /// tile's record count (0 when it could not be stored).
    int32_t insertPois(const MetadataReader& reader);
    /// Removes every record and the complete mark (one transaction).
    bool clear();
    /// True also when the database cannot be read.
    bool isEmpty();
    /// Marks the records as a finished build (after the last tile).
    bool markComplete();
    /// Whether the last build was marked finished; false when unreadable.
    bool isComplete();
    void searchIds(std::vector<int32_t>& ids, const std::string& text, bool wildcard,
                   int32_t limit);
    std::shared_ptr<SearchPOI> findById(int32_t id);

    static std::string databasePath();
    static bool databaseExists();
    static bool deleteDatabase();

private:
    /// (Re)opens the file and prepares the statements; under the lock.
    void open();
    /// Opens a new file when the open one was deleted or never opened.
    void ensureOpen();

    std::mutex mutex_;
    bool openFailed_ = false;
    ZstandardD decompressor_;
    CppSQLite3DB db_;
    CppSQLite3Statement insert_;
    CppSQLite3Statement select_;
};
