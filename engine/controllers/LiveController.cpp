/*
 * Moves the live panorama from one viewpoint to the next and tracks what has arrived for the place
 * shown. loadViewpoint checks the request, parks it while a flight runs, picks the travel mode and
 * hands a journey to startJourney. A flight or jump clears loaded_ and shadowsComplete_ there, and
 * onElevationDataLoaded and onShadowsChanged set them again as results come in. Once four grids
 * are in, POI visibility, the astronomy observer and the silhouettes are brought up to date from
 * the camera's position. Optional components are tested for null before use; only the graphics
 * context is required.
 */
#include "controllers/LiveController.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <numbers>

#include "astro/AstroManager.h"
#include "core/AziAlt.h"
#include "core/DeviceInfo.h"
#include "core/Exceptions.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "core/ViewPointJourney.h"
#include "data/DemLoader.h"
#include "data/DownloadController.h"
#include "data/RectDataSet.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "controllers/CameraControllerApp.h"
#include "render/MapTexture.h"
#include "render/SilhouetteLoader.h"
#include "controllers/PanoramaLabels.h"
#include "ui/views/LiveView.h"
#include "ui/views/OverlayWidgets.h"

namespace {

/// The sun for shadows before the astronomy worker has answered: high in the
/// south, so the first shadows are plausible rather than all black.
constexpr AziAltJd kDefaultSun{std::numbers::pi, 0.6, 0.0};

}  // namespace

// The renderer receives a raw pointer to the labels, so labels_ must be constructed before
// renderer_ and destroyed after it. The member order in the header guarantees both; keep it when
// adding members.
LiveController::LiveController(MainApp& main, std::shared_ptr<const AppComponents> components)
    : ScreenController(main, std::move(components)),
      graphics_(components_->requireGraphics()),
      astro_(components_->astro),
      pois_(components_->pois),
      labels_(pois_ ? std::make_unique<PanoramaLabels>(*pois_) : nullptr),
      renderer_(std::make_unique<LivePanoramaRenderer>(graphics_, labels_.get(),
                                                       components_->mapTextures, astro_,
                                                       main.cameraController())) {
    // The labels live in the screen's tree, which the renderer owns.
    if (labels_)
        labels_->attachView(renderer_->sharedView());
    // The renderer pulls the camera state through this callback, so nothing has to be pushed on a
    // change. Without a camera controller it gets a default-constructed picture.
    renderer_->setCameraPictureSource([this] {
        LivePanoramaRenderer::CameraPicture picture;
        if (const CameraControllerApp* cam = camera()) {
            picture.blend = cam->visibility();
            picture.capturing = cam->isCapturing();
            picture.demoMode = cam->isDemoMode();
            picture.snapshotPending = cam->isSnapshotCoolingDown();
            picture.orientation = cam->textureOrientation();
            const auto [x, y] = cam->textureScale();
            picture.scale = Vec2f(x, y);
            picture.target = cam->frameBuffer();
            picture.planes = cam->streamTexture();
        }
        return picture;
    });
}

// Defined here because the header only forward-declares the label and renderer classes, and
// unique_ptr needs the complete types to delete them.
LiveController::~LiveController() = default;

bool LiveController::labelsComplete() const {
    // An arrival's framing may still move the view, and then its labels.
    return (!labels_ || labels_->settled()) && !arrivalFraming_ &&
           !renderer_->altitudeAnimation().isActive() &&
           !renderer_->azimuthAnimation().isActive() &&
           !renderer_->fieldOfViewAnimation().isActive();
}

PanoramaRenderer& LiveController::panorama() { return *renderer_; }

// The checks run from the strongest reason to jump down to the walk, so mode 1 only matters within
// walking distance. With the first three conditions met, 400 m at mode 0 walks, 400 m at mode 1
// teleports, 5000 m at mode 1 still flies, and 300001 m teleports.
int LiveController::chooseTravelMode(bool vertexTextures, bool animated, bool hasJourney,
                                     double distance, int mode) {
    if (!vertexTextures || !animated || !hasJourney)
        return ViewPointJourney::Teleport;
    if (distance > kFlyDistance)
        return ViewPointJourney::Teleport;
    if (distance > kWalkDistance)
        return ViewPointJourney::Fly;
    return mode == 1 ? ViewPointJourney::Teleport : ViewPointJourney::Walk;
}

