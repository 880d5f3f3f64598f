/*
 * Builds the engine's components, switches between the live and the photo screen and runs the
 * graphics and pause lifecycle. The entries that load a viewpoint, the camera or a photo first ask
 * initInfrastructure(), then show a screen. A switch happens at once or goes through a capture,
 * whose payload brings the request back to onCaptured(). activeController_ says which screen is
 * current, so the old screen is deactivated before it is reassigned. setup() and release() bracket
 * the graphics lifetime through graphicsInitialized_, and captureResume_ carries a running capture
 * from pause() to resume().
 */
#include "core/Main.h"

#include <spdlog/spdlog.h>

#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "core/SilhouetteModel.h"
#include "core/ViewPoint.h"
#include "gfx/gfx.h"

namespace {

/// Above this much device memory a screen switch fades through a capture.
constexpr std::uint64_t kFadeMemoryLimit = 1098907648ull;

}  // namespace

// A null factory is replaced by a default one, so factory_ is not checked later. The components
// receive *this while only the Main part exists: a component constructor that called a pure
// virtual such as cameraController() would not reach MainApp, so it must not do that. The screen
// controllers are made later, on demand.
Main::Main(std::shared_ptr<ComponentFactory> factory)
    : factory_(factory ? std::move(factory) : std::make_shared<ComponentFactory>()) {
    themeColours_ = factory_->createThemeColours();
    terrainGrids_ = factory_->createTerrainGrids();
    graphicsContext_ = factory_->createGraphicsContext(*this);
    locationController_ = factory_->createLocationController(*this);
    motionController_ = factory_->createMotionController(*this);
    cloudManager_ = factory_->createCloudManager(*this);
    astroManager_ = factory_->createAstroManager(*this);
    demoController_ = factory_->createDemoController(*this);
    popupController_ = factory_->createPopupController(*this);
    hintController_ = factory_->createHintController(*this);
}

Main::~Main() {
    // Workers first, while everything they may post to still exists; the
    // silhouette loader's worker reads the model, so the model goes after it.
    silhouetteLoader_.reset();
    silhouetteModel_.reset();
}

// ---- captures and screen switches --------------------------------------------------------

void Main::onCaptured(std::shared_ptr<CaptureData> data) {
    if (!data)
        return;
    // A failed capture still switches (the requester must not hang), but
    // without a fade from a picture that does not exist.
    const bool fade = data->complete;
    if (fade && graphicsContext_)
        graphicsContext_->setCaptureTexture(data);
    // The name given to startCapture() also tells the payload's type. The static casts do not
    // check it, so each name must stay paired with the request type its show function sends. Data
    // with another name causes no switch.
    if (data->name == "liveview") {
        switchToLiveView(fade, std::static_pointer_cast<ViewPoint>(data->payload));
    } else if (data->name == "snapshotview") {
        switchToSnapshotView(fade,
                             std::static_pointer_cast<BaseController::SnapshotData>(data->payload));
    }
}

// The pointers are compared by identity. The null test keeps the state with nothing active from
// matching a live controller that has not been created yet, as both are null at first.
bool Main::isLiveActive() const {
    return activeController_ && activeController_ == liveController_;
}

bool Main::isSnapshotActive() const {
    return activeController_ && activeController_ == snapshotController_;
}

void Main::showLiveView(bool fade, std::shared_ptr<ViewPoint> request) {
    if (!liveController_) {
        liveController_ = factory_->createLiveController(*this);
        if (!liveController_) {
            spdlog::error("main: no live controller");
            return;
        }
        liveController_->start();
        if (auto* camera = cameraController())
            camera->setLiveController(liveController_);
    }
    // With a fade the switch is deferred: the request travels as the capture's payload and
    // onCaptured() completes it. Devices at or below the limit switch at once without a fade, even
    // when one was asked for.
    if (fade && DeviceInfo::instance().totalMemory > kFadeMemoryLimit) {
        startCapture(this, "liveview", screenDisplay(), std::move(request));
        return;
    }
    switchToLiveView(false, std::move(request));
}

void Main::switchToLiveView(bool fade, std::shared_ptr<ViewPoint> request) {
    if (!liveController_)
        return;
    // Read before activeController_ changes below; afterwards it would be true for every switch,
    // and loadViewpoint() could not be told whether the live screen was already showing.
    const bool wasActive = isLiveActive();
    // The photo screen must be deactivated while it is still the active one, because
    // isSnapshotActive() compares against activeController_.
    if (isSnapshotActive())
        snapshotController_->deactivate();
    if (auto* renderer = liveController_->renderer())
        renderer->resetFrame();
    liveController_->startFadeIn(fade ? 2 : 0, true);
    activeController_ = liveController_;
    liveController_->setViewState(3);
    if (request)
        liveController_->loadViewpoint(std::move(request), wasActive, 0);
}

