#pragma once

#include <memory>
#include <mutex>

#include "core/EngineComponents.h"
#include "poi/POIManager.h"

class CloudManagerApp;
class POIMarkManager;

/// The POI manager with its worker thread: the thread sleeps until a request
/// flag is set and then runs `step` after `step` while requests wait.
/// The flags are checked under the worker's mutex before it waits and `wake`
/// notifies under it, so no request is lost between check and wait.
class POIManagerApp final : public POIManager, public PoiManagerInterface {
public:
    /// Starts the worker; a thread that cannot start raises to the caller.
    POIManagerApp(const RectDataSet* terrain, CloudManagerApp* cloudManager,
                  POIManagerObserver* observer = nullptr);
    ~POIManagerApp() override;

    void attachProvider(std::shared_ptr<POIProvider> provider);
    /// The marks manager of the attached cloud manager; none without one.
    POIMarkManager* poiMarkManager();

    void addPoi(std::shared_ptr<POI> poi) override;
    void wake() override;

    // Engine root.
    ObserverList<int>& poisLoadedListeners() override { return POIManager::poisLoadedListeners; }
    ObserverList<int>& marksStageListeners() override { return calcStageListeners; }
    ObserverList<float>& closestPoiListeners() override { return nearestDistanceListeners; }
    void requestElevationReady() override { requestVisibility(); }
    /// The POI provider last handed to the manager; may be empty.
    std::shared_ptr<POIProvider> poiProvider() const;
    CharsetSource nameCharset() const override;
    /// The label atlas has no glyph set type in this build; the marks
    /// manager's `addNameGlyphsNear` takes the characters through a sink.
    bool addMarkNameGlyphsNear(const LatLng& position, GlyphSet& glyphs) override;

private:
    class Thread;

    CloudManagerApp* cloudManager_;
    mutable std::mutex providerMutex_;
    std::shared_ptr<POIProvider> provider_;
    std::unique_ptr<Thread> thread_;
};
