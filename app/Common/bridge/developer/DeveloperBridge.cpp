/*
 * Lets developer tools steer the engine with plain names and numbers: process-wide debug settings,
 * the live camera, peak selection, sheet actions and screenshots. Calls that need the live screen
 * look it up afresh and do nothing, or return a neutral value, when there is none. completePicture
 * and finishAnimations bring the map textures, the reveal and the labels to rest for a still
 * picture. Screenshots go to the receiver set here, whose wrapper also marks the matching entries
 * of a snapshot list shared with this object.
 */
#include "app/Common/bridge/developer/DeveloperBridge.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <numbers>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "astro/AstroManager.h"
#include "controllers/AppComponents.h"
#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "core/DebugSettings.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/TileInfo.h"
#include "demo/DemoPaths.h"
#include "gfx/gfx.h"
#include "os/linux/FontFaces.h"
#include "os/linux/GlyphDrawer.h"
#include "poi/CloudManagerApp.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "render/MapTexture.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/views/BaseView.h"
#include "ui/imgui/UiDeveloperDialog.h"

namespace {

// Factor from degrees to radians: an azimuth of 90 becomes about 1.5708.
constexpr double kRadians = std::numbers::pi / 180.0;
/// Seconds past the end of every label fade and band movement.
constexpr double kLongerThanAnyLabelAnimation = 60.0;

// Scans the labelled peaks under the labels mutex and returns a shared pointer, so the point stays
// valid after the lock is gone. The name must match exactly, including case, and the first of
// several peaks with the same name wins.
std::shared_ptr<POI> findPeak(const AppComponents& components, const std::string& name) {
    POIManager* pois = components.pois;
    std::lock_guard lock(pois->labelsMutex());
    for (const auto& poi : pois->peakLabels())
        if (poi && poi->name() == name)
            return poi;
    return nullptr;
}

}  // namespace

// ---- process-wide settings ----------------------------------------------------------------

bool DeveloperBridge::isShadingMode(const std::string& name) {
    return PostProcessing::_from_string_nocase_nothrow(name.c_str()).found;
}

// Uses the lookup without the nothrow suffix, so a name from outside should pass isShadingMode
// first.
void DeveloperBridge::setShadingMode(const std::string& name) {
    DebugSettings::postProcessing.set(PostProcessing::_from_string_nocase(name.c_str()));
}

bool DeveloperBridge::isMapSource(const std::string& name) {
    return name == "auto" || MapTileSource::_from_string_nocase_nothrow(name.c_str()).found;
}

void DeveloperBridge::setMapSource(const std::string& name) {
    // With "auto" and no local tile store the current map source stays as it was. Other names take
    // the lookup without the nothrow suffix, so they should pass isMapSource first.
    if (name != "auto")
        DebugSettings::mapTileSource.set(MapTileSource::_from_string_nocase(name.c_str()));
    else if (std::filesystem::exists(TileInfo::containerPath(TileInfo::Ovt)))
        DebugSettings::mapTileSource.set(MapTileSource::OrvantaOvt);
}

void DeveloperBridge::installDeveloperDialogFonts() {
    UiDeveloperDialog::setFonts({FontFaces::findFile("Noto Sans"), FontFaces::findFile("monospace"),
                                 GlyphDrawer::defaultIconFontPath()});
}

std::string DeveloperBridge::graphicsDescription() {
    // The renderer and GPU names are asked for only once the graphics layer is up.
    if (!gfx::isInitialized())
        return "no graphics";
    return std::string(gfx::getRendererName(gfx::getRendererType())) + " on " + gfx::getGpuName();
}

std::optional<std::string> DeveloperBridge::demoFilePath(const std::string& folder,
                                                         const std::string& name) {
    return ::demoFilePath(folder, name);
}

// ---- graphics set-up ------------------------------------------------------------------------

// ---- the live screen ------------------------------------------------------------------------

void DeveloperBridge::openMarksStore() {
    // The lock spans both the readiness check and the opening, so two callers of this method
    // cannot both find the store closed and open it twice.
    std::lock_guard lock(bridge_.cloudMutex_);
    if (auto* cloud = bridge_.components_->cloud; cloud && !cloud->isLocalStorageReady())
        cloud->initLocalStorage();
}

bool DeveloperBridge::hasLiveScreen() { return bridge::liveScreen(*bridge_._mainCtrl()) != nullptr; }

