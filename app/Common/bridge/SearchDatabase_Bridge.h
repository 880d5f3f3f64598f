#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/Common/bridge/BridgeValues.h"

class LocalTilesMetadataReader;
class SearchDBAdapter;

/// One result of the peak search.
class SearchPOI_Bridge {
public:
    virtual ~SearchPOI_Bridge() = default;
    std::int32_t dbid() const { return dbid_.get(); }
    void setDbid(std::int32_t value) { dbid_.set(value); }
    std::int32_t elevation() const { return elevation_.get(); }
    void setElevation(std::int32_t value) { elevation_.set(value); }
    BridgeString nameelevation() const { return nameelevation_.get(); }
    void setNameelevation(BridgeString value) { nameelevation_.set(std::move(value)); }
    BridgeString details() const { return details_.get(); }
    void setDetails(BridgeString value) { details_.set(std::move(value)); }
    BridgeString name() const { return name_.get(); }
    void setName(BridgeString value) { name_.set(std::move(value)); }
    double latitude() const { return latitude_.get(); }
    void setLatitude(double value) { latitude_.set(value); }
    double longitude() const { return longitude_.get(); }
    void setLongitude(double value) { longitude_.set(value); }

private:
    BridgeProperty<std::int32_t> dbid_;
    BridgeProperty<std::int32_t> elevation_;
    BridgeProperty<BridgeString> nameelevation_;
    BridgeProperty<BridgeString> details_;
    BridgeProperty<BridgeString> name_;
    BridgeProperty<double> latitude_;
    BridgeProperty<double> longitude_;
};

/// The on-disk full-text search over every peak of the installed metadata
/// tiles (in the cache directory the engine was given). Needs no engine root.
class SearchDatabase_Bridge {
public:
    /// The most ids one search answers.
    static constexpr std::int32_t kSearchLimit = 1000;

    /// Opens (or creates) the search database.
    SearchDatabase_Bridge();
    ~SearchDatabase_Bridge();

    /// True when the database file is missing, holds no row, or its last
    /// build never reached `databaseComplete` (cut off part-way).
    bool mustcreateDatabase();
    /// Empties the database and takes its complete mark away.
    void clearDatabase();
    /// Marks the build finished; called after the last tile's `insertPois`.
    void databaseComplete();
    /// Adds the points of one installed metadata tile; the number of points
    /// in the tile, 0 when it cannot be read.
    std::int32_t insertPois(std::int64_t tileHash);
    /// Ids of the names matching the text (a whole term; a prefix with
    /// wildcard), highest first, at most `kSearchLimit`. The text is matched as a
    /// phrase: quotes and operators in it are plain characters.
    std::vector<std::int64_t> searchPOIIds(const std::string& text, bool wildcard);
    /// The result of an id; empty when the database does not hold it.
    std::optional<SearchPOI_Bridge> searchPOI(std::int32_t id);

    std::shared_ptr<SearchDBAdapter> _searchDbAdapter() const;
    void set_searchDbAdapter(std::shared_ptr<SearchDBAdapter> adapter);
    std::shared_ptr<LocalTilesMetadataReader> _tilesReader() const;
    void set_tilesReader(std::shared_ptr<LocalTilesMetadataReader> reader);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<SearchDBAdapter> adapter_;
    std::shared_ptr<LocalTilesMetadataReader> tilesReader_;
};
