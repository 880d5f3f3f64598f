/*
 * Carries out demo commands by passing each one to the engine root, a controller or the renderer
 * of the screen shown at that moment. Components are looked up at every call and may be null; such
 * a call then falls back to another route, does nothing or returns a neutral value. Zoom and
 * centre offset take one of two paths: the image layer of the photo screen, or `window_`, which
 * changes the live camera and whose result is copied into the live renderer's stored window. A
 * timed movement in `window_` advances only through `stepFrame`, so that has to be called for each
 * frame.
 */
#include "demo/MainDemoEngine.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "astro/AstroManager.h"
#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/PanoramaLabels.h"
#include "controllers/SnapshotController.h"
#include "core/EngineSettings.h"
#include "core/Main.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "core/WorldMeters.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "render/PanoramaRenderer.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"
#include "ui/dialogs/PopupController.h"
#include "ui/views/BaseView.h"

namespace {

/// The active screen's renderer: live or photo, whichever screen is shown.
PanoramaRenderer* activeRenderer(const AppComponents& components) {
    // The result depends on the screen shown now, so callers fetch it again in each call instead
    // of keeping it.
    auto* screen = components.activeScreen();
    return screen ? &screen->panorama() : nullptr;
}

/// The photo screen's renderer while that screen is shown.
SnapshotPanoramaRenderer* shownPhotoRenderer(const AppComponents& components) {
    auto* photo = components.snapshot;
    // The null test comes first because with neither a photo screen nor an active one, two null
    // pointers would compare equal and the null one would be dereferenced.
    return photo && components.activeScreen() == photo ? &photo->panorama() : nullptr;
}

/// The live renderer starts every frame from its stored window: keep it
/// with what the demo set on the camera (the photo renderer has none).
void keepLiveWindow(const AppComponents& components) {
    auto* live = components.live;
    // While the photo screen is active the live window stays as it was.
    if (!live || components.activeScreen() != live)
        return;
    LivePanoramaRenderer& renderer = live->livePanorama();
    // This reads the camera, so it has to run after the camera was changed; called earlier it
    // would store the old window and the next frame would bring that back.
    renderer.setViewWindow(renderer.camera().zoomScale(), renderer.camera().centerOffset());
}

/// The widget tree of a screen; null without a screen or a tree.
UiViewController* treeOf(ScreenController* screen) {
    return screen ? screen->screenView() : nullptr;
}

}  // namespace

MainDemoEngine::~MainDemoEngine() = default;

PopupController* MainDemoEngine::popups() { return components_->popups; }

// A null component set is replaced by an empty one, so the methods dereference `components_`
// without a check. The lambdas capture `this` and read the set only when called, so `widgets_`
// follows screen changes; for the same reason the engine must stay at its address. `main` is kept
// by reference and has to outlive the engine.
MainDemoEngine::MainDemoEngine(Main& main, std::shared_ptr<const AppComponents> components)
    : main_(main),
      components_(components ? std::move(components) : std::make_shared<const AppComponents>()),
      widgets_(DemoWidgetTrees{
          [this] { return treeOf(components_->activeScreen()); },
          [this] { return treeOf(components_->live); },
          [this] { return popups(); },
          [this]() -> POIManager* { return components_->pois; },
          [this] { return components_->activeScreen(); },
          [this] { return components_->live; },
      }) {}

std::string panoramaStatusText(int vertexCount, float textureFactor, int mapEntries) {
    // Whole division drops the remainder: 12999 vertices, factor 1.5 and 8 entries give "vc:12k,
    // t:1.5 m:8", while 999 vertices stay "vc:999".
    const std::string vertices = vertexCount >= 1000 ? fmt::format("vc:{}k", vertexCount / 1000)
                                                     : fmt::format("vc:{}", vertexCount);
    return fmt::format("{0}, t:{1:.1f} m:{2}", vertices, textureFactor, mapEntries);
}

void MainDemoEngine::queueCommand(const std::string& text) {
    main_.commandQueue().push(text, false);
}

