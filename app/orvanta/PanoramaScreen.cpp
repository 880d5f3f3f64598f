#include "PanoramaScreen.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "DesktopDownloads.h"
#include "DesktopEffects.h"
#include "DesktopPhotos.h"
#include "devices/PhotoDecoding.h"
#include "screens/ScreenViewPoints.h"
#include "devices/CameraBridge.h"
#include "screens/NewsPagerModel.h"
#include "shell/AppLink.h"
#include "shell/DesktopColourScheme.h"
#include "shell/FileNames.h"
#include "shell/HintController.h"


namespace fs = std::filesystem;

namespace {

std::uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * size : 0;
}

/// The photo `orvanta-share` handed over last.
std::string sharedPhotoFile() {
    return (fs::path(FileNames::sharedContainerDirectory()) / "ovshareimage.data").string();
}

}  // namespace

PanoramaScreen::PanoramaScreen(SDL_Window* window, PanoramaPaths paths, UserDefaults& defaults,
                               AlertCenter& alerts, Toasts& toasts, SidePanel& sidePanel,
                               Clipboard& clipboard, std::function<void()> wake)
    : window_(window),
      paths_(std::move(paths)),
      defaults_(defaults),
      alerts_(alerts),
      toasts_(toasts),
      lastUpdateTime_(std::chrono::steady_clock::now()),
      tasks_(std::make_shared<UiTaskScheduler>(std::move(wake))) {
    strings_ = LocalizedStrings::load(paths_.locales, LocalizedStrings::desktopLanguage());
    bridge_ = std::make_unique<MainController_Bridge>();
    settings_ = std::make_unique<Settings>(defaults_);
    std::weak_ptr<UiTaskScheduler> tasks = tasks_;
    effects_ = std::make_unique<DesktopEffects>(
        *bridge_, DesktopEffects::Ui{alerts, toasts, sidePanel, clipboard, strings_, defaults_,
                                     [tasks](std::function<void()> task) {
                                         if (auto shared = tasks.lock())
                                             shared->post(std::move(task));
                                     },
                                     (fs::path(paths_.documents) / "photos").string()});
    handler_ = std::make_unique<CommandHandler>(*effects_, defaults_, *settings_);
    // The update question needs the content server; one on this computer is
    // there without any network.
    handler_->networkConnected = [this] {
        return DesktopDownloads::serverOnThisMachine(defaults_) || isConnectedToNetwork();
    };
    gestureTarget_ = std::make_unique<BridgeGestureTarget>(*bridge_);
    canvas_ = std::make_unique<GestureCanvas>(*gestureTarget_);
    handOver_.readSharedPhoto = [] {
        std::string problem;
        RgbaImage image = photos::loadUpright(sharedPhotoFile(), &problem);
        if (image.empty())
            spdlog::error("app: the shared photo cannot be read: {}", problem);
        return image;
    };
    handOver_.reportProblem = [this](const std::string& key, const std::string& fallback) {
        effects_->showErrorAlert(strings_.text(key, fallback));
    };
}

PanoramaScreen::~PanoramaScreen() {
    bridge_->releaseAll();
    initgl_ = false;
}


void PanoramaScreen::drainEngineCommands() {
    bool skip = false;
    drainCommands(true, skip);
}

std::pair<int, int> PanoramaScreen::drawableSize() const {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    if (width <= 0 || height <= 0)
        SDL_GetWindowSize(window_, &width, &height);
    return {width, height};
}

void PanoramaScreen::viewDidLoad() {
    MainController_Bridge::setup_logging(
        settings_->writeLogFile ? (fs::path(paths_.documents) / "orvanta.log").string() : "");
    int points = 0, height = 0;
    SDL_GetWindowSize(window_, &points, &height);
    const auto [pixels, pixelHeight] = drawableSize();
    nativeScreenScale_ = points > 0 ? static_cast<double>(pixels) / points : 1.0;
    canvas_->setUp(points, height, nativeScreenScale_);
    bridge_->init_path_names(paths_.applicationSupport, paths_.documents, paths_.caches);
    // No online map stands in for the installed one here: the map's tiles
    // come with the offline areas.
    bridge_->settings_offlineMap(true);
    createEngineDirectories();
    RegisterLocalizations::registerAll(
        strings_,
        [this](const std::string& key, const std::string& text) {
            bridge_->localization_register(key, text);
        },
        defaults_.path());
    bridge_->initDevice(true, true, physicalMemory());
    // A desktop and its webcam stand in landscape, whatever the window's
    // shape: the camera picture stays upright.
    bridge_->device_orientation(3);
    BridgeSettingsTarget target(*bridge_);
    settings_->applyToEngine(target);
    applyTheme(settings_->theme);
    bridge_->settings_versionInfo(ORVANTA_VERSION);
}

