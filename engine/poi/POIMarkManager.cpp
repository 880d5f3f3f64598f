/*
 * Keeps the user's marks in two maps over shared mark objects, one keyed by object id and one by
 * non-negative database id, and ties them to the points on show. `load` fills the maps from
 * storage and then opens the store for writing, after which `linkToPois` attaches marks to loaded
 * POIs and builds points for active marks that have none. A new mark starts inactive in
 * `createMarkForPoi` and reaches storage through `saveFields` and `saveMark`, which tell the
 * listeners. Synchronisation goes through `createOrUpdate` and `updateId` instead and fires no
 * listener. Storage calls and listeners run after the mutex is released, so methods often lock,
 * copy or change, unlock and then write.
 */
#include "poi/POIMarkManager.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "core/EngineSettings.h"
#include "core/LocalPlaneTables.h"
#include "poi/LocalStorage.h"
#include "poi/Nanoid.h"
#include "poi/POI.h"
#include "core/UnitTexts.h"

namespace {

std::shared_ptr<POI> makeMarkPoint(uint32_t id, const WorldMeters& world, PointF local,
                                   const std::string& name) {
    // The cast to 64 bits has to come before the shift, because shifting a 32-bit int by 32 is
    // undefined.
    return std::make_shared<POI>(id, world, local, name, std::string(), 0, 0,
                                 static_cast<uint64_t>(255) << 32, 0);
}

/// The fields the bridge and the backend hand over, in their order.
void setFields(POIMark& mark, int32_t dbid, bool active, const LatLng& position,
               const std::string& group, const std::string& color, const std::string& name,
               const std::string& editedName, int32_t elevationOffset) {
    // The mark is changed field by field, so the caller must hold the manager's mutex when the
    // mark is already in the maps; both callers do.
    mark.setDbid(dbid);
    mark.setActive(active);
    mark.setLatLng(position);
    mark.setGroup(POIMark::groupFromName(group));
    mark.setColor(color);
    mark.setName(name);
    mark.setEditedName(editedName);
    mark.setElevationOffset(elevationOffset);
}

}  // namespace

uint32_t freeMarkPointId(const std::string& objectId) {
    // FNV-1a of the object id, folded into the negative half of the signed
    // ids (a free mark's database id is negative) without -1 itself.
    uint32_t hash = 2166136261u;
    // Reading the bytes as unsigned char gives the same hash for non-ASCII ids whether plain char
    // is signed or not.
    for (const unsigned char c : objectId) {
        hash ^= c;
        hash *= 16777619u;
    }
    const uint32_t id = 0x80000000u | (hash & 0x7fffffffu);
    // -1 is also what `dbid` answers for an unknown mark. A hash whose low 31 bits are all ones
    // would give 0xffffffff, which is -1, and becomes 0xfffffffe, which is -2.
    return id == 0xffffffffu ? 0xfffffffeu : id;
}

// A negative database id wraps to a large unsigned point id, and casting that back to int32_t, as
// `linkToPois` does for its lookup, restores it. Unlike `createPoiForMark`, this gives a point for
// a position outside the plane tables too.
std::shared_ptr<POI> createMarkPoi(int32_t dbid, const LatLng& position, const std::string& name,
                                   const WorldMeters& observer) {
    const WorldMeters world = latLngToMeters(position);
    const WorldMeters d = projectedDelta(world, observer);
    return makeMarkPoint(static_cast<uint32_t>(dbid), world,
                         projectedToLocalExact(d, static_cast<float>(position.latitude)), name);
}

POIMarkManager::POIMarkManager(std::shared_ptr<POIMarkLocalStorage> storage)
    : storage_(std::move(storage)) {}