bool MainDemoEngine::isLoading(bool includingElevationLoader) {
    // Only an existing download controller can be downloading; asking must
    // not create one.
    if (auto downloads = main_.downloadController(); downloads && downloads->isDownloading())
        return true;
    // Only the live screen loads terrain; the active screen may be the photo one.
    auto* live = components_->live;
    // Without a journey target, unfinished terrain does not count as loading.
    if (live && components_->activeScreen() == live && live->journeyTarget()) {
        if (!live->elevationComplete())
            return true;
        // Shadows count only when the caller asks for them, and are looked at only once the
        // elevation data is complete.
        if (includingElevationLoader && !live->shadowsComplete())
            return true;
    }
    // A reveal still running on either screen counts as loading, so a caller that waits for false
    // also waits for the picture to finish appearing.
    if (auto* renderer = activeRenderer(*components_);
        renderer && renderer->revealAnimation().isActive())
        return true;
    return false;
}

void MainDemoEngine::invalidate() {
    main_.invalidate();
}

bool MainDemoEngine::isLiveActive() {
    return main_.isLiveActive();
}

bool MainDemoEngine::isSnapshotActive() {
    return main_.isSnapshotActive();
}

void MainDemoEngine::showLiveView(bool transition) {
    main_.showLiveView(transition, nullptr);
}

void MainDemoEngine::showSnapshotView(bool transition) {
    main_.showSnapshotView(transition, nullptr);
}

void MainDemoEngine::startLoadingSnapshot(const std::string& image, const std::string& sidecar,
                                          int origin, float seconds) {
    main_.startLoadingSnapshot(image, sidecar, origin, seconds);
}

void MainDemoEngine::loadLiveSnapshotFiles(const std::string& image, const std::string& sidecar,
                                           int mode, float seconds) {
    // The request goes to the live controller whatever screen is active; without that controller
    // it is dropped.
    if (auto live = main_.liveController()) {
        auto request = std::make_shared<BaseController::SnapshotData>();
        request->imagePath = image;
        request->sidecarPath = sidecar;
        request->origin = mode;
        request->transitionSeconds = seconds;
        // Ownership passes on here, so all fields must be filled in before this call.
        live->loadSnapshot(std::move(request));
    }
}

void MainDemoEngine::loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animate,
                                   float seconds) {
    (void)seconds;  // the screens of this build take a viewpoint at once
    // With no active controller the engine root takes the viewpoint, and `animate` has no effect
    // on that path. The pointer is moved in one branch only, so neither sees an emptied one.
    if (auto controller = main_.activeController())
        controller->loadViewpoint(std::move(viewpoint), animate, 0);
    else
        main_.loadViewpoint(std::move(viewpoint));
}

std::shared_ptr<ViewPoint> MainDemoEngine::viewpointAtVisiblePoi(std::int32_t id) {
    // The search covers only what is visible on the active screen, so a POI that exists but is out
    // of view also gives null.
    const auto poi = widgets_.visiblePoi(id, nullptr);
    if (!poi)
        return nullptr;
    // On the peak itself, as the peak sheet's button takes the viewer there.
    const LatLng at = metersToLatLng(poi->worldPosition());
    // The coordinate format is read from the settings at this moment.
    auto viewpoint = std::make_shared<ViewPoint>(poi->name(), EngineSettings::coordinateFormat.get(),
                                                 at.latitude, at.longitude);
    viewpoint->setElevation(poi->elevation());
    return viewpoint;
}

void MainDemoEngine::setCameraDemoMode(bool on) {
    auto* camera = components_->camera;
    if (!camera)
        return;
    if (on)
        camera->enableDemoMode();
    else
        camera->disableDemoMode();
}

// The duration is ignored and the blend is handed over in one step, to the live renderer even
// while the photo screen is shown.
void MainDemoEngine::setCameraViewBlend(float value, float) {
    if (auto* live = components_->live)
        live->livePanorama().setCameraBlend(value);
}

void MainDemoEngine::startCameraCapture() {
    if (auto* camera = main_.cameraController())
        camera->startCamera();
}

void MainDemoEngine::stopCameraCapture() {
    if (auto* camera = main_.cameraController())
        camera->stopCapture();
}

void MainDemoEngine::startShutterTimer() {
    if (auto* camera = components_->camera)
        camera->startShutterTimer();
}

// Without an active screen this gives a zero pair, which a caller can't tell from a real direction
// of 0, 0.
PointF MainDemoEngine::viewDirection() {
    auto* renderer = activeRenderer(*components_);
    return renderer ? renderer->viewDirection() : PointF();
}

PointF MainDemoEngine::targetViewDirection() {
    auto* renderer = activeRenderer(*components_);
    return renderer ? renderer->targetViewDirection() : PointF();
}