void Main::showSnapshotView(bool fade, std::shared_ptr<BaseController::SnapshotData> request) {
    if (!snapshotController_) {
        snapshotController_ = factory_->createSnapshotController(*this);
        if (!snapshotController_) {
            spdlog::error("main: no snapshot controller");
            return;
        }
        snapshotController_->start();
    }
    if (fade && DeviceInfo::instance().totalMemory > kFadeMemoryLimit) {
        startCapture(this, "snapshotview", screenDisplay(), std::move(request));
        return;
    }
    switchToSnapshotView(false, std::move(request));
}

void Main::switchToSnapshotView(bool fade, std::shared_ptr<BaseController::SnapshotData> request) {
    if (!snapshotController_)
        return;
    if (auto* camera = cameraController(); camera && camera->isCapturing())
        camera->stopCapture();
    if (isLiveActive())
        liveController_->deactivate();
    if (auto* renderer = snapshotController_->renderer())
        renderer->resetFrame();
    snapshotController_->startFadeIn(fade ? 1 : 0, false);
    activeController_ = snapshotController_;
    snapshotController_->setViewState(3);
    if (request) {
        // The path is read here because the next call moves the request away; in the reverse order
        // request would be null.
        commandQueue_.pushText("snapshot textureload", request->imagePath);
        snapshotController_->loadSnapshot(std::move(request));
    }
}

// ---- loading entries ---------------------------------------------------------------------

void Main::loadViewpoint(std::shared_ptr<ViewPoint> viewpoint) {
    if (!initInfrastructure())
        return;
    // With fade false the switch completes inside this call, so once a live controller exists it
    // is already the active one when the viewpoint is handed over.
    showLiveView(false, {});
    if (activeController_)
        activeController_->loadViewpoint(std::move(viewpoint), true, 0);
}

bool Main::startLoadingCamera() {
    if (!initInfrastructure())
        return false;
    showLiveView(false, {});
    auto* camera = cameraController();
    return camera ? camera->startCamera() : false;
}

void Main::startLocationRetrieving() {
    if (!isLiveActive() || !locationController_ || locationController_->isActive())
        return;
    locationController_->start();
    if (popupController_)
        popupController_->showMessage(localizedString("retrieving_location_data"), 2.0f);
}

void Main::startLocationRetrievingIfNeeded(int source, double ageSeconds) {
    const char* name = ViewPointSource::_to_string(source);
    spdlog::info("main: last viewpoint ({}) was loaded {}s ({}h) ago", name ? name : "",
                 static_cast<long long>(ageSeconds), static_cast<long long>(ageSeconds / 3600.0));
    // While a capture interrupted by a pause waits to be resumed, the position counts as stale
    // after two minutes, otherwise after fifteen. At an age of 600 seconds with source 1, the
    // first case arms the delayed action and the second does nothing.
    const double limit = captureResume_ ? 120.0 : 900.0;
    if (source == 1 && ageSeconds > limit && isLiveActive() && locationController_ &&
        !locationController_->isActive()) {
        // The location controller is not started here; the delayed action's observer does that
        // through startLocationRetrievingNow().
        delayedAction_.arm(1.5, true);
    }
}

void Main::reloadCurrentViewpoint(bool fade) {
    if (!initInfrastructure())
        return;
    showLiveView(fade, liveController_ ? liveController_->journeyTarget() : nullptr);
}

void Main::startLoadingSnapshot(const std::string& imagePath, const std::string& jsonPath,
                                int origin, float transitionSeconds) {
    if (!initInfrastructure())
        return;
    auto request = std::make_shared<BaseController::SnapshotData>();
    request->imagePath = imagePath;
    request->sidecarPath = jsonPath;
    request->origin = origin;
    request->transitionSeconds = transitionSeconds;
    // Origins 1 and 2 ask for a fade, other values switch at once. showSnapshotView() may still
    // drop the fade on a device with little memory.
    showSnapshotView(origin == 1 || origin == 2, std::move(request));
}

bool Main::createImportedImageMetadata(const std::string& imagePath, const std::string& jsonPath,
                                       std::shared_ptr<ViewPoint> viewpoint,
                                       float defaultFieldOfView, float azimuth, float altitude) {
    return factory_->createImportedImageMetadata(imagePath, jsonPath, std::move(viewpoint),
                                                 defaultFieldOfView, azimuth, altitude);
}

void Main::setSnapshotViewpoint(std::shared_ptr<ViewPoint> viewpoint) {
    if (!isSnapshotActive())
        return;
    // The photo slot holds any BaseController; only a photo screen takes a viewpoint.
    if (auto* photo = dynamic_cast<PhotoScreen*>(snapshotController_.get()))
        photo->setViewpoint(std::move(viewpoint));
}

// ---- set-up and lifecycle ------------------------------------------------------------------

void Main::setupBgfx(void*, std::int32_t, std::int32_t, float) {}

bool Main::initInfrastructure() {
    return true;
}

void Main::initGraphicsContext(const std::string& resourcePath) {
    if (graphicsContext_)
        graphicsContext_->init(resourcePath);
}

