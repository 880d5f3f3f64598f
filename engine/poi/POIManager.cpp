/*
 * Loads the points around a viewpoint, orders them by distance and azimuth, tests which can be
 * seen and picks the ones that get labels. Setters store a value, raise an atomic request flag and
 * call wake(); step() then serves the flags in the order load, added points, new position,
 * visibility, labels, and earlier stages raise the flags of later ones. Once step() has taken a
 * load, updateObserver is ignored until the points are rearranged, so setObserver has to supply
 * the first position and range.
 */
#include "poi/POIManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

#include "core/EngineSettings.h"
#include "core/LocalPlaneTables.h"
#include "core/Stopwatch.h"
#include "data/GridAccess.h"
#include "data/RectDataSet.h"
#include "poi/CloudManager.h"
#include "poi/POIMark.h"
#include "poi/POIProvider.h"

namespace {

// Stored as the last sort position, it lies so far from any real one that the next rearrange
// passes its 10 m test.
constexpr float kLargest = std::numeric_limits<float>::max();

int rounded(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

/// The settings observers outlive the manager (the global lists only grow):
/// they reach it through this link, which the destructor cuts.
struct POIManager::SettingsLink {
    std::mutex mutex;
    POIManager* owner = nullptr;

    template <typename F>
    void with(F&& f) {
        // Held while the callback runs, so the destructor waits for a running observer before it
        // clears `owner`, and later calls find null.
        std::lock_guard lock(mutex);
        if (owner)
            f(*owner);
    }
};

POIManager::POIManager(const RectDataSet* terrain, CloudManager* cloudManager,
                       POIManagerObserver* observer)
    : observer_(observer),
      lastSortPosition_(PointF(kLargest, kLargest)),
      visibilityRange_(EngineSettings::visibilityRange.get()),
      minimalElevation_(EngineSettings::minimalElevation.get()),
      markFilter_(EngineSettings::markGroupFilter.get()),
      settingsLink_(std::make_shared<SettingsLink>()),
      terrain_(terrain),
      cloudManager_(cloudManager),
      peakChecker_(terrain),
      volcanoChecker_(terrain),
      plainChecker_(terrain) {
    settingsLink_->owner = this;
    // The observers hold a weak pointer, so the global settings lists do not keep the link alive
    // after the manager is gone.
    std::weak_ptr<SettingsLink> link = settingsLink_;
    EngineSettings::visibilityRange.observe([link](const float& value) {
        if (auto l = link.lock())
            l->with([&](POIManager& m) {
                // Stored before the display request is raised, so the arrangement it triggers
                // already reads the new value.
                m.visibilityRange_.store(value);
                m.settingChanged();
            });
    });
    EngineSettings::minimalElevation.observe([link](const int& value) {
        if (auto l = link.lock())
            l->with([&](POIManager& m) {
                m.minimalElevation_.store(value);
                m.settingChanged();
            });
    });
    EngineSettings::markGroupFilter.observe([link](const int& value) {
        if (auto l = link.lock())
            l->with([&](POIManager& m) {
                m.markFilter_.store(value);
                m.settingChanged();
            });
    });
}

POIManager::~POIManager() {
    {
        // The link is cut before the flags are cleared, otherwise a settings observer could raise
        // a display request again afterwards.
        std::lock_guard lock(settingsLink_->mutex);
        settingsLink_->owner = nullptr;
    }
    cancelRequested_.store(true);
    positionChanged_.store(false);
    visibilityRequested_.store(false);
    displayRequested_.store(false);
}

void POIManager::settingChanged() {
    // Range, elevation and group filter decide here which labels are picked, so a new arrangement
    // is enough and no visibility test is asked for.
    displayRequested_.store(true, std::memory_order_release);
    wake();
}

LabelSettings POIManager::labelSettings() const noexcept {
    return {static_cast<int32_t>(visibilityRange_.load()), minimalElevation_.load(),
            markFilter_.load()};
}

void POIManager::resetViewSector() {
    // The default sector is the one sectorPass reads as the whole circle. No request is raised, so
    // it takes effect with the next pass.
    viewSector_.store(AziSector());
}

void POIManager::loadAround(const LatLng& viewpoint) {
    // Stops a pass that still works on the old points. step() lowers the cancel flag again when it
    // takes the load request raised below.
    cancel();
    {
        std::lock_guard lock(pendingMutex_);
        // Written before the request is raised, so step() finds it. If two calls come before the
        // next step, the later position is the one loaded.
        pendingLoadPosition_ = latLngToMeters(viewpoint);
    }
    // With range 0 both visibility passes return at once, until an observer update brings a real
    // range.
    range_.store(0);
    loadRequested_.store(true, std::memory_order_release);
    wake();
}

void POIManager::addMarkPois(POIProvider& provider, const WorldMeters& position) {
    if (!cloudManager_ || !terrain_)
        return;
    // One grid's read guard keeps the loader from moving the tables meanwhile.
    GridReadGuard reading;
    if (!terrain_->dems.empty())
        reading = terrain_->dems.front()->readGuard();
    cloudManager_->linkMarksToPois(terrain_->tables(), position, provider.pois, kLoadRadius);
}

void POIManager::addPoi(std::shared_ptr<POI> poi) {
    if (!poi)
        return;
    {
        std::lock_guard lock(addedMutex_);
        // The provider's list belongs to the worker's step, so new points wait in this queue until
        // takeAddedPois moves them over.
        addedPois_.push_back(std::move(poi));
    }
    poisAdded_.store(true, std::memory_order_release);
    sectorPassPending_.store(true, std::memory_order_release);
    visibilityRequested_.store(true, std::memory_order_release);
    wake();
}

void POIManager::takeAddedPois(POIProvider* provider) {
    // The flag is lowered before the queue is emptied. A point added in between either goes along
    // now or finds its flag raised for the next step, so none is left behind.
    if (!poisAdded_.exchange(false, std::memory_order_acq_rel))
        return;
    std::vector<std::shared_ptr<POI>> added;
    {
        std::lock_guard lock(addedMutex_);
        added.swap(addedPois_);
    }
    const PointF observer = observerPosition_.load();
    for (const auto& poi : added) {
        // rearrange rebuilds the index from the provider's list, so a point that was only in the
        // index would be gone after the next move.
        if (provider)
            provider->pois.push_back(poi);
        // The azimuth is the key of the index, so it has to be computed for the current observer
        // before the point is inserted.
        poi->updateObserver(observer);
        std::lock_guard lock(poiIndexMutex_);
        poiIndex_.emplace(poi->azimuth(), poi);
    }
    listChanged_.store(true);
}

void POIManager::setObserver(PointF position, int32_t range, float elevation) {
    observerPosition_.store(position);
    range_.store(range);
    observerElevation_.store(elevation);
    // Forces a new arrangement even if the position is within 10 m of the last one, which is
    // needed after a load, when the index is empty.
    lastSortPosition_.store(PointF(kLargest, kLargest));
    positionChanged_.store(true, std::memory_order_release);
    wake();
}

void POIManager::updateObserver(PointF position, int32_t range, float elevation) {
    if (range < 1 || loading_.load())
        return;
    const bool samePosition = observerPosition_.load() == position;
    if (samePosition && range_.load() == range && observerElevation_.load() == elevation)
        return;
    observerElevation_.store(elevation);
    range_.store(range);
    // At an unchanged position the distances and azimuths still hold, so sorting is skipped. The
    // passes then pick up points that are still due, such as those a larger range now reaches.
    if (samePosition) {
        sectorPassPending_.store(true, std::memory_order_release);
        visibilityRequested_.store(true, std::memory_order_release);
    } else {
        observerPosition_.store(position);
        lastSortPosition_.store(PointF(kLargest, kLargest));
        positionChanged_.store(true, std::memory_order_release);
    }
    wake();
}

void POIManager::setViewSector(const AziSector& sector) {
    AziSector widened = sector;
    // The stored sector is wider than the view by the factor 1.5, so small turns stay inside it
    // and cause no work.
    widened.scale(1.5f);
    const AziSector current = viewSector_.load();
    // An equal width means the view was turned but not zoomed. A changed width is stored even when
    // the old sector still contains the view.
    if (current.width == widened.width && AziSector::contains(current, sector))
        return;
    viewSector_.store(widened);
    sectorPassPending_.store(true, std::memory_order_release);
    displayRequested_.store(true, std::memory_order_release);
    wake();
}

void POIManager::setEyeHeight(float metres) {
    if (eyeHeight_.load() == metres)
        return;
    eyeHeight_.store(metres);
    displayRequested_.store(true, std::memory_order_release);
    // The stage is not lowered here: going from 1.7 m to 30 m changes Terrain to All and asks for
    // visibility, while going back to 1.7 m leaves All, since those results serve low eye heights
    // too.
    if (calcStage_.load() != POI::CalcStage::All) {
        const POI::CalcStage wanted =
            metres <= 2.0f ? POI::CalcStage::Terrain : POI::CalcStage::All;
        if (wanted != calcStage_.load()) {
            calcStage_.store(wanted);
            sectorPassPending_.store(true, std::memory_order_release);
            visibilityRequested_.store(true, std::memory_order_release);
        }
    }
    wake();
}

void POIManager::setLabelSpacing(int32_t spacing) {
    // exchange returns the old spacing, so an unchanged value ends here without a new arrangement.
    if (labelSpacing_.exchange(spacing) == spacing)
        return;
    displayRequested_.store(true, std::memory_order_release);
    wake();
}

void POIManager::clearHiddenIds() {
    std::lock_guard lock(hiddenMutex_);
    hiddenList_.clear();
    hiddenIds_.clear();
}

void POIManager::setHiddenIds(std::vector<uint32_t> ids) {
    {
        std::lock_guard lock(hiddenMutex_);
        // hiddenList_ is the lasting copy from which load refills hiddenIds_, the list handed to
        // the arrangement. It is copied first because the move below leaves `ids` unspecified.
        hiddenList_ = ids;
        hiddenIds_ = std::move(ids);
    }
    // Arranged again, so the list reaches the peaks already loaded.
    displayRequested_.store(true, std::memory_order_release);
    wake();
}

void POIManager::cancel() {
    positionChanged_.store(false);
    visibilityRequested_.store(false);
    displayRequested_.store(false);
    // Stays raised until step() takes a load request; until then interrupted() ends the visibility
    // passes. A load already requested is not withdrawn.
    cancelRequested_.store(true, std::memory_order_release);
    wake();
}

void POIManager::clear() {
    {
        std::lock_guard lock(labelsMutex_);
        peakLabels_.clear();
        poiLabels_.clear();
    }
    std::lock_guard lock(poiIndexMutex_);
    // The provider's list keeps its points, so the next rearrange fills the index from it again.
    poiIndex_.clear();
}

void POIManager::requestVisibility() {
    visibilityRequested_.store(true, std::memory_order_release);
    wake();
}

bool POIManager::hasPendingRequest() const noexcept {
    // sectorPassPending_ is not counted, because step() acts on it only together with a visibility
    // request.
    return loadRequested_.load(std::memory_order_acquire) ||
           positionChanged_.load(std::memory_order_acquire) ||
           visibilityRequested_.load(std::memory_order_acquire) ||
           displayRequested_.load(std::memory_order_acquire);
}

// A load sets the reached stage back to None and only a finished full pass raises it, so freshly
// loaded points do not count as settled.
bool POIManager::isSettled() const noexcept {
    // The requests before the pass flag: a pass sets the flag before it takes
    // a request, so a taken request is always seen as a running pass.
    return !hasPendingRequest() && !stepping_.load(std::memory_order_acquire) &&
           reachedStage_.load() > POI::CalcStage::None;
}

// A new visibility request also stops a running pass, so step() has to lower that flag before it
// starts one.
bool POIManager::interrupted() const noexcept {
    return visibilityRequested_.load(std::memory_order_acquire) ||
           cancelRequested_.load(std::memory_order_acquire);
}

bool POIManager::gridsLoaded() const noexcept {
    // all_of is true for an empty list, so having no grids is ruled out first.
    if (!terrain_ || terrain_->dems.empty())
        return false;
    return std::all_of(terrain_->dems.begin(), terrain_->dems.end(),
                       [](const auto& grid) { return grid && grid->loaded; });
}

void POIManager::step(std::shared_ptr<POIProvider> provider) {
    // The destructor lowers the flag on every way out of step(), including the early return
    // without a provider.
    struct Stepping {
        std::atomic<bool>& flag;
        explicit Stepping(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_release); }
        ~Stepping() { flag.store(false, std::memory_order_release); }
    } stepping(stepping_);
    // The requests are dropped, otherwise hasPendingRequest would stay true with nothing to serve
    // them. Added points still go into the index.
    if (!provider) {
        spdlog::warn("poimanager: poiprovider not attached");
        loadRequested_.store(false);
        positionChanged_.store(false);
        visibilityRequested_.store(false);
        displayRequested_.store(false);
        takeAddedPois(nullptr);
        return;
    }
    if (loadRequested_.load(std::memory_order_acquire)) {
        // loadAround cancels before it asks for the load, and left raised that cancel would stop
        // the passes over the new points as well.
        cancelRequested_.store(false);
        // Lowered before the position is read: a loadAround arriving later raises it again, and
        // the next step loads the newer position.
        loadRequested_.store(false);
        loading_.store(true);
        WorldMeters position;
        {
            std::lock_guard lock(pendingMutex_);
            position = pendingLoadPosition_;
        }
        load(*provider, position);
    }
    takeAddedPois(provider.get());
    if (positionChanged_.exchange(false, std::memory_order_acq_rel)) {
        // A real move shows labels in the new order at once, without waiting for the visibility
        // results.
        if (rearrange(*provider, observerPosition_.load()))
            updateLabels(labelSpacing_.load(), viewSector_.load());
        loading_.store(false);
        if (!cancelRequested_.load()) {
            visibilityRequested_.store(true, std::memory_order_release);
            sectorPassPending_.store(true, std::memory_order_release);
        }
        displayRequested_.store(true, std::memory_order_release);
    }
    if (visibilityRequested_.load(std::memory_order_acquire)) {
        const POI::CalcStage stage = calcStage_.load();
        const PointF observer = observerPosition_.load();
        // The points in view are tested first. The full pass over the rest comes in a later step,
        // once no sector pass is pending.
        if (sectorPassPending_.load(std::memory_order_acquire)) {
            sectorPassPending_.store(false);
            // Lowered before the call, since the pass would otherwise take its own request for an
            // interruption.
            visibilityRequested_.store(false);
            if (!sectorPass(viewSector_.load(), stage, observer))
                sectorPassPending_.store(true, std::memory_order_release);
            // Raised again whatever the outcome: an unfinished sector pass goes on in the next
            // step, and a finished one is followed by the full pass.
            visibilityRequested_.store(true, std::memory_order_release);
            displayRequested_.store(true, std::memory_order_release);
        } else {
            visibilityRequested_.store(false);
            // While a grid is not loaded the request is used up without a pass, so a new one has
            // to follow, for example through requestVisibility.
            if (gridsLoaded()) {
                if (fullPass(stage, observer)) {
                    const POI::CalcStage reached = stage == POI::CalcStage::Terrain
                                                       ? POI::CalcStage::Terrain
                                                       : POI::CalcStage::All;
                    // Set before the listeners and the observer are called, so they already find
                    // the new stage.
                    reachedStage_.store(reached);
                    std::size_t count;
                    {
                        std::lock_guard lock(poiIndexMutex_);
                        count = poiIndex_.size();
                    }
                    spdlog::info("poimanager: finished calculation of {} pois, level: {}", count,
                                 calcStageName(stage));
                    calcStageListeners.fire(static_cast<int>(reached));
                    if (observer_)
                        observer_->stageReached(reached);
                } else if (!cancelRequested_.load()) {
                    // A pass stopped by its batch limit or by a newer request goes on in the next
                    // step with the points still due. After a cancel it is not taken up again.
                    visibilityRequested_.store(true, std::memory_order_release);
                }
            }
        }
    }
    // Served last, so display requests raised further up are answered in the same step.
    if (displayRequested_.exchange(false, std::memory_order_acq_rel))
        updateLabels(labelSpacing_.load(), viewSector_.load());
}

void POIManager::load(POIProvider& provider, const WorldMeters& position) {
    spdlog::debug("poimanager: start loading {}/{}", rounded(position.x), rounded(position.y));
    Stopwatch watch(true);
    if (cloudManager_ && !cloudManager_->isLocalStorageReady())
        cloudManager_->initLocalStorage();
    {
        std::lock_guard lock(labelsMutex_);
        peakLabels_.clear();
        poiLabels_.clear();
    }
    {
        std::lock_guard lock(poiIndexMutex_);
        // The loaded points go into the provider's list first and enter the index when rearrange
        // runs for an observer position.
        poiIndex_.clear();
    }
    // The POIs loaded now are new objects: the hidden peaks are hidden on
    // them from their first arrangement, before anyone sends the list again.
    {
        std::lock_guard lock(hiddenMutex_);
        hiddenIds_ = hiddenList_;
    }
    displayChanged_.store(true);
    provider.loadPois(position, kLoadRadius);
    addMarkPois(provider, position);
    {
        std::lock_guard lock(nearestMutex_);
        nearestPoi_.reset();
    }
    // Lets the next rearrange choose a nearest point from the new list.
    keepNearest_.store(false);
    range_.store(0);
    listChanged_.store(true);
    reset_.store(true, std::memory_order_release);
    // The ground test looks from 2 m above the ground, so up to that eye height the Terrain stage
    // is enough.
    calcStage_.store(eyeHeight_.load() <= 2.0f ? POI::CalcStage::Terrain : POI::CalcStage::All);
    reachedStage_.store(POI::CalcStage::None);
    lastSortPosition_.store(PointF(kLargest, kLargest));
    const int count = static_cast<int>(provider.pois.size());
    spdlog::debug("poiprovider: loaded {} pois in {}", count, watch.elapsedText());
    if (observer_)
        observer_->poisLoaded(count, watch.elapsedSeconds());
    poisLoadedListeners.fire(count);
}

bool POIManager::rearrange(POIProvider& provider, PointF position) {
    const PointF last = lastSortPosition_.load();
    // Measured from the last sorted position, not from the last call, so small moves add up: with
    // steps of 4 m in a line the third one, at 12 m, sorts again.
    if (PointF(position.first - last.first, position.second - last.second).length() <= 10.0f)
        return false;
    lastSortPosition_.store(position);
    Stopwatch watch(true);
    auto& pois = provider.pois;
    for (const auto& poi : pois)
        poi->updateObserver(position);
    // Puts the nearest point in front for the choice below. Distances are whole metres, so ties
    // occur, and a stable sort keeps their earlier order.
    std::stable_sort(pois.begin(), pois.end(),
                     [](const auto& a, const auto& b) { return a->distance() < b->distance(); });
    if (!keepNearest_.load()) {
        std::shared_ptr<POI> nearest = pois.empty() ? nullptr : pois.front();
        {
            std::lock_guard lock(nearestMutex_);
            nearestPoi_ = nearest;
        }
        // Fired after nearestMutex_ is released, so a listener can call nearestPoi() without
        // blocking itself.
        if (nearest)
            nearestDistanceListeners.fire(static_cast<float>(nearest->distance()));
    }
    std::size_t count;
    {
        std::lock_guard lock(poiIndexMutex_);
        // updateObserver has changed the azimuths, which are the keys here, so the index is built
        // anew under the lock that findPoi and the other queries take.
        poiIndex_.clear();
        for (const auto& poi : pois)
            poiIndex_.emplace(poi->azimuth(), poi);
        count = poiIndex_.size();
    }
    spdlog::debug("poimanager: rearranged  {} pois to {}/{}, {}m in {}", count,
                  rounded(position.second), rounded(position.first), observerElevation_.load(),
                  watch.elapsedText());
    return true;
}

bool POIManager::sectorPass(const AziSector& sector, POI::CalcStage stage, PointF observer) {
    if (range_.load() < 1)
        return false;
    Stopwatch watch(true);
    std::vector<std::shared_ptr<POI>> collected;
    // Points that already reached the stage are left out, which lets a repeated pass go on where
    // the last one stopped.
    const auto take = [&](POIIndex::const_iterator from, POIIndex::const_iterator to) {
        for (auto it = from; it != to; ++it) {
            if (it->second->needsStage(stage))
                collected.push_back(it->second);
        }
    };
    // The initial sector (width 0 at north) and the full circle take every POI.
    if (sector.width >= kAziUnitsPerTurn || (sector.start == 0 && sector.width == 0)) {
        take(poiIndex_.begin(), poiIndex_.end());
    } else if (sector.width > 0) {
        const int32_t end = sector.start + sector.width - 1;
        // A sector may run across north: with 16384 units per turn, start 16000 and width 1000 end
        // at 16999, so the ranges 16000 to 16383 and 0 to 615 are taken.
        if (end < kAziUnitsPerTurn) {
            take(poiIndex_.lower_bound(sector.start), poiIndex_.upper_bound(end));
        } else {
            take(poiIndex_.lower_bound(sector.start), poiIndex_.end());
            take(poiIndex_.begin(), poiIndex_.upper_bound(end - kAziUnitsPerTurn));
        }
    }
    if (interrupted())
        return false;
    // Nearest first, so a pass cut short has dealt with the closest points.
    std::stable_sort(collected.begin(), collected.end(),
                     [](const auto& a, const auto& b) { return a->distance() < b->distance(); });
    // Points in the last 1000 m of the range are not tested: a range of 30000 tests distances
    // below 29000, and a range of 1000 or less tests none. They stay due but do not keep the pass
    // from finishing.
    const float limit = static_cast<float>(range_.load()) - 1000.0f;
    int count = 0;
    int visible = 0;
    for (const auto& poi : collected) {
        if (interrupted())
            return false;
        if (poi->needsStage(stage) && static_cast<float>(poi->distance()) < limit) {
            visible += calculatePoi(*poi, stage, observer);
            // Limits the work of one step. Returning false makes step() raise the requests again,
            // and the remaining points follow later.
            if (++count >= maxPerPass_)
                return false;
        }
    }
    if (observer_)
        observer_->passFinished(visible, watch.elapsedSeconds());
    return true;
}

bool POIManager::fullPass(POI::CalcStage stage, PointF observer) {
    if (range_.load() < 1)
        return false;
    Stopwatch watch(true);
    const float limit = static_cast<float>(range_.load()) - 1000.0f;
    int count = 0;
    int visible = 0;
    for (const auto& [azimuth, poi] : poiIndex_) {
        // A pending sector pass takes precedence, so a change of view or observer does not wait
        // for the whole circle.
        if (sectorPassPending_.load(std::memory_order_acquire) || interrupted()) {
            spdlog::debug(
                "poimanager: visiblity calc canceled {} pois (segment: full, r:{}m, e:{}m, total: "
                "{}, visible: {}, canceled) in {}",
                count, range_.load(), observerElevation_.load(), poiIndex_.size(), visible,
                watch.elapsedText());
            return false;
        }
        if (poi->needsStage(stage) && static_cast<float>(poi->distance()) < limit) {
            visible += calculatePoi(*poi, stage, observer);
            if (++count >= maxPerPass_)
                return false;
        }
    }
    if (observer_)
        observer_->passFinished(visible, watch.elapsedSeconds());
    return true;
}

// Tests from the ground first and, if the stage asks for it, then looks for the eye height from
// which the point appears. Returns 1 only for a point seen from the ground; one that needs a
// greater height is stored but not counted.
int POIManager::calculatePoi(POI& poi, POI::CalcStage stage, PointF observer) {
    const POIVisibilityChecker& checker =
        poi.type() == 2 ? static_cast<const POIVisibilityChecker&>(volcanoChecker_)
                        : static_cast<const POIVisibilityChecker&>(peakChecker_);
    const float ground = observerElevation_.load();
    // The grids stay unwritten while the tests read them: a reload waits for
    // these guards, and a grid that a reload is writing now leaves the point
    // due for a later pass.
    std::vector<GridReadGuard> reading;
    if (terrain_) {
        reading = terrain_->tryReadDems();
        if (reading.empty())
            return 0;
    }
    // A grid finished or reset since the last pass makes a result stale: the
    // point stays due and is computed again on the new grids.
    const uint32_t generation = terrain_ ? terrain_->generation() : 0;
    const auto stale = [&] { return terrain_ && terrain_->generation() != generation; };
    int visible = 0;
    bool groundRan = false;
    int16_t reference = 0;
    // A point found hidden at the Terrain stage by an earlier pass skips this test and goes
    // straight to the height test when All is wanted.
    if (poi.stage() == POI::CalcStage::None) {
        const VisibilityResult result = checker.groundTest(poi, observer, ground + 2.0f);
        if (stale())
            return 0;
        if (result.status == VisibilityResult::Visible) {
            // Level 0 makes the point visible from any eye height of 0 or more. The call also sets
            // the stage to All, so no height test follows in later passes.
            poi.setVisibilityResult(0, result.visibleElevation, result.position,
                                    result.referenceElevation);
            return 1;
        }
        // A status that is neither Visible nor Hidden leaves the stage at None, so the point is
        // still due.
        if (result.status == VisibilityResult::Hidden)
            poi.resetVisibility(POI::CalcStage::Terrain);
        groundRan = true;
        reference = result.referenceElevation;
    }
    if (stage == POI::CalcStage::All && poi.stage() < POI::CalcStage::All) {
        const VisibilityResult result = checker.heightTest(poi, observer, ground);
        if (stale())
            return visible;
        if (result.status == VisibilityResult::Hidden) {
            poi.resetVisibility(POI::CalcStage::All);
        } else if (result.status == VisibilityResult::Visible) {
            // The height test finds no foot of the slope; use the ground
            // test's when it ran now, else keep the visible height as it is.
            const int16_t foot =
                groundRan ? reference
                          : static_cast<int16_t>(result.visibleElevation - poi.visibleHeight());
            // The required height becomes the visible level: with 40 the point shows from an eye
            // height of 40 m on.
            poi.setVisibilityResult(result.requiredHeight, result.visibleElevation, result.position,
                                    foot);
        }
    }
    return visible;
}

void POIManager::updateLabels(int32_t spacing, const AziSector& sector) {
    // A negative spacing leaves the current label lists as they are.
    if (spacing < 0)
        return;
    const LabelSettings settings = labelSettings();
    const float ground = observerElevation_.load();
    const float eye = eyeHeight_.load();
    POICandidates peaks;
    POICandidates others;
    {
        // Held across both arrangements, so setHiddenIds cannot change the list between the peaks
        // and the other points.
        std::lock_guard lock(hiddenMutex_);
        peaks = arrangeSector(peakLabelStrategy_, poiIndex_, hiddenIds_, spacing, sector, settings,
                              ground, eye);
        others = arrangeSector(poiLabelStrategy_, poiIndex_, hiddenIds_, spacing, sector, settings,
                               ground, eye);
    }
    std::vector<std::shared_ptr<POI>> peakList;
    std::vector<std::shared_ptr<POI>> otherList;
    for (const auto& c : peaks) {
        // The arrangement returns candidates, and the flag on the point tells which of them get a
        // label.
        if (c->poi->isLabelAdmitted())
            peakList.push_back(c->poi);
    }
    for (const auto& c : others) {
        if (c->poi->isLabelAdmitted())
            otherList.push_back(c->poi);
    }
    {
        std::lock_guard lock(labelsMutex_);
        // Swapping keeps the lock short; the old lists are freed at the end of the method, after
        // the lock is released.
        peakLabels_.swap(peakList);
        poiLabels_.swap(otherList);
    }
    displayChanged_.store(true, std::memory_order_release);
}

std::shared_ptr<POI> POIManager::findPoi(uint32_t id) {
    std::lock_guard lock(poiIndexMutex_);
    // The index is ordered by azimuth, so an id has to be searched for point by point.
    for (const auto& [azimuth, poi] : poiIndex_) {
        if (poi->id() == id)
            return poi;
    }
    return nullptr;
}

POIMarkStats POIManager::markStats(float eyeHeight) {
    POIMarkStats stats;
    std::lock_guard lock(poiIndexMutex_);
    for (const auto& [azimuth, poi] : poiIndex_) {
        // Hidden points carry the level 32767 and drop out here, so their marks are not counted.
        if (!poi->isVisibleAtHeight(eyeHeight))
            continue;
        const auto mark = poi->mark();
        if (mark && mark->isActive())
            stats.add(mark->group());
    }
    return stats;
}

POICandidates POIManager::visibleSummits() {
    // Held during the whole ranking, because the worker may rebuild the index at any time.
    std::lock_guard lock(poiIndexMutex_);
    return rankedSummits(poiIndex_, labelSettings(), eyeHeight_.load());
}

std::shared_ptr<POI> POIManager::nearestPoi() const {
    std::lock_guard lock(nearestMutex_);
    return nearestPoi_;
}

std::shared_ptr<BinocularsCenterData> POIManager::binocularsCenter(double azimuth,
                                                                   double altitude) {
    if (!terrain_)
        return nullptr;
    // The same guards as the visibility pass: the elevation loader may be
    // refilling the grids (or moving their location) on its thread; then
    // there is no centre this frame.
    const std::vector<GridReadGuard> reading = terrain_->tryReadDems();
    if (reading.empty())
        return nullptr;
    const PointF observer = observerPosition_.load();
    const double horizontal = std::cos(altitude) * kBinocularsDistance;
    // The first axis grows southwards, hence the minus before the cosine. An azimuth of pi/2 moves
    // the target along the second axis, to the east, and a steeper altitude shortens the
    // horizontal part.
    const PointF target(observer.first + static_cast<float>(-std::cos(azimuth) * horizontal),
                        observer.second + static_cast<float>(std::sin(azimuth) * horizontal));
    const float height = static_cast<float>(std::sin(altitude) * kBinocularsDistance);
    const VisibilityResult result = plainChecker_.lineOfSight(
        observer, target, height, observerElevation_.load() + eyeHeight_.load(), false);
    // Hidden is the wanted case: the ground stops the line before the target, and the place where
    // it does is the centre. A free line, as towards the sky, has none.
    if (result.status != VisibilityResult::Hidden)
        return nullptr;
    auto data = std::make_shared<BinocularsCenterData>();
    data->distance = result.sampleDistance;
    data->elevation = result.sampleElevation;
    data->position = result.position;
    // The hit is local to the tables, so it is turned into a projected offset and added to the
    // projected grid location. The constructor is given y before x.
    const WorldMeters offset = tableLocalToProjected(terrain_->tables(), result.position);
    const WorldMeters centre = latLngToMeters(terrain_->location);
    data->worldPosition = WorldMeters(centre.y + offset.y, centre.x + offset.x);
    return data;
}