void LiveController::loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animated, int mode) {
    if (!viewpoint || !viewpoint->isValid()) {
        spdlog::info("invalid viewpoint. cancel.");
        return;
    }
    // A direction given for this place holds until another place is asked
    // for (the same place comes again after its download).
    const LatLng place = viewpoint->latLng();
    // This runs before the flying check, so a place that merely waits for the flight's end already
    // drops the direction given for the previous one.
    if (!requestedPlace_ || std::fabs(requestedPlace_->latitude - place.latitude) > 1e-7 ||
        std::fabs(requestedPlace_->longitude - place.longitude) > 1e-7)
        directionGiven_ = false;
    requestedPlace_ = place;
    // Returning here leaves the running journey, the hidden POI ids and the camera capture alone;
    // they change only when a viewpoint is really loaded.
    if (renderState() == Flying) {
        spdlog::info("still flying");
        setPendingViewpoint(std::move(viewpoint), mode);
        return;
    }
    if (auto* pois = components_->pois)
        pois->clearHiddenIds();
    auto* camera = main_.cameraController();
    // A GPS viewpoint may keep the camera running; one from any other source stops the capture,
    // since the live picture need not show that place.
    if (viewpoint->source() != ViewPointSource::GPS && camera && camera->isCapturing())
        camera->stopCapture();
    // The linear world position (not a geodesic): the journey's end points.
    const WorldMeters end = latLngToMeters(viewpoint->latLng());
    const bool hasJourney = journey_ != nullptr;
    // Distance counts from the end of the last journey, not from where the camera is now. For the
    // first viewpoint start equals end and the distance is 0, but the missing journey makes it a
    // teleport rather than a walk.
    const WorldMeters start = hasJourney ? journey_->toPosition() : end;
    const double distance = std::hypot(end.y - start.y, end.x - start.x);
    const int travel = chooseTravelMode(DeviceInfo::instance().supportsVertexTexture, animated,
                                        hasJourney, distance, mode);
    try {
        const PointF local = localOffsetOf(*viewpoint, renderer_->camera().position(), start, end,
                                           travel != ViewPointJourney::Walk);
        auto journey = std::make_shared<ViewPointJourney>(viewpoint, start, end, local, travel);
        spdlog::debug("livecontroller: {}", journey->toString());
        // A walk passes false for the data check, and so does mode 2, which downloadLater uses to
        // go to a place whose download was just put off.
        startJourney(journey, mode != 2 && travel != ViewPointJourney::Walk);
    } catch (const IOException& error) {
        spdlog::error("Reading files failed: {}", error.what());
    }
}

// A walk leaves loaded_, shadowsComplete_ and the view corrections as they are, while a flight or
// jump resets them. A false result from the base ends the start before the shell is told or the
// hint check is armed.
bool LiveController::startJourney(std::shared_ptr<ViewPointJourney> journey, bool checkData) {
    const bool teleport = journey && journey->travelMode() == ViewPointJourney::Teleport;
    if (teleport) {
        loaded_ = {};
        shadowsComplete_ = false;
    }
    if (!ScreenController::startJourney(journey, checkData))
        return false;
    // The sun and moon stay up on a walk; a flight or jump hides them until
    // the new place is reached (the flight's end or the teleport's data).
    const auto& sunMoon = liveView().sunMoonOverlay;
    if (journey->travelMode() == ViewPointJourney::Walk) {
        if (sunMoon)
            sunMoon->show(0.25f);
    } else {
        // Framing is only pending when there are labels; without them nothing would settle, and
        // the flag would hold back labelsComplete.
        arrivalFraming_ = labels_ != nullptr;
        arrivalRefining_ = false;
        renderer_->setAzimuthCorrection(0.0f, 0.75f);
        renderer_->setAltitudeCorrection(0.0f, 0.75f);
        if (sunMoon)
            sunMoon->hide(0.4f);
        loaded_ = {};
        shadowsComplete_ = false;
        requestShadows();
    }
    main_.commandQueue().pushText("viewpoint changed", journey->target()->toQuery(false));
    armHintCheck();
    return true;
}

std::string LiveController::journeyDescription() {
    return "liveview:\n" + ScreenController::journeyDescription() + "\n" + renderer_->debugText();
}

bool LiveController::elevationComplete() const {
    for (bool loaded : loaded_)
        if (!loaded)
            return false;
    return true;
}

// A timer that is not running never defers. With the two hours given in the header, 7199 s still
// defers and 7200 s no longer does.
bool LiveController::questionDeferred(bool timerRunning, double elapsed) {
    return timerRunning && elapsed < kDownloadQuestionDeferral;
}