void DeveloperBridge::setLiveView(double azimuth, double altitude, double fieldOfView) {
    const auto live = bridge::liveScreen(*bridge_._mainCtrl());
    if (!live)
        return;
    // The bridge takes degrees while the panorama takes radians as floats, so each angle is
    // multiplied in double precision and narrowed last.
    auto& panorama = live->panorama();
    panorama.setFieldOfView(static_cast<float>(fieldOfView * kRadians), 0.0f, 0.0f);
    panorama.setDirection(static_cast<float>(azimuth * kRadians),
                          static_cast<float>(altitude * kRadians), 0.0f, 0.0f);
    // The direction set holds through the arrival, as a link's does.
    live->lookAt(static_cast<float>(azimuth * kRadians), std::nullopt);
}

bool DeveloperBridge::liveScreenReady() {
    if (!bridge_.renderer_viewReady())
        return false;
    // Reached only after the view is ready. Besides finished results, the sun path must hold at
    // least two points; a path of one point still counts as not ready.
    const AstroManager* astro = bridge_.components_->astro;
    return astro->resultsReady() && astro->sunPath().count() > 1;
}

void DeveloperBridge::finishReveal() {
    if (const auto live = bridge::liveScreen(*bridge_._mainCtrl())) {
        live->panorama().finishReveal();
        live->panorama().requestRedraw();
    }
}

void DeveloperBridge::finishAnimations() {
    const auto live = bridge::liveScreen(*bridge_._mainCtrl());
    if (!live)
        return;
    PanoramaRenderer& panorama = live->panorama();
    // Tested first so that a reveal already over does not cost another redraw.
    if (panorama.revealAnimation().isActive()) {
        panorama.finishReveal();
        panorama.requestRedraw();
    }
    // The early return below skips only the label part; a reveal finished above has already asked
    // for its redraw.
    BaseView* tree = live->screenView();
    if (!tree || !tree->poiManager() || !tree->labelsAnimating())
        return;
    // The first step only starts a fade's clock; the second passes its end.
    tree->poiManager()->animate(0.0);
    tree->poiManager()->animate(kLongerThanAnyLabelAnimation);
    // Only labels moved in this part, so the overlay is redrawn and no further terrain pass is
    // requested here.
    panorama.requestOverlayRedraw();
}

bool DeveloperBridge::mapTexturesLoading() {
    return bridge_.components_->mapTextures->loading();
}

// Each turn of the loop either submits one texture frame, waits for the loader, or gives up
// because nothing can progress. With maxFrames 0 the loop is skipped, yet the closing redraw is
// still requested and 0 is returned.
int DeveloperBridge::completePicture(int maxFrames) {
    const auto main = bridge_._mainCtrl();
    const auto live = bridge::liveScreen(*main);
    if (!live)
        return 0;
    MapTextureManager* textures = bridge_.components_->mapTextures;
    int frames = 0;
    // A texture is flagged ready one step after its draw: the loader stays
    // busy until the step after the last one.
    while (textures->loading() && frames < maxFrames) {
        // Waiting requests are renewed through the panorama before the step, so the step can work
        // on them in the same turn.
        if (textures->requestsWaiting())
            live->panorama().requestMapTextures();
        // Only a step that reports work is followed by endFrame and counted, so the result is the
        // number of frames submitted here.
        if (textures->step(1, 0.0)) {
            main->endFrame();
            ++frames;
        } else if (textures->loader()->busy()) {
            // A waiting turn is not a frame: maxFrames bounds the frames submitted, not the time
            // spent. The wait is given 50 ms, after which the loop checks the loader again.
            textures->loader()->waitForDrawable(std::chrono::milliseconds(50));
        } else {
            break;  // requests wait that no texture can take yet
        }
    }
    // Runs however the loop ended, so a map cut off by maxFrames or by stuck requests still gets
    // its terrain pass.
    live->panorama().requestSingleRedraw();
    return frames;
}

void DeveloperBridge::holdTerrainPasses(bool hold) {
    if (const auto live = bridge::liveScreen(*bridge_._mainCtrl()))
        live->panorama().holdTerrainPasses(hold);
}

float DeveloperBridge::cameraVisibility() {
    const CameraControllerApp* camera = bridge_.components_->camera;
    // An uninitialized camera counts as fully hidden and is not asked for its visibility.
    return camera->isInitialized() ? camera->visibility() : 0.0f;
}

