#pragma once

#include <cstdint>
#include <memory>
#include <string>

class FrameRenderer;
class POI;
class POIMark;
class ViewPoint;
struct AziAlt;

/// The common base of the two screen controllers (live camera and photo).
/// The engine root holds both through this base, switches the active one and
/// hands it every frame tick, lifecycle step and worker result on the engine
/// thread. This declares the operations the engine root calls; the screen
/// controllers fill them in.
class BaseController {
public:
    /// The request to show a photo: its image and sidecar paths, where it was
    /// opened from (0 photo browser, 1 camera, 2 elsewhere) and the duration of
    /// the camera transition to its stored view (0: at once).
    struct SnapshotData {
        std::string imagePath;
        std::string sidecarPath;
        std::int32_t origin = 0;
        float transitionSeconds = 0.0f;
    };

    virtual ~BaseController() = default;

    // Lifecycle.
    virtual void start() = 0;
    virtual void release() = 0;
    virtual void update(bool resized, double seconds) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void startFadeIn(int mode, bool flag) = 0;
    virtual void deactivate() = 0;
    virtual void setViewState(int state) = 0;

    // Loading.
    virtual void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animated, int mode) = 0;
    virtual void loadSnapshot(std::shared_ptr<SnapshotData> request) = 0;

    // Worker results, handed on by the engine root on the engine thread.
    virtual void onElevationDataLoaded(int stage) = 0;
    virtual void onPoisLoaded(int count) = 0;
    virtual void onMarksChanged(int stage) = 0;
    virtual void onShadowsChanged(const AziAlt& sun) = 0;
    virtual void onClosestPoi(float distance) = 0;
    virtual void updatePoiObserver() = 0;
    virtual void requestRedraw() = 0;
    virtual void onMarkCreatedOrUpdated(std::shared_ptr<POIMark> mark) = 0;
    virtual void onMarkPoiCreated(std::shared_ptr<POI> poi) = 0;

    /// The screen's panorama renderer.
    virtual FrameRenderer* renderer() = 0;
    /// Debug text of the current journey.
    virtual std::string journeyDescription() = 0;
    /// Target viewpoint of the current journey; empty before the first load.
    virtual std::shared_ptr<ViewPoint> journeyTarget() const = 0;
};

/// What the engine root asks of the photo screen beyond the common base.
class PhotoScreen {
public:
    virtual ~PhotoScreen() = default;
    /// A new place for the open photo (chosen on the map).
    virtual void setViewpoint(std::shared_ptr<ViewPoint> viewpoint) = 0;
};