// The maps are emptied and refilled under two separate locks with the database read between them,
// so a lookup made meanwhile finds no marks but is not blocked by the read.
void POIMarkManager::load() {
    {
        std::lock_guard lock(mutex_);
        marksById_.clear();
        marksByDbid_.clear();
    }
    const auto marks = storage_ ? storage_->getMarks() : std::vector<std::shared_ptr<POIMark>>();
    {
        std::lock_guard lock(mutex_);
        for (const auto& mark : marks) {
            // An inactive mark with a negative database id has no POI to hang on and gets no point
            // of its own, so it is left out. Inactive marks with a database id of 0 or more are
            // kept and can still be linked.
            if (mark->dbid() < 0 && !mark->isActive())
                continue;
            marksById_[mark->objectId()] = mark;
            if (mark->dbid() >= 0)
                marksByDbid_[mark->dbid()] = mark;
        }
    }
    // Set last, so that nothing is written while the maps are still being filled. It becomes true
    // even with a null storage, which is why the writing methods test both.
    localStorageReady_.store(true);
}

// Works in two passes: POIs already loaded get their mark by database id, then each active mark
// with a negative database id gets a point of its own, appended at the end. The plane tables and
// the observer must be those the loaded POIs were placed with, or the two kinds of point would not
// line up.
void POIMarkManager::linkToPois(const LocalPlaneTables& tables, const WorldMeters& observer,
                                std::vector<std::shared_ptr<POI>>& pois) {
    for (const auto& poi : pois) {
        std::shared_ptr<POIMark> mark;
        {
            std::lock_guard lock(mutex_);
            const auto it = marksByDbid_.find(static_cast<int32_t>(poi->id()));
            if (it != marksByDbid_.end())
                mark = it->second;
        }
        // Also done when no mark was found, so that a POI loses a link to a mark that is no longer
        // held.
        poi->setMark(mark);
    }
    std::vector<std::shared_ptr<POI>> points;
    {
        std::lock_guard lock(mutex_);
        // The lock is held through the whole pass because the mark's fields are read in
        // `createPoiForMark`. The mutex is not recursive, so nothing called from this loop may
        // lock it again.
        for (const auto& [id, mark] : marksById_) {
            if (mark->dbid() >= 0 || !mark->isActive())
                continue;
            if (auto point = createPoiForMark(tables, *mark, observer)) {
                // Two object ids hashing alike: the later one takes the
                // next free id below, so neither point is lost.
                uint32_t pointId = point->id();
                // Compares only with the points made in this pass. If 0x80000005 is taken,
                // 0x80000004 is tried next; below 0x80000000 the search wraps to 0xfffffffe, so
                // the id stays negative as a signed value and never becomes -1.
                const auto taken = [&](uint32_t candidate) {
                    return std::any_of(points.begin(), points.end(),
                                       [&](const auto& p) { return p->id() == candidate; });
                };
                while (taken(pointId))
                    pointId = pointId == 0x80000000u ? 0xfffffffeu : pointId - 1;
                // The id is given at construction, so a changed id means building the point again
                // from the values already worked out.
                if (pointId != point->id())
                    point = makeMarkPoint(pointId, point->worldPosition(), point->position(),
                                          point->name());
                point->setMark(mark);
                points.push_back(std::move(point));
            }
        }
    }
    pois.insert(pois.end(), points.begin(), points.end());
}

// Returns null when the mark lies outside the area the tables cover. One table row stands for 256
// projected metres and the observer sits at row 1250. With d.y = 2624, r is 10.25 + 1250 =
// 1260.25, so the scale is three quarters of entry 1260 and one quarter of entry 1261.
std::shared_ptr<POI> POIMarkManager::createPoiForMark(const LocalPlaneTables& tables,
                                                      const POIMark& mark,
                                                      const WorldMeters& observer) const {
    const WorldMeters world = latLngToMeters(mark.latLng());
    const WorldMeters d = projectedDelta(world, observer);
    const float r = static_cast<float>(d.y / 256.0) + 1250.0f;
    const float row = std::floor(r);
    // The upper limit is 2498 because the interpolation also reads entry i + 1. Written as a
    // negated range, the test rejects NaN too, before the cast to an index.
    if (!(row >= 0.0f && row <= 2498.0f))
        return nullptr;
    const auto i = static_cast<std::size_t>(row);
    const float t = r - row;
    const float s = tables.scale[i] * (1.0f - t) + tables.scale[i + 1] * t;
    // The cast cuts towards zero, so 1248.9 columns still pass and 1249 do not.
    if (std::abs(static_cast<long long>(d.x * s / 256.0)) > 1248)
        return nullptr;
    return makeMarkPoint(freeMarkPointId(mark.objectId()), world, tableProjectedToLocal(tables, d),
                         mark.displayName());
}