// The renderer receives the duration itself, so unlike the live zoom this movement does not depend
// on `window_` being stepped.
void MainDemoEngine::setViewDirection(PointF direction, float seconds) {
    if (auto* renderer = activeRenderer(*components_))
        renderer->setViewDirection(direction, seconds);
}

void MainDemoEngine::setFieldOfView(float radians, float seconds) {
    if (auto* renderer = activeRenderer(*components_))
        renderer->setViewFieldOfView(radians, seconds);
}

void MainDemoEngine::setElevationOffset(float metres, float seconds) {
    if (auto* renderer = activeRenderer(*components_))
        renderer->setElevationOffset(metres, seconds);
}

void MainDemoEngine::setCenterOffset(PointF offset, float seconds) {
    auto* renderer = activeRenderer(*components_);
    if (!renderer)
        return;
    // The camera keeps the pair as the demo hands it: vertical first.
    const Vec2f target(offset.first, offset.second);
    // The photo screen moves its image; the live one its camera window.
    if (auto* snapshot = shownPhotoRenderer(*components_))
        snapshot->imageLayer().setCenterOffset(target, seconds);
    else
        window_.setCenterOffset(renderer->camera(), target, seconds);
    // This stores the result of an immediate change; for a glide `stepFrame` repeats it whenever
    // the view moves.
    keepLiveWindow(*components_);
    renderer->requestRedraw();
}

// Zoom is the visible fraction, so on the live screen 0.5 shows half of the full view and a
// request of 0.1 is raised to 0.2.
void MainDemoEngine::setZoom(float zoom, float seconds) {
    auto* renderer = activeRenderer(*components_);
    if (!renderer)
        return;
    // The photo screen zooms its image; the live one its camera window.
    if (auto* snapshot = shownPhotoRenderer(*components_))
        snapshot->imageLayer().setZoom(zoom, seconds);
    else
        window_.setZoom(renderer->camera(), zoom, seconds);
    keepLiveWindow(*components_);
    renderer->requestRedraw();
}

// Advances the live screen's glides. While the photo screen is shown `window_` is not stepped, so
// a glide begun earlier stands still until the live screen is active again.
void MainDemoEngine::stepFrame(double seconds) {
    auto* renderer = activeRenderer(*components_);
    // The photo screen moves its own window with its image.
    if (!renderer || shownPhotoRenderer(*components_))
        return;
    window_.step(renderer->camera(), static_cast<float>(seconds), [this, renderer] {
        // The window is stored before the redraw is requested, because the next live frame starts
        // from the stored values.
        keepLiveWindow(*components_);
        renderer->requestRedraw();
    });
}

void MainDemoEngine::setRoll(float radians, float seconds) {
    if (auto* renderer = activeRenderer(*components_))
        renderer->setRoll(radians, seconds);
}

void MainDemoEngine::setAzimuthCorrection(float radians, float seconds) {
    if (auto* renderer = activeRenderer(*components_))
        renderer->setAzimuthCorrection(radians, seconds);
}

// Acts on the photo controller even when its screen is not the active one.
void MainDemoEngine::fadeSnapshot(bool in, float seconds) {
    auto* photo = components_->snapshot;
    if (!photo)
        return;
    if (in)
        photo->panorama().fadeIn(seconds);
    else
        photo->panorama().fadeOut(seconds);
}

std::string MainDemoEngine::rendererStatusText() {
    auto* renderer = activeRenderer(*components_);
    if (!renderer)
        return {};
    return panoramaStatusText(renderer->vertexCount(), renderer->qualityFactor(),
                              renderer->mapTextureTileCount());
}

std::string MainDemoEngine::versionText() {
    return EngineSettings::versionInfo();
}

void MainDemoEngine::setAstroUseNow() {
    if (auto* astro = components_->astro)
        astro->setUseNow(true);
}

// An empty result means either that there is no astronomy manager or that it follows the current
// time.
std::optional<JulianDate> MainDemoEngine::astroFixedDate() {
    auto* astro = components_->astro;
    if (!astro || astro->usesNow())
        return std::nullopt;
    return astro->date();
}

void MainDemoEngine::setAstroDate(const JulianDate& date) {
    if (auto* astro = components_->astro)
        astro->setDate(date);
}

Display MainDemoEngine::currentDisplay() {
    // The leading `::` is needed: without it the name would find this method and call itself
    // without end.
    return ::currentDisplay();
}

void MainDemoEngine::startCapture(CaptureCallback* receiver, const std::string& name,
                                  const Display& display) {
    ::startCapture(receiver, name, display, nullptr);
}
