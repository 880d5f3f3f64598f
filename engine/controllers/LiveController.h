#pragma once

#include <array>
#include <memory>
#include <string>

#include "controllers/ScreenController.h"

class AstroManager;
class GraphicsContext;
class LivePanoramaRenderer;
class MainApp;

/// The live screen: the terrain panorama around the observer's viewpoint,
/// over the camera picture when the camera runs. A new viewpoint walks (up to
/// 400 m), flies (up to 300 km) or teleports there; during a flight only the
/// newest viewpoint waits for the flight's end. It hands the grids and
/// shadows the workers deliver to its renderer and tells the shell of every
/// journey it started ("viewpoint changed").
class LiveController : public ScreenController {
public:
    /// Walks up to this distance in metres (inclusive).
    static constexpr double kWalkDistance = 400.0;
    /// Flies up to this distance in metres (inclusive), teleports beyond.
    static constexpr double kFlyDistance = 300000.0;

    LiveController(MainApp& main, GraphicsContext& graphics, AstroManager* astro);
    ~LiveController() override;

    /// The travel mode for a new viewpoint `distance` metres from the
    /// current journey's end (strict comparisons: exactly 400 m walks,
    /// exactly 300000 m flies).
    static int chooseTravelMode(bool vertexTextures, bool animated, bool hasJourney,
                                double distance, int mode);

    void pause() override;
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animated, int mode) override;
    bool startJourney(std::shared_ptr<ViewPointJourney> journey, bool checkData) override;
    void moveViewDirectionByPixel(float dx, float dy) override;
    void pinchZoom(float factor, float seconds) override;
    void rotateView(float angle) override;
    void selectPoi(std::shared_ptr<POI> poi, float seconds) override;
    void showPoiInfo(std::shared_ptr<POI> poi) override;
    void onElevationDataLoaded(int stage) override;
    void onShadowsChanged(const AziAlt& sun) override;
    void onFlyFinished() override;
    bool isDownloadQuestionBlocked() override;
    bool askDownloadMoreData() override { return true; }
    void downloadLater() override;
    void updatePoiRange(const PointF& position) override;
    std::string journeyDescription() override;

    PanoramaRenderer& panorama() override;
    LivePanoramaRenderer& livePanorama() { return *renderer_; }
    /// Every elevation grid of the current viewpoint has arrived.
    bool elevationComplete() const;
    /// Shadows were computed for the current viewpoint's grids.
    bool shadowsComplete() const { return shadowsComplete_; }
    /// The drag hint of the camera screen was shown in this run.
    bool dragHintShown() const noexcept { return dragHintShown_; }
    void setDragHintShown() noexcept { dragHintShown_ = true; }
    const std::string& lastSnapshotPath() const noexcept { return lastSnapshotPath_; }
    void setLastSnapshotPath(std::string path) { lastSnapshotPath_ = std::move(path); }

private:
    void requestShadows();

    GraphicsContext& graphics_;
    AstroManager* astro_;
    std::unique_ptr<LivePanoramaRenderer> renderer_;
    std::string lastSnapshotPath_;
    bool dragHintShown_ = false;
    std::array<bool, 4> loaded_{};
    bool shadowsComplete_ = false;
};