std::string DeveloperBridge::liveStatusText() {
    const auto live = bridge::liveScreen(*bridge_._mainCtrl());
    if (!live)
        return "no live screen";
    return std::to_string(live->panorama().visibleTiles().size()) + " visible tiles, " +
           std::to_string(live->panorama().vertexCount()) +
           " indices in the last of " + std::to_string(live->panorama().terrainPasses()) +
           " terrain passes, " + live->panorama().camera().toString(true);
}

std::int64_t DeveloperBridge::peakId(const std::string& peakName) {
    const auto poi = findPeak(*bridge_.components_, peakName);
    return poi ? poi->id() : -1;
}

bool DeveloperBridge::selectPeak(const std::string& peakName) {
    const auto main = bridge_._mainCtrl();
    const auto screen = bridge::activeScreen(*main);
    // A missing screen also gives a null point, so the single test below covers both failures and
    // the screen is known to exist when the sheet is opened.
    const auto poi = screen ? findPeak(*bridge_.components_, peakName) : nullptr;
    if (!poi)
        return false;
    screen->showPoiInfo(poi);
    return true;
}

// Only an unknown verb or a missing screen gives false. Within a verb the last branch is the
// default: "share viewpoint", "mark viewpoint" and "download now" have no test of their own and
// are reached because no other word matched.
bool DeveloperBridge::screenAction(const std::string& verb, const std::string& what) {
    const auto screen = bridge::activeScreen(*bridge_._mainCtrl());
    if (!screen)
        return false;
    if (verb == "mark") {
        what == "poi" ? screen->editPoiMark() : screen->editViewpointMark();
    } else if (verb == "share") {
        if (what == "gpx")
            screen->sharePoiGpx();
        else if (what == "kml")
            screen->sharePoiKml();
        else if (what == "geouri")
            screen->sharePoiGeoUri();
        else if (what == "copy")
            screen->copyPoiCoordinates();
        else
            screen->shareViewpoint();
    } else if (verb == "download") {
        what == "later" ? screen->downloadLater() : screen->downloadNow();
    } else {
        return false;
    }
    return true;
}

void DeveloperBridge::gps(bool start) {
    const auto main = bridge_._mainCtrl();
    // The location controller can be absent; the request is then dropped without a report.
    if (auto* location = main->locationController())
        start ? location->start() : location->stop();
}

std::optional<ViewPoint_Bridge> DeveloperBridge::viewpointFromLink(const std::string& text) {
    const auto viewpoint = ViewPoint::fromQueryText(text);
    if (!viewpoint)
        return std::nullopt;
    ViewPoint_Bridge result = bridge::toBridgeViewpoint(*viewpoint);
    // The accuracies and the GPS altitude are copied separately, on top of what toBridgeViewpoint
    // fills in.
    result.setHorizaccuracy(viewpoint->horizAccuracy());
    result.setGpsaltitude(viewpoint->gpsAltitude());
    result.setVertaccuracy(viewpoint->vertAccuracy());
    // A name the link did not give stays empty: the engine names the place
    // by its coordinates.
    if (!viewpoint->hasName())
        result.setName(std::string());
    return result;
}

// ---- pictures -----------------------------------------------------------------------------

void DeveloperBridge::setScreenshotReceiver(ScreenshotReceiver receiver) {
    // An empty receiver has to be caught before the wrapping below: the wrapping lambda itself is
    // never empty, and calling an empty std::function inside it would throw.
    if (!receiver) {
        bridge_._mainCtrl()->setScreenshotReceiver({});
        return;
    }
    // A snapshot's photo is whole once the receiver returns: only then may
    // the camera be told (it reads the file's size, writes its sidecar).
    bridge_._mainCtrl()->setScreenshotReceiver(
        [receiver = std::move(receiver), snapshots = snapshots_](
            const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t pitch,
            const void* pixels, std::uint32_t size, bool flipped) {
            receiver(path, width, height, pitch, pixels, size, flipped);
            // The lambda holds its own reference to the list and does not capture this object, so
            // the list outlives the bridge if the receiver does. Every entry with the same path is
            // marked; a screenshot that no snapshot asked for marks nothing.
            for (PendingSnapshot& snapshot : *snapshots)
                if (snapshot.path == path)
                    snapshot.written = true;
        });
}

void DeveloperBridge::requestScreenShot(const std::string& path) {
    gfx::requestScreenShot(gfx::FrameBufferHandle{}, path.c_str());
}

void DeveloperBridge::endFrame() { bridge_._mainCtrl()->endFrame(); }
