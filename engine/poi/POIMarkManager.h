#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/LatLng.h"
#include "core/ObserverList.h"
#include "core/WorldMeters.h"
#include "poi/CloudManager.h"
#include "poi/POIMark.h"
#include "poi/POIProvider.h"

class POI;
class POIMarkLocalStorage;
struct LocalPlaneTables;

/// A point for a mark at the position: type 255, elevations 0, no links;
/// local position by the exact projection around the observer (world
/// metres), without any area test.
/// The point id of a free mark's own point: derived from its object id, so
/// it stays the same from load to load (a photo's hidden ids keep it), and
/// negative as a signed id, as a free mark's database id is. Two free marks
/// get different ids unless their object ids collide in 31 bits.
uint32_t freeMarkPointId(const std::string& objectId);

std::shared_ptr<POI> createMarkPoi(int32_t dbid, const LatLng& position, const std::string& name,
                                   const WorldMeters& observer);

/// The user's marks in memory: indexed by object id and by POI database id,
/// loaded from the marks database, linked to the POIs the POI manager loads.
///
/// `mutex_` guards both maps and every change of a held mark's fields made
/// through the manager; the worker's linking reads marks under it. No
/// database call and no listener runs while it is held.
class POIMarkManager {
public:
    explicit POIMarkManager(std::shared_ptr<POIMarkLocalStorage> storage);

    // Worker thread (through the cloud manager).
    void load();
    void linkToPois(const LocalPlaneTables& tables, const WorldMeters& observer,
                    std::vector<std::shared_ptr<POI>>& pois);
    bool isLocalStorageReady() const noexcept { return localStorageReady_.load(); }
    /// The store was closed: nothing is written until the next `load`.
    void storageClosed() noexcept { localStorageReady_.store(false); }

    // Lookups.
    std::shared_ptr<POIMark> findById(const std::string& objectId) const;
    std::shared_ptr<POIMark> findByDbid(int32_t dbid) const;
    bool exists(const std::string& objectId) const;
    int32_t dbid(const std::string& objectId) const;
    int32_t isActive(const std::string& objectId) const;
    LatLng latLng(const std::string& objectId) const;
    int32_t group(const std::string& objectId) const;
    std::string colorName(const std::string& objectId) const;
    uint32_t colorHex(const std::string& objectId) const;
    std::string name(const std::string& objectId) const;
    std::string editedName(const std::string& objectId) const;
    int32_t elevationOffset(const std::string& objectId) const;
    std::string latLngText(const std::string& objectId) const;

    // Creating and saving (UI thread).
    void createMarkForPoi(const std::shared_ptr<POI>& poi);
    /// False when nothing was stored (storage not ready, or the database
    /// refused the write): the change listeners are then not called.
    bool saveMark(const std::shared_ptr<POIMark>& mark);
    /// The bridge's save: sets the fields of the held mark, then saves it;
    /// an unknown id does nothing, and a change the database refused leaves
    /// the held mark as it was.
    void saveFields(const std::string& objectId, int32_t dbid, bool active, const LatLng& position,
                    const std::string& group, const std::string& color, const std::string& name,
                    const std::string& editedName, int32_t elevationOffset);

    // Synchronisation (UI thread).
    void createOrUpdate(const std::string& objectId, int32_t dbid, bool active,
                        const LatLng& position, const std::string& group, const std::string& color,
                        const std::string& name, const std::string& editedName,
                        int32_t elevationOffset, const std::string& createdAt,
                        const std::string& updatedAt);
    void updateId(const std::string& oldId, const std::string& newId);
    void updateSource(const std::string& objectId, int source);
    std::string singleIdBySource(int source);
    std::vector<std::string> idsBySource(int source);
    void resetCounters();
    int32_t logCounters();

    std::vector<std::string> searchByGroup(int32_t group, const std::string& text, bool prefix);
    /// Hands the edited names of the marks within 3 degrees to `addText`
    /// (which answers whether it added a new character); true when any did.
    bool addNameGlyphsNear(double latitude, double longitude,
                           const std::function<bool(std::string_view)>& addText);

    ObserverList<std::shared_ptr<POIMark>> markChangedListeners;
    ObserverList<std::shared_ptr<POI>> poiCreatedListeners;

private:
    std::shared_ptr<POI> createPoiForMark(const LocalPlaneTables& tables, const POIMark& mark,
                                          const WorldMeters& observer) const;
    template <typename T, typename F>
    T read(const std::string& objectId, T fallback, F&& f) const;

    std::shared_ptr<POIMarkLocalStorage> storage_;
    std::shared_ptr<POI> pendingPoi_;
    std::map<std::string, std::shared_ptr<POIMark>> marksById_;
    std::map<int32_t, std::shared_ptr<POIMark>> marksByDbid_;
    std::atomic<bool> localStorageReady_{false};
    int32_t updatedCount_ = 0;
    int32_t createdCount_ = 0;
    POIMarkGroup lastGroup_ = POIMarkGroup::Favorite;
    std::string lastColorName_ = "black";
    mutable std::mutex mutex_;
};
