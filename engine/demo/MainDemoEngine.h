#pragma once

#include <memory>

#include "controllers/AppComponents.h"
#include "demo/DemoEngine.h"
#include "demo/DemoViewWindow.h"
#include "demo/ViewTreeDemoWidgets.h"

class Main;
class PopupController;

/// The demo back end of the application: the engine root's own calls, the
/// active screen's renderer, the astronomy manager, the screen capture, the
/// command queue and the screens' widget trees.
class MainDemoEngine : public DemoEngine {
public:
    /// An empty component set when none is given.
    explicit MainDemoEngine(Main& main, std::shared_ptr<const AppComponents> components = {});
    ~MainDemoEngine() override;

    void queueCommand(const std::string& text) override;
    bool isLoading(bool includingElevationLoader) override;
    void invalidate() override;

    bool isLiveActive() override;
    bool isSnapshotActive() override;
    void showLiveView(bool transition) override;
    void showSnapshotView(bool transition) override;
    void startLoadingSnapshot(const std::string& image, const std::string& sidecar, int origin,
                              float seconds) override;
    void loadLiveSnapshotFiles(const std::string& image, const std::string& sidecar, int mode,
                               float seconds) override;
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animate,
                       float seconds) override;
    std::shared_ptr<ViewPoint> viewpointAtVisiblePoi(std::int32_t id) override;

    void setCameraDemoMode(bool on) override;
    void setCameraViewBlend(float value, float seconds) override;
    void startCameraCapture() override;
    void stopCameraCapture() override;
    void startShutterTimer() override;

    PointF viewDirection() override;
    PointF targetViewDirection() override;
    void setViewDirection(PointF direction, float seconds) override;
    void setFieldOfView(float radians, float seconds) override;
    void setElevationOffset(float metres, float seconds) override;
    void setCenterOffset(PointF offset, float seconds) override;
    void setZoom(float zoom, float seconds) override;
    void setRoll(float radians, float seconds) override;
    void setAzimuthCorrection(float radians, float seconds) override;
    void fadeSnapshot(bool in, float seconds) override;
    std::string rendererStatusText() override;
    std::string versionText() override;

    void setAstroUseNow() override;
    void setAstroDate(const JulianDate& date) override;
    std::optional<JulianDate> astroFixedDate() override;

    Display currentDisplay() override;
    void startCapture(CaptureCallback* receiver, const std::string& name,
                      const Display& display) override;

    /// The widgets of the screens' trees.
    DemoWidgets* widgets() override { return &widgets_; }
    /// Glides the live screen's zoom and centre offset.
    void stepFrame(double seconds) override;

private:
    /// The engine's pop-up controller; null in a build without one.
    PopupController* popups();

    Main& main_;
    std::shared_ptr<const AppComponents> components_;
    ViewTreeDemoWidgets widgets_;
    /// Zoom and centre offset of a screen without a photo to zoom into.
    DemoViewWindow window_;
};

/// "vc:<count>" (thousands with "k" from 1000 on), ", t:" the texture factor
/// with one decimal, " m:" the map entries.
std::string panoramaStatusText(int vertexCount, float textureFactor, int mapEntries);