void PanoramaScreen::applyTheme(std::uint32_t theme) {
    if (theme > 2) {
        spdlog::warn("app: unknown theme");
        return;
    }
    const DesktopColourScheme::Style desktop = DesktopColourScheme::current();
    desktopStyle_ = static_cast<int>(desktop);
    const bool dark = DesktopColourScheme::dark(theme, desktop);
    // "Follow the system" on a desktop that tells nothing leaves the engine
    // its own (light) look and the screens theirs (dark).
    if (theme != 2 || desktop != DesktopColourScheme::Style::unspecified)
        bridge_->settings_theme(dark ? 1 : 0);
    if (onThemeApplied)
        onThemeApplied(dark);
}

void PanoramaScreen::followDesktopTheme() {
    if (settings_->theme == 2 && static_cast<int>(DesktopColourScheme::current()) != desktopStyle_)
        applyTheme(2);
}

void PanoramaScreen::createEngineDirectories() {
    // The shell's own folders first: the stores inside them (the peak search
    // database in the caches) open only in a folder that is there.
    std::vector<std::string> folders{paths_.applicationSupport, paths_.documents, paths_.caches};
    for (const std::string& path : bridge_->paths_to_init())
        folders.push_back(path);
    for (const std::string& path : folders) {
        if (path.empty())
            continue;
        std::error_code error;
        if (fs::exists(path, error))
            continue;
        fs::create_directories(path, error);
        if (error)
            spdlog::error("app: {}", error.message());
        else
            spdlog::debug("app: create {}", path);
    }
}

void PanoramaScreen::viewDidAppear() {
    // News hold the start-up back until the pager closes.
    if (NewsPagerModel::hasUnseenNews(defaults_) && presentStartup) {
        // The frames go on (they draw the pager); the start-up viewpoint
        // and a link wait.
        startupHeld_ = true;
        presentStartup([this] {
            startupHeld_ = false;
            viewDidAppear();
        });
        return;
    }
    if (!initstartup_) {
        initstartup_ = true;
        loadstartupViewpointFlag_ = true;
    }
}

void PanoramaScreen::setupLayoutAndBgfx() {
    const double scale = nativeScreenScale_;
    const double factor = scale <= 1 ? 0.5 : scale <= 2 ? 1.0 : 1.5;
    bridge_->initLayout(80 * factor, 20 * factor);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    BridgeSurface surface;
    surface.nativeWindow = window_;
    surface.context = SDL_GL_GetCurrentContext();
    bridge_->setupBgfx(surface, width, height, scale);
    initgl_ = true;
}

void PanoramaScreen::setupGraphics() {
    if (bridge_->isGraphicsContextInitialized() && bridge_->isInfrastructureInitialized())
        return;
    if (!bridge_->isGraphicsContextInitialized()) {
        bridge_->initGraphicsContext(paths_.resources + "/");
        const double scale = nativeScreenScale_;
        const std::string suffix = scale <= 1 ? "050" : scale <= 2 ? "100" : "150";
        bridge_->renderer_loadAtlasTextures("textures/", "textureatlas" + suffix + ".json",
                                            "textureatlas" + suffix + ".png",
                                            "textureatlashints" + suffix + ".json",
                                            "textureatlashints" + suffix + ".png");
        // The engine loads the installed map style itself as graphics start.
    }
    // Retried every frame until the engine reports it ready.
    bridge_->initInfrastructure();
}

void PanoramaScreen::saveSettings() { settings_->save(defaults_); }

void PanoramaScreen::applySettingsToEngine() {
    BridgeSettingsTarget target(*bridge_);
    settings_->applyToEngine(target);
}

