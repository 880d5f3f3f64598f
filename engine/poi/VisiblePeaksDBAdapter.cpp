/*
 * Keeps the currently visible points in an in-memory full-text table, so they can be searched and
 * sorted with SQL. Loading copies the points out of the manager and refills the table; a search
 * then yields only ids, and each id is turned back into a full object by a separate lookup that
 * remembers its last answer. Loading, searching and lookup share one connection and one mutex.
 * Database errors are logged and do not reach the caller.
 */
#include "poi/VisiblePeaksDBAdapter.h"
#include "poi/FtsQuery.h"

#include <cmath>
#include <iostream>

#include <spdlog/spdlog.h>

#include "poi/POI.h"
#include "poi/POIManager.h"
#include "core/UnitTexts.h"
#include "poi/SqlTransaction.h"

namespace {

// FTS3 ignores the declared column types; sorting by height, distance or azimuth relies on the
// values being bound as numbers.
constexpr const char* kCreate =
    "CREATE VIRTUAL TABLE IF NOT EXISTS PeakInfo USING fts3(dbid INTEGER,name TEXT,regions "
    "TEXT,wgsx REAL,wgsy REAL,x INTEGER,y INTEGER,azi INTEGER,dst INTEGER,ele INTEGER);";

// Returns fixed text that can be joined to a query. Unlisted orders fall back to highest first,
// and ties between equal numbers are broken by name.
const char* orderClause(int32_t sortOrder) {
    switch (sortOrder) {
        case 1:
            return " ORDER BY ele ASC, name ASC";
        case 2:
            return " ORDER BY dst DESC, name ASC";
        case 3:
            return " ORDER BY dst ASC, name ASC";
        case 4:
            return " ORDER BY azi ASC, name ASC";
        case 5:
            return " ORDER BY name ASC";
        case 6:
            return " ORDER BY name DESC";
        default:
            return " ORDER BY ele DESC, name ASC";
    }
}

}  // namespace

// Azimuth and distance follow from the local offset, so that must be measured from the observer.
// The distance is truncated: 1234.9 m becomes 1234.
VisiblePOI::VisiblePOI(int32_t id, std::string name, std::string regions, const WorldMeters& world,
                       PointF local, int32_t elevation)
    : id_(id),
      name_(std::move(name)),
      regions_(std::move(regions)),
      worldPosition_(world),
      localPosition_(local),
      azimuth_(local.azimuthUnits()),
      distance_(static_cast<int32_t>(local.length())),
      elevation_(elevation) {}

VisiblePOI::VisiblePOI(int32_t id, std::string name, std::string regions, const WorldMeters& world,
                       PointF local, int32_t elevation, int32_t distance)
    : VisiblePOI(id, std::move(name), std::move(regions), world, local, elevation) {
    // Replaces the distance computed from a rounded offset. An offset of 1000.6 m was stored with
    // distance 1000 but comes back as 1001, which would give 1001.
    distance_ = distance;
}

LatLng VisiblePOI::latLng() const noexcept {
    return metersToLatLng(worldPosition_);
}

std::string VisiblePOI::nameAndElevation() const {
    return formatNameAndHeight(name_, elevation_, false);
}

// Uses the regions passed in, not the stored ones, and leaves out the separator when they format
// to nothing.
std::string VisiblePOI::details(const std::string& regions) const {
    std::string text = formatDistance(static_cast<float>(distance_)) + ", " +
                       formatAzimuth(localPosition_.azimuth());
    const std::string formatted = formatRegions(regions);
    if (!formatted.empty())
        text += ", " + formatted;
    return text;
}

VisiblePeaksDBAdapter::VisiblePeaksDBAdapter() {
    try {
        // An in-memory database belongs to this connection alone and disappears when it is closed.
        db_.open(":memory:");
        db_.execDML(kCreate);
        db_.execDML("DELETE FROM PeakInfo;");
        // Preparing a statement checks its table, so the table has to be created first.
        insert_ = db_.compileStatement(
            "INSERT INTO PeakInfo "
            "(dbid,name,regions,wgsx,wgsy,x,y,azi,dst,ele)VALUES(?,?,?,?,?,?,?,?,?,?);");
        // findById reads these columns by index, so their order must match there.
        select_ = db_.compileStatement(
            "SELECT dbid,name,regions,wgsx,wgsy,x,y,ele,dst FROM PeakInfo WHERE dbid == ?;");
    } catch (const CppSQLite3Exception& e) {
        std::cerr << e.errorCode() << ":" << e.errorMessage() << std::endl;
        spdlog::error("Open '{}' failed. {}:{}", ":memory:", e.errorCode(), e.errorMessage());
    }
}

VisiblePeaksDBAdapter::~VisiblePeaksDBAdapter() {
    std::lock_guard lock(mutex_);
    // SQLite refuses to close a connection that still has prepared statements, so both are
    // finalized first.
    insert_.finalize();
    select_.finalize();
    db_.close();
}

