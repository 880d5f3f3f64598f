#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/AziSector.h"
#include "core/LatLng.h"
#include "core/ObserverList.h"
#include "core/PointF.h"
#include "core/WorldMeters.h"
#include "poi/LabelAdmission.h"
#include "poi/POI.h"
#include "poi/VisibilityChecker.h"

class CloudManager;
class POIMarkStats;
class POIProvider;
class RectDataSet;

/// Optional receiver of the manager's progress.
class POIManagerObserver {
public:
    virtual ~POIManagerObserver() = default;
    virtual void poisLoaded(int count, double seconds) = 0;
    virtual void passFinished(int visible, double seconds) = 0;
    virtual void stageReached(POI::CalcStage stage) = 0;
};

/// The terrain point the binoculars look at.
struct BinocularsCenterData {
    float distance = 0.0f;
    float elevation = 0.0f;
    /// In the POIs' local frame (south, east).
    PointF position;
    WorldMeters worldPosition;
};

/// The points of interest around the viewpoint and what is computed about
/// them: which are visible from the ground or from how high, and which get a
/// label. Owns no thread: every request sets an atomic flag and calls
/// `wake`; `step` does the pending work (POIManagerApp runs it on a worker).
///
/// The engine thread calls the setters and reads the index and label lists
/// under their mutexes (never both at once). The worker is the only thread
/// that changes the index or the provider's list: `addPoi` hands its point
/// over through a queue the worker drains. Plain inputs the engine thread
/// changes (spacing, hidden ids, nearest-keeping, display settings) are
/// atomics or guarded by small locks of their own.
class POIManager {
public:
    static constexpr float kLoadRadius = 311474.5625f;
    static constexpr float kBinocularsDistance = 322474.56f;

    POIManager(const RectDataSet* terrain, CloudManager* cloudManager,
               POIManagerObserver* observer = nullptr);
    virtual ~POIManager();

    POIManager(const POIManager&) = delete;
    POIManager& operator=(const POIManager&) = delete;

    virtual void stop() { cancel(); }
    virtual void resetViewSector();
    /// Callers hold poiIndexMutex().
    virtual POIIndex& poiIndex() { return poiIndex_; }
    /// Callers hold labelsMutex().
    virtual std::vector<std::shared_ptr<POI>>& peakLabels() { return peakLabels_; }
    virtual std::vector<std::shared_ptr<POI>>& poiLabels() { return poiLabels_; }
    virtual void loadAround(const LatLng& viewpoint);
    /// Links the marks and adds the points of free marks to the list.
    virtual void addMarkPois(POIProvider& provider, const WorldMeters& position);
    virtual void addPoi(std::shared_ptr<POI> poi);
    virtual void setObserver(PointF position, int32_t range, float elevation);
    virtual void updateObserver(PointF position, int32_t range, float elevation);
    virtual void setViewSector(const AziSector& sector);
    virtual void setEyeHeight(float metres);
    virtual void setLabelSpacing(int32_t spacing);
    virtual bool isDisplayChanged() const { return displayChanged_.load(); }
    virtual bool takeDisplayChanged() { return displayChanged_.exchange(false); }
    virtual bool takeListChanged() { return listChanged_.exchange(false); }
    /// True once after a load replaced the POI set (the label views then
    /// drop the entries they keep for the old POIs).
    virtual bool takeReset() { return reset_.exchange(false); }
    virtual void clearHiddenIds();
    virtual void setHiddenIds(std::vector<uint32_t> ids);
    virtual void cancel();
    virtual void clear();
    virtual void requestVisibility();
    virtual std::mutex& poiIndexMutex() { return poiIndexMutex_; }
    virtual std::mutex& labelsMutex() { return labelsMutex_; }
    /// One round of pending work (worker thread).
    virtual void step(std::shared_ptr<POIProvider> provider);
    virtual void wake() {}
    virtual void load(POIProvider& provider, const WorldMeters& position);

    void suppressNearestUpdate() { keepNearest_.store(true); }
    std::shared_ptr<POI> findPoi(uint32_t id);
    POIMarkStats markStats(float eyeHeight);
    std::shared_ptr<BinocularsCenterData> binocularsCenter(double azimuth, double altitude);
    std::shared_ptr<POI> nearestPoi() const;
    /// The peaks all round that may have a label now, best first.
    POICandidates visibleSummits();