bool LiveController::isDownloadQuestionBlocked() {
    const bool running = downloadQuestionTimer_.isRunning();
    const double elapsed = running ? downloadQuestionTimer_.elapsedSeconds() : 0.0;
    if (!questionDeferred(running, elapsed))
        return false;
    spdlog::debug("livecontroller: ask again in {}s", kDownloadQuestionDeferral - elapsed);
    return true;
}

// The base handles the answer first; then the viewpoint of the current download job, if there is
// one, is loaded in mode 2, without the data check.
void LiveController::downloadLater() {
    ScreenController::downloadLater();
    auto controller = components_->downloads();
    if (!controller)
        return;
    if (auto viewpoint = controller->currentJobViewPoint())
        loadViewpoint(viewpoint, true, 2);
}

// Keeps the astronomy observer in step with the view. Standing or walking it uses the camera's
// terrain elevation, in the second half of a flight the destination's. In the first half the
// observer is left unchanged.
void LiveController::updatePoiRange(const PointF& position) {
    ScreenController::updatePoiRange(position);
    auto* astro = astro_;
    if (!astro || !journey_)
        return;
    const auto& camera = renderer_->camera();
    if (renderState() != Flying)
        astro->setObserver(position, camera.terrainElevation(), camera.elevationOffset());
    else if (flyingSecondHalf())
        astro->setObserver(position, journey_->destinationElevation(),
                           journey_->target()->elevationOffset());
}

void LiveController::onFlyFinished() {
    ScreenController::onFlyFinished();
    if (const auto& sunMoon = liveView().sunMoonOverlay)
        sunMoon->show(0.25f);
}

void LiveController::requestShadows() {
    auto* dem = components_->dem;
    if (!dem)
        return;
    AziAltJd sun = kDefaultSun;
    // The real sun counts only above 0.05 rad, about 2.9°. A lower or set sun would leave the
    // terrain mostly in shadow, so kDefaultSun at 0.6 rad, about 34°, stands in.
    if (astro_ && astro_->resultsReady() && astro_->sun().altitude > 0.05)
        sun = astro_->sun();
    dem->updateShadows(sun);
}

// A negative zoom means starting over. After the set is complete the flags stay up, so a further
// grid of zoom 8 to 11, as on a walk, triggers the updates below again.
void LiveController::onElevationDataLoaded(int zoom) {
    if (zoom < 0) {
        loaded_ = {};
        shadowsComplete_ = false;
    } else if (zoom >= 8 && zoom <= 11) {
        // Zoom 11 lands in slot 0 and zoom 8 in slot 3. The range test above keeps the index
        // inside the four slots; other zooms reach the base without setting a flag.
        loaded_[static_cast<std::size_t>(11 - zoom)] = true;
    }
    ScreenController::onElevationDataLoaded(zoom);
    // The coarsest grid of a teleport is in: the sky has a horizon again.
    if (zoom == 8 && journey_ && journey_->travelMode() == ViewPointJourney::Teleport)
        if (const auto& sunMoon = liveView().sunMoonOverlay)
            sunMoon->show(0.25f);
    if (zoom >= 8 && zoom <= 11 && elevationComplete() && pois_)
        observeFromCamera();
    if (zoom >= 8 && zoom <= 11 && elevationComplete() && astro_) {
        // A rise and set search that ran before the grids were in saw a flat
        // horizon and counts as done: search again behind the real terrain,
        // from the ground elevation now known.
        const auto& camera = renderer_->camera();
        astro_->setObserver(camera.position(), camera.terrainElevation(), camera.elevationOffset());
    }
    if (zoom >= 8 && zoom <= 11 && elevationComplete())
        if (auto loader = graphics_.silhouetteLoader()) {
            const auto eye = renderer_->camera().eyePosition();
            loader->restart(renderer_->camera().position(), static_cast<int>(eye.y));
        }
}

void LiveController::onPoisLoaded(int count) {
    ScreenController::onPoisLoaded(count);
    // A load that finished after the last grid arrived ran its visibility
    // passes on whatever terrain was in then: pass again over the complete one.
    if (elevationComplete() && pois_)
        observeFromCamera();
}

// A result computed for kDefaultSun sets the flag just as one for the real sun does.
void LiveController::onShadowsChanged(const AziAlt& sun) {
    ScreenController::onShadowsChanged(sun);
    shadowsComplete_ = true;
}