bool VisiblePeaksDBAdapter::load(POIManager& manager, float eyeHeight, PointF observer) {
    // Read before the points are copied: if they settle during the copy, the caller is told false,
    // never true for a list taken too early. The value is returned even when the database write
    // fails.
    const bool settled = manager.isSettled();
    std::vector<VisiblePOI> visible;
    {
        // The block releases the manager's mutex before this class's own is taken. The two are
        // never held together here, and the slow database work does not block the manager.
        std::lock_guard lock(manager.poiIndexMutex());
        for (const auto& [azimuth, poi] : manager.poiIndex()) {
            if (poi->isVisibleAtHeight(eyeHeight)) {
                // The summit, not the sample where the sight line met it, and
                // from the observer, not the place the points were loaded
                // around: the list says what the peak's sheet says.
                const PointF position = poi->position();
                const PointF offset(position.first - observer.first,
                                    position.second - observer.second);
                visible.emplace_back(static_cast<int32_t>(poi->id()), poi->name(), poi->regions(),
                                     poi->worldPosition(), offset, poi->elevation());
            }
        }
    }
    std::lock_guard lock(mutex_);
    try {
        // Runs before the transaction, so a failed fill rolls back to an empty table, not to the
        // previous list.
        db_.execDML("DELETE FROM PeakInfo;");
        inTransaction(db_, [&] {
            for (const VisiblePOI& poi : visible) {
                if (poi.name().empty())
                    continue;
                // SQLite rejects new bindings on a statement that has run and has not been reset.
                insert_.reset();
                insert_.bind(1, poi.id());
                insert_.bind(2, poi.name());
                insert_.bind(3, poi.regions());
                insert_.bind(4, poi.worldPosition().x);
                insert_.bind(5, poi.worldPosition().y);
                // Column x takes the second coordinate and y the first; findById swaps them back.
                insert_.bind(6, std::round(static_cast<double>(poi.localPosition().second)));
                insert_.bind(7, std::round(static_cast<double>(poi.localPosition().first)));
                insert_.bind(8, poi.azimuth());
                insert_.bind(9, poi.distance());
                insert_.bind(10, poi.elevation());
                insert_.execDML();
            }
        });
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("visible peaks load failed ({}:{})", e.errorCode(), e.errorMessage());
    }
    return settled;
}

void VisiblePeaksDBAdapter::searchIds(std::vector<int32_t>& ids, const std::string& text,
                                      bool wildcard, int32_t sortOrder, int32_t limit) {
    std::lock_guard lock(mutex_);
    // A new search forgets the remembered point, so the next lookup reads the table again.
    cachedId_ = -1;
    cachedPoi_.reset();
    ids.clear();
    std::string sql = "SELECT dbid FROM PeakInfo";
    // Without a search text, names that begin with a digit are left out; a search can still find
    // them.
    sql += text.empty() ? " WHERE name NOT GLOB '[0-9]*'" : " WHERE name MATCH ?";
    sql += orderClause(sortOrder);
    if (limit > 0)
        sql += " LIMIT ?";
    sql += ";";
    try {
        CppSQLite3Statement statement = db_.compileStatement(sql);
        // Placeholders are numbered as they appear: the limit is parameter 2 after a search text,
        // but 1 without one. A limit of zero or less adds no placeholder and returns every match.
        int next = 1;
        if (!text.empty())
            statement.bind(next++, ftsPhrase(text, wildcard));
        if (limit > 0)
            statement.bind(next, limit);
        CppSQLite3Query query = statement.execQuery();
        for (; !query.eof(); query.nextRow())
            ids.push_back(query.getIntField(0));
    } catch (const CppSQLite3Exception& e) {
        // A search text the full-text syntax rejects (an unbalanced quote or
        // parenthesis) lists nothing instead of failing the list or export.
        spdlog::error("Running query '{}' failed ({}:{})", text, e.errorCode(), e.errorMessage());
        // Drops rows collected before the error, so the caller gets an empty list and not a
        // partial one.
        ids.clear();
    }
    spdlog::debug("Found {} entries for '{}'", ids.size(), text);
}

std::shared_ptr<VisiblePOI> VisiblePeaksDBAdapter::findById(int32_t id) {
    std::lock_guard lock(mutex_);
    // Repeated requests for the same id share one object and skip the query, which has to scan the
    // table because FTS3 keeps no index on dbid.
    if (id == cachedId_ && cachedPoi_)
        return cachedPoi_;
    try {
        select_.reset();
        select_.bind(1, id);
        CppSQLite3Query query = select_.execQuery();
        // An unknown id gives a null pointer and leaves the remembered point as it was.
        if (query.eof()) {
            spdlog::error("Could not find dao of id: {}", id);
            return nullptr;
        }
        // Both positions are built with the y column first, mirroring the binding order in load.
        // The stored distance is passed along because the rounded offset could give a different
        // one.
        auto poi = std::make_shared<VisiblePOI>(
            query.getIntField(0), query.getStringField(1), query.getStringField(2),
            // The world position keeps its full precision for exports;
            // the local position comes back in whole metres.
            WorldMeters(query.getFloatField(4), query.getFloatField(3)),
            PointF(static_cast<float>(query.getIntField(6)),
                   static_cast<float>(query.getIntField(5))),
            query.getIntField(7), query.getIntField(8));
        cachedId_ = id;
        cachedPoi_ = poi;
        return poi;
    } catch (const CppSQLite3Exception& e) {
        spdlog::error("visible peaks lookup failed ({}:{})", e.errorCode(), e.errorMessage());
    }
    return nullptr;
}
