/*
 * Builds and queries the peak search database through an adapter, with the points read from
 * installed metadata tiles. A build runs clearDatabase(), insertPois() for each tile and
 * databaseComplete() last; mustcreateDatabase() tells whether one is needed. A search has two
 * steps: searchPOIIds() gives ids and searchPOI() turns an id into a result. The mutex guards only
 * the two shared pointers, not the work done through them.
 */
#include "app/Common/bridge/SearchDatabase_Bridge.h"

#include <spdlog/spdlog.h>

#include "data/MetadataReader.h"
#include "data/SqliteTilesReader.h"
#include "data/TileInfo.h"
#include "poi/SearchDBAdapter.h"

SearchDatabase_Bridge::SearchDatabase_Bridge() {
    set_searchDbAdapter(std::make_shared<SearchDBAdapter>());
}

SearchDatabase_Bridge::~SearchDatabase_Bridge() = default;

// Returns a copy made under the lock, so a caller keeps its adapter alive even if another one is
// set meanwhile.
std::shared_ptr<SearchDBAdapter> SearchDatabase_Bridge::_searchDbAdapter() const {
    std::lock_guard lock(mutex_);
    return adapter_;
}

void SearchDatabase_Bridge::set_searchDbAdapter(std::shared_ptr<SearchDBAdapter> adapter) {
    std::lock_guard lock(mutex_);
    adapter_ = std::move(adapter);
}

std::shared_ptr<LocalTilesMetadataReader> SearchDatabase_Bridge::_tilesReader() const {
    std::lock_guard lock(mutex_);
    return tilesReader_;
}

void SearchDatabase_Bridge::set_tilesReader(std::shared_ptr<LocalTilesMetadataReader> reader) {
    std::lock_guard lock(mutex_);
    tilesReader_ = std::move(reader);
}

bool SearchDatabase_Bridge::mustcreateDatabase() {
    if (!SearchDBAdapter::databaseExists())
        return true;
    const auto adapter = _searchDbAdapter();
    // Rows alone are not enough: a build that was cut off leaves rows but no complete mark.
    return adapter->isEmpty() || !adapter->isComplete();
}

void SearchDatabase_Bridge::clearDatabase() { _searchDbAdapter()->clear(); }

void SearchDatabase_Bridge::databaseComplete() { _searchDbAdapter()->markComplete(); }

std::int32_t SearchDatabase_Bridge::insertPois(std::int64_t tileHash) {
    // The reader is opened for the first tile and kept for the later ones. A failed opening is not
    // remembered, so the next call tries again.
    auto reader = _tilesReader();
    if (!reader) {
        reader = createSqliteTilesMetadataReader(TileInfo::Met);
        if (!reader) {
            spdlog::error("searchdb: no installed metadata tiles");
            return 0;
        }
        set_tilesReader(reader);
    }
    // Taken once, so that the decompressor and the insertion belong to the same adapter even if it
    // is replaced during the call.
    const auto adapter = _searchDbAdapter();
    try {
        const auto tile = reader->read(MercatorTile::fromHash(tileHash), adapter->decompressor());
        return tile ? adapter->insertPois(*tile) : 0;
    } catch (const std::exception& e) {
        // A tile that cannot be read adds nothing; the others still can.
        spdlog::error("Reading file failed. {}", e.what());
        return 0;
    }
}

std::vector<std::int64_t> SearchDatabase_Bridge::searchPOIIds(const std::string& text,
                                                              bool wildcard) {
    std::vector<std::int32_t> ids;
    _searchDbAdapter()->searchIds(ids, text, wildcard, kSearchLimit);
    // The adapter's 32-bit ids are widened to 64 bits, in the order they were found.
    return {ids.begin(), ids.end()};
}

std::optional<SearchPOI_Bridge> SearchDatabase_Bridge::searchPOI(std::int32_t id) {
    const auto record = _searchDbAdapter()->findById(id);
    if (!record)
        return std::nullopt;
    SearchPOI_Bridge result;
    result.setDbid(record->id());
    result.setNameelevation(record->nameAndElevation());
    result.setDetails(record->details());
    result.setName(record->name());
    // Coordinates are kept in units of 1/100000 degree: 4680000 becomes 46.8. The floating-point
    // divisor keeps the fraction.
    result.setLatitude(record->latitude() / 100000.0);
    result.setLongitude(record->longitude() / 100000.0);
    result.setElevation(record->elevation());
    return result;
}
