#pragma once

#include "demo/DemoEngine.h"

class Main;

/// The demo back end of the application: the engine root's own calls, the
/// active screen's renderer, the astronomy manager, the screen capture and
/// the command queue. The screens of this build have no widget toolkit yet,
/// so `widgets` is null and the words that work widgets do nothing.
class MainDemoEngine : public DemoEngine {
public:
    explicit MainDemoEngine(Main& main) : main_(main) {}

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

    Display currentDisplay() override;
    void startCapture(CaptureCallback* receiver, const std::string& name,
                      const Display& display) override;

    DemoWidgets* widgets() override { return nullptr; }

private:
    Main& main_;
};

/// "vc:<count>" (thousands with "k" from 1000 on), ", t:" the texture factor
/// with one decimal, " m:" the map entries.
std::string panoramaStatusText(int vertexCount, float textureFactor, int mapEntries);