// The shared pointer keeps the mark alive even if `load` empties the maps afterwards, but the lock
// ends with the call. Whoever changes the fields later has to take the mutex again, as
// `saveFields` does.
std::shared_ptr<POIMark> POIMarkManager::findById(const std::string& objectId) const {
    std::lock_guard lock(mutex_);
    const auto it = marksById_.find(objectId);
    return it == marksById_.end() ? nullptr : it->second;
}

std::shared_ptr<POIMark> POIMarkManager::findByDbid(int32_t dbid) const {
    std::lock_guard lock(mutex_);
    const auto it = marksByDbid_.find(dbid);
    return it == marksByDbid_.end() ? nullptr : it->second;
}

bool POIMarkManager::exists(const std::string& objectId) const {
    std::lock_guard lock(mutex_);
    return marksById_.count(objectId) != 0;
}

// Common path of the field getters: finds the mark and runs `f` under the lock, so the value is
// not read halfway through a change. `f` must not call a locking method of the manager. `T` is
// deduced from the fallback, which therefore needs the exact return type.
template <typename T, typename F>
T POIMarkManager::read(const std::string& objectId, T fallback, F&& f) const {
    std::lock_guard lock(mutex_);
    const auto it = marksById_.find(objectId);
    return it == marksById_.end() ? fallback : f(*it->second);
}

int32_t POIMarkManager::dbid(const std::string& id) const {
    return read(id, -1, [](const POIMark& m) { return m.dbid(); });
}
int32_t POIMarkManager::isActive(const std::string& id) const {
    return read(id, 0, [](const POIMark& m) { return m.isActive() ? 1 : 0; });
}
LatLng POIMarkManager::latLng(const std::string& id) const {
    return read(id, LatLng(), [](const POIMark& m) { return m.latLng(); });
}
int32_t POIMarkManager::group(const std::string& id) const {
    return read(id, 0, [](const POIMark& m) { return static_cast<int32_t>(m.group()); });
}
std::string POIMarkManager::colorName(const std::string& id) const {
    // The fallback is wrapped in std::string because a bare literal would make `T` a char pointer.
    return read(id, std::string("black"), [](const POIMark& m) { return m.colorName(); });
}
uint32_t POIMarkManager::colorHex(const std::string& id) const {
    return read(id, 0x333333u, [](const POIMark& m) { return m.color().toArgb32(); });
}
std::string POIMarkManager::name(const std::string& id) const {
    return read(id, std::string(), [](const POIMark& m) { return m.name(); });
}
std::string POIMarkManager::editedName(const std::string& id) const {
    return read(id, std::string(), [](const POIMark& m) { return m.editedName(); });
}
int32_t POIMarkManager::elevationOffset(const std::string& id) const {
    return read(id, 0, [](const POIMark& m) { return m.elevationOffset(); });
}
std::string POIMarkManager::latLngText(const std::string& id) const {
    return read(id, std::string(), [](const POIMark& m) {
        std::string text = m.latLng().toString(EngineSettings::coordinateFormat.get());
        // Only a positive offset is shown; zero and negative ones leave the coordinates alone.
        if (m.elevationOffset() > 0)
            text += " +" + formatHeight(m.elevationOffset());
        return text;
    });
}

// Begins a mark for the point the user picked, with the group and colour of the last successful
// save. The mark is findable at once under its temporary "new#" id, but is written to storage only
// when it is saved as active. The point is remembered for `saveMark`, which turns it into the
// point of a free mark.
void POIMarkManager::createMarkForPoi(const std::shared_ptr<POI>& poi) {
    if (!poi)
        return;
    const LatLng position = metersToLatLng(poi->worldPosition());
    auto mark =
        std::make_shared<POIMark>("new#" + nanoid(10), static_cast<int32_t>(poi->id()), position,
                                  lastGroup_, lastColorName_, poi->name(), std::string(), 0);
    mark->setActive(false);
    poi->setMark(mark);
    pendingPoi_ = poi;
    std::lock_guard lock(mutex_);
    marksById_[mark->objectId()] = mark;
    // Replaces any mark already indexed under this database id. Points with negative ids stay out
    // of this index and are found by object id alone.
    if (mark->dbid() >= 0)
        marksByDbid_[mark->dbid()] = mark;
}