void Main::setup(std::int32_t width, std::int32_t height, float density) {
    // Repeated calls return here until release() clears the flag, and a call before the graphics
    // library is up changes nothing. After a release the set-up runs again.
    if (graphicsInitialized_ || !gfx::isInitialized())
        return;
    applyThemeBlend(EngineSettings::theme.get() == Theme::Dark ? 1.0f : 0.0f);
    setScreenDensity(density);
    spdlog::debug("main setup, screendensity:{}", density);
    // When a live controller is kept from before a release, whichever screen was active stays,
    // photo or live.
    if (!liveController_)
        showLiveView(false, {});
    graphicsInitialized_ = true;

    // Before the first frame has been drawn, two empty frames show the theme's clear colour.
    // touch() is needed because bgfx clears a view only when something is submitted to it.
    if (lastFrame_ == 0) {
        checkScreenSize(width, height);
        applyClearColour(themeClearColour());
        for (int i = 0; i < 2; ++i) {
            gfx::touch(screenview::kComposite);
            gfx::frame();
        }
    }

    if (auto formats = factory_->createGraphicsFormats()) {
        depthTextureSupported_ = formats->recordDepthFormat();
        spdlog::debug("{}", formats->formatsReport());
    }
    spdlog::debug("{}", deviceReport(gfx::getCaps()->limits.maxTextureSize));
    spdlog::debug("{}", settingsStatusText());
    const auto capture = currentCapture();
    spdlog::debug("{}", captureState() == CaptureState::Capturing && capture
                            ? capture->display().toString()
                            : screenDisplay().toString());
    commandQueue_.push("initialized");
}

void Main::invalidate() {
    requestActiveRedraw();
}

void Main::release(bool shutdownToo) {
    if (!graphicsInitialized_)
        return;
    graphicsInitialized_ = false;
    // Pending frames are flushed before textures, screen and context are released, so that what
    // they refer to still exists while they are submitted.
    flushFrames();
    if (auto* textures = mapTextureManager())
        textures->dropAllTextures();
    if (activeController_)
        activeController_->release();
    if (graphicsContext_)
        graphicsContext_->release();
    resetScreen();
    spdlog::info("main: release");
    if (shutdownToo)
        shutdown();
}

void Main::shutdown() {
    spdlog::info("main: shutdown");
    gfx::shutdown();
}

void Main::pause() {
    spdlog::info("main: pause");
    auto* camera = cameraController();
    // Noted before releaseCamera(), so it records whether a live capture was running at the moment
    // of the pause. resume() uses it to start the capture again.
    captureResume_ = camera && camera->isCapturing() && isLiveActive();
    if (camera)
        camera->releaseCamera();
    if (locationController_)
        locationController_->stop();
    if (motionController_)
        motionController_->pauseSensors();
    if (hintController_)
        hintController_->hideHint();
    if (activeController_)
        activeController_->pause();
    commandQueue_.push("app pause");
}

void Main::resume() {
    spdlog::info("main: resume");
    commandQueue_.push("app resume");
    invalidateDisplay();
    if (astroManager_)
        astroManager_->forceNowRefresh();
    if (activeController_)
        activeController_->resume();
    // The flag is cleared last, so a call to startLocationRetrievingIfNeeded() made while the
    // controller or the camera resumes still sees it and applies the shorter age limit.
    if (captureResume_) {
        spdlog::info("main: resume capture");
        if (auto* camera = cameraController())
            camera->resumeCapture();
        captureResume_ = false;
    }
}

void Main::flushFrames() {
    if (!graphicsContext_ || !graphicsContext_->isInitialized() || !gfx::isInitialized())
        return;
    gfx::frame();
    gfx::frame();
}

std::string Main::statusText() const {
    // The photo controller also stands in when neither screen is active; if it does not exist
    // either, the text is empty.
    const auto& controller = isLiveActive() ? liveController_ : snapshotController_;
    return controller ? controller->journeyDescription() : std::string();
}

std::vector<std::string> Main::requiredDirectories() const {
    std::vector<std::string> directories;
    const std::string tiles = factory_->localTilesDirectory();
    if (!tiles.empty())
        directories.push_back(tiles);
    const std::string userdata = AppPaths::documentPath("/userdata");
    if (!userdata.empty())
        directories.push_back(userdata);
    return directories;
}

void Main::loadConfigFiles() {
    DebugSettings::load(AppPaths::documentPath("/userdata/debugconfig.json"));
    const std::string text =
        factory_->loadMetadataConfig(AppPaths::documentPath("/userdata/metadataconfig.json"));
    spdlog::debug("{}", text);
}

void Main::initSilhouetteLoader() {
    spdlog::info("init silhouette loader");
    silhouetteModel_ = factory_->createSilhouetteModel();
    silhouetteLoader_ = factory_->createSilhouetteLoader(*this, silhouetteModel_);
    if (!silhouetteLoader_)
        return;
    if (graphicsContext_)
        factory_->attachSilhouetteLoader(*graphicsContext_, silhouetteLoader_);
    // The loader may report from its worker thread, so the listener merely queues the slot for the
    // engine thread. It captures this, so the loader must not report after Main is gone.
    silhouetteLoader_->finishedListeners() += [this](int slot) { postSilhouettesComputed(slot); };
}