    /// True while any of the four requests waits.
    bool hasPendingRequest() const noexcept;
    /// Settled: no request waits, no pass runs and a full pass completed.
    bool isSettled() const noexcept;
    POI::CalcStage reachedStage() const noexcept { return reachedStage_.load(); }
    POI::CalcStage calcStage() const noexcept { return calcStage_.load(); }
    AziSector viewSector() const noexcept { return viewSector_.load(); }
    int32_t range() const noexcept { return range_.load(); }
    float eyeHeight() const noexcept { return eyeHeight_.load(); }
    float observerElevation() const noexcept { return observerElevation_.load(); }

    /// Told the number of POIs after each load.
    ObserverList<int> poisLoadedListeners;
    /// Told the stage reached (`POI::CalcStage` as int) after each full pass.
    ObserverList<int> calcStageListeners;
    /// Told the distance of the nearest POI after each re-sort.
    ObserverList<float> nearestDistanceListeners;

protected:
    bool rearrange(POIProvider& provider, PointF position);
    bool sectorPass(const AziSector& sector, POI::CalcStage stage, PointF observer);
    bool fullPass(POI::CalcStage stage, PointF observer);
    int calculatePoi(POI& poi, POI::CalcStage stage, PointF observer);
    void updateLabels(int32_t spacing, const AziSector& sector);
    /// Moves the POIs `addPoi` queued into the list and the index.
    void takeAddedPois(POIProvider* provider);
    bool interrupted() const noexcept;
    bool gridsLoaded() const noexcept;
    LabelSettings labelSettings() const noexcept;
    void settingChanged();

    std::atomic<bool> loadRequested_{false};
    std::atomic<bool> positionChanged_{false};
    std::atomic<bool> visibilityRequested_{false};
    std::atomic<bool> displayRequested_{false};
    std::atomic<bool> sectorPassPending_{false};
    std::atomic<bool> cancelRequested_{false};

private:
    struct SettingsLink;

    POIManagerObserver* observer_;
    POIIndex poiIndex_;
    std::vector<std::shared_ptr<POI>> peakLabels_;
    std::vector<std::shared_ptr<POI>> poiLabels_;
    POIManagerToDisplayPeakLabel peakLabelStrategy_;
    POIManagerToDisplayPOI poiLabelStrategy_;
    std::mutex hiddenMutex_;
    /// The hidden peaks as last set, and those of them not yet hidden on the
    /// POIs loaded now (each is hidden once, so that the user may show it).
    std::vector<uint32_t> hiddenList_;
    std::vector<uint32_t> hiddenIds_;
    std::atomic<int32_t> labelSpacing_{0};
    int32_t maxPerPass_ = 0x7fffffff;
    mutable std::mutex nearestMutex_;
    std::shared_ptr<POI> nearestPoi_;
    std::atomic<POI::CalcStage> reachedStage_{POI::CalcStage::None};
    std::mutex pendingMutex_;
    WorldMeters pendingLoadPosition_;
    std::atomic<PointF> observerPosition_{PointF()};
    std::atomic<PointF> lastSortPosition_;
    std::atomic<AziSector> viewSector_{AziSector(0, 0)};
    std::atomic<bool> loading_{false};
    std::atomic<POI::CalcStage> calcStage_{POI::CalcStage::Terrain};
    std::atomic<bool> keepNearest_{false};
    std::atomic<float> observerElevation_{-1.0f};
    std::atomic<float> eyeHeight_{0.0f};
    std::atomic<int32_t> range_{0};
    std::mutex labelsMutex_;
    std::mutex poiIndexMutex_;
    std::atomic<bool> listChanged_{false};
    std::atomic<bool> displayChanged_{false};
    /// True while `step` runs: a request is taken before its pass ends and
    /// the pass's lists arrive only at its end.
    std::atomic<bool> stepping_{false};
    std::atomic<bool> reset_{false};
    std::mutex addedMutex_;
    std::vector<std::shared_ptr<POI>> addedPois_;
    std::atomic<bool> poisAdded_{false};

    std::atomic<float> visibilityRange_;
    std::atomic<int32_t> minimalElevation_;
    std::atomic<int32_t> markFilter_;
    std::shared_ptr<SettingsLink> settingsLink_;

    const RectDataSet* terrain_;
    CloudManager* cloudManager_;
    PeakVisibilityChecker peakChecker_;
    VolcanoVisibilityChecker volcanoChecker_;
    PlainVisibilityChecker plainChecker_;
};