// The mutex is held only for the normalising, so the caller must not hold it. The order after that
// matters: the write comes first, and the remembered group and colour and the listeners follow
// only if it was not refused.
bool POIMarkManager::saveMark(const std::shared_ptr<POIMark>& mark) {
    if (!mark)
        return false;
    {
        std::lock_guard lock(mutex_);
        mark->normalize();
    }
    if (!localStorageReady_.load() || !storage_)
        return false;
    // A write the database refused is not reported as saved: the shell
    // would tell the user and upload a mark that is gone after a restart.
    if (storage_->existsMark(mark->objectId())) {
        // A stored mark is updated whether active or not, so switching a mark off reaches the
        // database as well.
        if (!storage_->updateMark(*mark, 0)) {
            spdlog::error("poimarkmanager: mark '{}' not saved", mark->objectId());
            return false;
        }
    } else if (mark->isActive()) {
        if (!storage_->createMark(*mark, 0)) {
            spdlog::error("poimarkmanager: mark '{}' not saved", mark->objectId());
            return false;
        }
        // Reached only on the first write of a mark with a negative database id. Marks with other
        // ids belong to a POI that is already there, so no new point is announced for them.
        if (mark->dbid() < 0 && pendingPoi_) {
            // The point of a free mark carries the mark's own point id, so
            // that lists and hidden ids tell free marks apart.
            const uint32_t id = freeMarkPointId(mark->objectId());
            if (pendingPoi_->id() != id)
                pendingPoi_ = makeMarkPoint(id, pendingPoi_->worldPosition(),
                                            pendingPoi_->position(), mark->displayName());
            pendingPoi_->setMark(mark);
            pendingPoi_->setName(mark->displayName());
            // Fired before the change listeners below, so the new point is announced by the time
            // they hear about its mark.
            poiCreatedListeners.fire(pendingPoi_);
        }
    }
    lastGroup_ = mark->group();
    lastColorName_ = mark->colorName();
    markChangedListeners.fire(mark);
    return true;
}

// The old fields are copied and the new ones set under one lock, which is then released because
// `saveMark` locks and calls storage itself.
void POIMarkManager::saveFields(const std::string& objectId, int32_t dbid, bool active,
                                const LatLng& position, const std::string& group,
                                const std::string& color, const std::string& name,
                                const std::string& editedName, int32_t elevationOffset) {
    const auto mark = findById(objectId);
    if (!mark)
        return;
    POIMark before;
    {
        std::lock_guard lock(mutex_);
        before = *mark;
        setFields(*mark, dbid, active, position, group, color, name, editedName, elevationOffset);
    }
    // `saveMark` also returns false when storage is not ready. In that case the new fields stay in
    // memory; only a refused write goes on to the rollback.
    if (saveMark(mark) || !localStorageReady_.load() || !storage_)
        return;
    // The database refused the change (a read-only folder): the held mark
    // stays as stored, or the lists would show what was never kept (a
    // refused delete drops the edited name of the still listed mark).
    std::lock_guard lock(mutex_);
    *mark = before;
}