void PanoramaScreen::drainCommands(bool inRender, bool& skip) {
    while (!bridge_->commandQueue_isempty()) {
        const std::string command = bridge_->commandQueue_dequeue();
        spdlog::debug("app: command {}", command);
        if (handler_->handle(command, inRender))
            skip = true;
    }
}

void PanoramaScreen::drawFrame() {
    drewLastFrame_ = false;
    // A task may change what the interface shows (a timer, a worker's
    // result): the picture is composed again over the last terrain pass.
    if (tasks_->runDue() && !background_)
        bridge_->renderer_redrawOverlay();
    if (background_)
        return;
    if (!initgl_)
        setupLayoutAndBgfx();
    if (!initstartup_ && !startupHeld_)
        return;
    setupGraphics();
    bool skip = false;
    drainCommands(true, skip);
    if (skip) {
        lastUpdateTime_ = std::chrono::steady_clock::now();
        return;
    }
    const auto [width, height] = drawableSize();
    Camera* camera = effects_->camera();
    if (!(camera && camera->cameraTransform())) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - lastUpdateTime_).count();
        if (const auto attitude = effects_->deviceAttitude(seconds))
            bridge_->motionController_rotationMatrix(*attitude);
    }
    canvas_->applyToEngine(width, height);
    if (camera)
        feedCameraFrame(*camera, *bridge_, effects_->sensesAttitude());
    if (loadstartupViewpointFlag_ && bridge_->isInfrastructureInitialized()) {
        loadstartupViewpointFlag_ = false;
        tasks_->after(std::chrono::milliseconds(200), [this] { loadStartupViewpoint(); });
    }
    if (handOver_.loadstartupType == UrlHandOver::Type::url && initstartup_ &&
        bridge_->isInfrastructureInitialized()) {
        handOver_.loadstartupType = UrlHandOver::Type::none;
        if (handOver_.loadstartupViewpoint) {
            bridge_->startLoadingViewpoint(toBridge(*handOver_.loadstartupViewpoint));
            if (const auto& direction = handOver_.loadstartupAziAlt)
                bridge_->renderer_setViewDirection(direction->azimut, direction->altitude);
            readyReported_ = false;
        }
    } else if (handOver_.loadstartupType == UrlHandOver::Type::image && initstartup_ &&
               bridge_->isInfrastructureInitialized()) {
        handOver_.loadstartupType = UrlHandOver::Type::none;
        if (handOver_.loadstartupImage && effects_->photos) {
            const RgbaImage image = std::move(*handOver_.loadstartupImage);
            handOver_.loadstartupImage.reset();
            if (!effects_->photos->handOver(image, sharedPhotoFile(), handOver_.loadstartupViewpoint)) {
                // Refused (its alert is up): this frame is not drawn.
                lastUpdateTime_ = std::chrono::steady_clock::now();
                return;
            }
            // The old photo's readiness must not stand for the new one.
            photoReadySince_.reset();
            readyReported_ = false;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - lastUpdateTime_).count();
    lastUpdateTime_ = now;
    bridge_->renderer_updateAndDraw(elapsed, width, height);
    if (!viewReadyOnce_ && bridge_->renderer_viewReady()) {
        viewReadyOnce_ = true;
        if (std::exchange(migrationQueued_, false))
            migrateDataWhenReady();
    }
    // The photo screen never reports its picture settled (something on it
    // keeps asking for frames): a photo whose data is complete counts as
    // ready after a quiet moment instead.
    const bool photoReady = bridge_->renderer_photoReady();
    if (!photoReady)
        photoReadySince_.reset();
    else if (!photoReadySince_)
        photoReadySince_ = std::chrono::steady_clock::now();
    const bool photoSettled =
        photoReadySince_ && std::chrono::steady_clock::now() - *photoReadySince_ > std::chrono::seconds(2);
    if (!readyReported_ && !canvas_->gestureActive() &&
        std::chrono::steady_clock::now() - lastInput_ > std::chrono::milliseconds(300) &&
        ((bridge_->renderer_viewReady() && bridge_->renderer_pictureSettled()) || photoSettled)) {
        readyReported_ = true;
        if (onReady)
            onReady();
    }
}

