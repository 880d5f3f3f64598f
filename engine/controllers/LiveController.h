#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/BaseController.h"

class AstroManager;
class GraphicsContext;
class LivePanoramaRenderer;
class MainApp;
class PanoramaLabels;
class POIManager;

/// The live screen: it owns the live panorama renderer, turns a viewpoint
/// into a loaded panorama (local plane, elevation, shadows, silhouettes) and
/// hands worker results to the renderer. A viewpoint is taken at once
/// (teleport); journeys, gestures, sensors and the first-start flow are not
/// part of this controller yet.
class LiveController : public BaseController {
public:
    LiveController(MainApp& main, GraphicsContext& graphics, AstroManager* astro);
    ~LiveController() override;

    void start() override;
    void release() override;
    void update(bool resized, double seconds) override;
    void pause() override {}
    void resume() override {}
    void startFadeIn(int, bool) override {}
    void deactivate() override;
    void setViewState(int state) override { viewState_ = state; }

    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animated, int mode) override;
    void loadSnapshot(std::shared_ptr<SnapshotData>) override {}

    void onElevationDataLoaded(int stage) override;
    void onPoisLoaded(int) override {}
    void onMarksChanged(int) override {}
    void onShadowsChanged(const AziAlt& sun) override;
    void onClosestPoi(float) override {}
    void updatePoiObserver() override {}
    void requestRedraw() override;
    void onMarkCreatedOrUpdated(std::shared_ptr<POIMark>) override {}
    void onMarkPoiCreated(std::shared_ptr<POI>) override {}

    FrameRenderer* renderer() override;
    std::string journeyDescription() override;
    std::shared_ptr<ViewPoint> journeyTarget() const override { return target_; }

    LivePanoramaRenderer& panorama() { return *renderer_; }
    /// Every elevation grid of the current viewpoint has arrived.
    bool elevationComplete() const;
    /// Shadows were computed for the current viewpoint's grids.
    bool shadowsComplete() const { return shadowsComplete_; }
    /// The peak labels of the screen; none without a POI manager.
    PanoramaLabels* labels() { return labels_.get(); }
    /// The POI passes are finished and every label has faded in (true
    /// without a POI manager).
    bool labelsComplete() const;

private:
    void requestShadows();

    MainApp& main_;
    GraphicsContext& graphics_;
    AstroManager* astro_;
    POIManager* pois_;
    std::unique_ptr<PanoramaLabels> labels_;
    std::unique_ptr<LivePanoramaRenderer> renderer_;
    std::shared_ptr<ViewPoint> target_;
    std::array<bool, 4> loaded_{};
    bool shadowsComplete_ = false;
    int viewState_ = 0;
};