// Applies a mark coming from synchronisation. The last used group and colour stay as they are, so
// they keep following the user's own saves. The two time texts serve only the log line.
void POIMarkManager::createOrUpdate(const std::string& objectId, int32_t dbid, bool active,
                                    const LatLng& position, const std::string& group,
                                    const std::string& color, const std::string& name,
                                    const std::string& editedName, int32_t elevationOffset,
                                    const std::string& createdAt, const std::string& updatedAt) {
    std::shared_ptr<POIMark> mark = findById(objectId);
    const bool created = !mark;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (created) {
            mark = std::make_shared<POIMark>();
            marksById_[objectId] = mark;
            if (dbid >= 0)
                marksByDbid_[dbid] = mark;
        } else if (mark->dbid() != dbid) {
            // Keep the database-id index on the mark's current point.
            const auto old = marksByDbid_.find(mark->dbid());
            // The entry is removed only if it still points to this mark. If marks A and B both had
            // database id 5 and B holds the entry, moving A to 7 must leave B findable under 5.
            if (old != marksByDbid_.end() && old->second == mark)
                marksByDbid_.erase(old);
            if (dbid >= 0)
                marksByDbid_[dbid] = mark;
        }
        mark->setObjectId(objectId);
        setFields(*mark, dbid, active, position, group, color, name, editedName, elevationOffset);
        mark->normalize();
        // The text is made while the fields are locked, and logged after the lock is gone.
        text = mark->toString();
    }
    spdlog::debug("poimarkmanager: {} mark {}, {}, {}", created ? "created" : "updated", text,
                  createdAt, updatedAt);
    if (created)
        ++createdCount_;
    else
        ++updatedCount_;
    if (localStorageReady_.load() && storage_) {
        if (storage_->existsMark(objectId))
            storage_->updateMark(*mark, 1);
        else
            storage_->createMark(*mark, 1);
    }
}

// Gives a held mark a new object id, for example in place of a temporary one. The mark object
// itself stays the same, so POIs linked to it and the database-id index need no change.
void POIMarkManager::updateId(const std::string& oldId, const std::string& newId) {
    const auto mark = findById(oldId);
    if (!mark || oldId == newId)
        return;
    {
        std::lock_guard lock(mutex_);
        mark->setObjectId(newId);
        marksById_.erase(oldId);
        marksById_[newId] = mark;
    }
    spdlog::debug("poimarkmanager: updated id '{}' -> '{}'", oldId, newId);
    if (localStorageReady_.load() && storage_) {
        // When a row with the new id already exists, the old row is deleted instead of renamed, so
        // two rows never claim the same id.
        if (storage_->existsMark(newId))
            storage_->deleteMark(oldId);
        else
            storage_->updateMarkId(oldId, newId);
    }
}

// The source lives only in storage; the mark in memory is not touched, and an id that is not held
// is ignored.
void POIMarkManager::updateSource(const std::string& objectId, int source) {
    if (exists(objectId) && localStorageReady_.load() && storage_)
        storage_->updateMarkSource(objectId, source);
}

// An empty answer can also mean that storage is not ready.
std::string POIMarkManager::singleIdBySource(int source) {
    return localStorageReady_.load() && storage_ ? storage_->singleMarkIdBySource(source)
                                                 : std::string();
}

std::vector<std::string> POIMarkManager::idsBySource(int source) {
    return localStorageReady_.load() && storage_ ? storage_->markIdsBySource(source)
                                                 : std::vector<std::string>();
}

void POIMarkManager::resetCounters() {
    updatedCount_ = 0;
    createdCount_ = 0;
}

// Logs both counts but returns only the created one, counted since the last `resetCounters`.
int32_t POIMarkManager::logCounters() {
    spdlog::debug("poimarkmanager: created: {}, updated: {}", createdCount_, updatedCount_);
    return createdCount_;
}

std::vector<std::string> POIMarkManager::searchByGroup(int32_t group, const std::string& text,
                                                       bool prefix) {
    return storage_ ? storage_->getMarkIds(group, text, prefix) : std::vector<std::string>();
}

// The names are copied under the lock and handed over after it, so `addText` may take its time or
// call back into the manager.
bool POIMarkManager::addNameGlyphsNear(double latitude, double longitude,
                                       const std::function<bool(std::string_view)>& addText) {
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, mark] : marksById_) {
            if (mark->editedName().empty())
                continue;
            if (std::abs(mark->latLng().latitude - latitude) < 3.0 &&
                std::abs(mark->latLng().longitude - longitude) < 3.0)
                names.push_back(mark->editedName());
        }
    }
    bool added = false;
    // `addText` stands on the left of the `||` so that it runs for every name; the other way
    // round, the first success would skip the rest.
    for (const auto& name : names)
        added = addText(name) || added;
    return added;
}