void PanoramaScreen::loadStartupViewpoint() {
    startupViewpointAsked_ = true;
    if (shell::ViewPoint::hasLast(defaults_)) {
        const shell::ViewPoint viewpoint =
            shell::ViewPoint::loadLast(defaults_).value_or(shell::ViewPoint::builtInDefault());
        // A link handed over at the start wins over the stored viewpoint.
        if (!handOver_.loadstartupViewpoint) {
            bridge_->startLoadingViewpoint(toBridge(viewpoint));
            readyReported_ = false;
        }
        double age = 0;
        if (const auto stamp = shell::ViewPoint::lastTimestamp(defaults_))
            age = std::chrono::duration<double>(std::chrono::system_clock::now() - *stamp).count();
        bridge_->startLocationRetrievingIfNeeded(age, viewpoint.source);
        if (bridge_->dataController_shouldMigrate() &&
            DataMigration::shouldAsk(defaults_, true, std::chrono::system_clock::now()))
            offerDataMigration(true);
    } else if (!handOver_.loadstartupViewpoint) {
        bridge_->displayStartupPopup(effects_->ownPosition().has_value());
        watchFirstStartPosition();
    }
}

void PanoramaScreen::watchFirstStartPosition() {
    // A desktop may have no GPS at all: the first start does not wait for
    // ever on a fix that never comes.
    tasks_->after(std::chrono::seconds(20), [this] {
        if (!effects_->offerPlaceOnMap())
            watchFirstStartPosition();
    });
}

void PanoramaScreen::checkDataMigration() {
    if (bridge_->dataController_shouldMigrate())
        offerDataMigration(false);
    else
        bridge_->dataController_updateTiles();
}

void PanoramaScreen::offerDataMigration(bool checkAskDate) {
    if (!bridge_->dataController_shouldMigrate())
        return;
    ShellAlert alert;
    alert.title = strings_.text("update", "Update");
    alert.message = strings_.text("download_updatetotiles");
    alert.actions.push_back({strings_.text("download_updatetotileslater", "Later"),
                             ShellAlert::Style::Normal, [this, checkAskDate](const std::string&) {
                                 DataMigration::rememberAskDate(defaults_, checkAskDate,
                                                                std::chrono::system_clock::now());
                             }});
    alert.actions.push_back({strings_.text("download_updatetotilesnow", "Now"),
                             ShellAlert::Style::Preferred,
                             [this](const std::string&) { migrateDataWhenReady(); }});
    alerts_.present(std::move(alert));
}

void PanoramaScreen::migrateDataWhenReady() {
    // The engine starts the update around the shown viewpoint: before the
    // panorama was first ready it would have none, and drop the request.
    if (viewReadyOnce_) {
        spdlog::info("app: data update started");
        bridge_->dataController_migrateData();
        return;
    }
    migrationQueued_ = true;
    spdlog::info("app: data update waits for the panorama");
    toasts_.show(strings_.text("download_updatetotileswaiting",
                               "The update starts as soon as the panorama is ready."),
                 Toasts::Clock::now(), std::chrono::seconds(4));
}

bool PanoramaScreen::openUrl(const std::string& text) { return handOver_.openUrl(text); }

void PanoramaScreen::turnAttitude(double azimuth, double altitude) {
    effects_->turnAttitude(azimuth, altitude);
}

bool PanoramaScreen::awaitsData() {
    // Not over a dialog of the engine (a failed download's): it comes after.
    return startupViewpointAsked_ && !background_ && bridge_->renderer_awaitsData() &&
           bridge_->renderer_visibleButtons().empty();
}

void PanoramaScreen::inputArrived() {
    lastInput_ = std::chrono::steady_clock::now();
    // A dropped photo replaces the shown one a frame or so later: the quiet
    // moment that makes a photo ready starts after the input.
    photoReadySince_.reset();
    readyReported_ = false;
}

void PanoramaScreen::viewWillTransitionToSize() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    canvas_->resize(width, height);
    // The picture at the new size is reported once it has settled.
    readyReported_ = false;
}

void PanoramaScreen::enterBackground() {
    if (background_)
        return;
    background_ = true;
    defaults_.synchronize();
    bridge_->pause();
    bool skip = false;
    drainCommands(false, skip);
    bridge_->releaseAll();
    initgl_ = false;
}

void PanoramaScreen::enterForeground() {
    if (!background_)
        return;
    background_ = false;
    bridge_->resume();
    lastUpdateTime_ = std::chrono::steady_clock::now();
    bridge_->renderer_invalidate();
}
