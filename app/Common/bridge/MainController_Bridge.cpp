// The bridge object itself and the engine's life cycle: creation, graphics
// set-up on the platform surface, the graphics context with its resource
// reader, atlases, map style, infrastructure, frames, pause, resume and
// release.

#include "app/Common/bridge/MainController_Bridge.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/BridgeOfflineHost.h"
#include "app/Common/factory/AppComponentFactory.h"
#include "controllers/PhotoBrowser.h"
#include "core/DeviceInfo.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "data/OfflineDataController.h"
#include "gfx/PresentHook.h"
#include "gfx/gfx.h"
#include "map/loader/MapTileLoader.h"
#include "render/GraphicsContext.h"
#include "render/MapTexture.h"
#include "ui/texture/BgFileReader.h"
#include "ui/views/BaseView.h"

MainController_Bridge::MainController_Bridge()
    : MainController_Bridge(std::make_shared<AppComponentFactory>()) {}

MainController_Bridge::MainController_Bridge(std::shared_ptr<ComponentFactory> factory)
    : photoBrowser_(std::make_unique<PhotoBrowser>()) {
    // An exception of the engine's constructor leaves no half-built bridge.
    set_mainCtrl(std::make_shared<MainApp>(std::move(factory)));
}

MainController_Bridge::~MainController_Bridge() {
    // The offline controller and the file reader refer to the engine root:
    // they go first.
    offlineController_.reset();
    fileReader_.reset();
}

std::shared_ptr<MainApp> MainController_Bridge::_mainCtrl() const {
    std::lock_guard lock(mainMutex_);
    return main_;
}

void MainController_Bridge::set_mainCtrl(std::shared_ptr<MainApp> main) {
    std::lock_guard lock(mainMutex_);
    main_ = std::move(main);
}

// ---- life cycle ------------------------------------------------------------------------

void MainController_Bridge::initLayout(double buttonSize, double buttonPadding) {
    BaseView::setLayoutValues(static_cast<float>(buttonSize), static_cast<float>(buttonPadding));
}

void MainController_Bridge::renderer_viewcontroller_safeAreaInset(double top, double bottom,
                                                                  double left, double right) {
    setSafeAreaInsets(static_cast<float>(top), static_cast<float>(bottom),
                      static_cast<float>(left), static_cast<float>(right));
}

void MainController_Bridge::initDevice(bool snapshotCapability, bool supportVertexTextures,
                                       std::uint64_t totalMemory) {
    DeviceInfo& device = DeviceInfo::instance();
    device.supportsSnapshot = snapshotCapability;
    if (device.supportsVertexTexture != supportVertexTextures)
        device.supportsVertexTexture = supportVertexTextures;
    device.totalMemory = totalMemory;
    device.deviceInitialized = true;
}

void MainController_Bridge::setupBgfx(const BridgeSurface& surface, double width, double height,
                                      double density) {
    const auto main = _mainCtrl();
    if (main->isGraphicsInitialized())
        return;
    gfx::PlatformData platform;
    platform.nwh = surface.nativeWindow;
    platform.ndt = surface.nativeDisplay;
    platform.context = surface.context;
    // Points times density, rounded: 1280 / 1.5 points at density 1.5 are
    // 1280 pixels, not 1279.
    main->setupBgfx(&platform, static_cast<std::int32_t>(std::lround(width * density)),
                    static_cast<std::int32_t>(std::lround(height * density)),
                    static_cast<float>(density));
}

bool MainController_Bridge::isBgfxInitialized() { return _mainCtrl()->isGraphicsInitialized(); }

void MainController_Bridge::initGraphicsContext(const std::string& resourcePath) {
    const auto main = _mainCtrl();
    // A repeated set-up replaces the reader; the old one is freed, not lost.
    fileReader_ = std::make_unique<BgFileReader>(resourcePath);
    main->initGraphicsContext(resourcePath);
    if (auto active = main->activeController())
        active->requestRedraw();
}

bool MainController_Bridge::isGraphicsContextInitialized() {
    auto* graphics = _mainCtrl()->graphicsContext();
    return graphics && graphics->isInitialized();
}

void MainController_Bridge::renderer_loadAtlasTextures(const std::string& atlasName,
                                                       const std::string& textureJson,
                                                       const std::string& texturePng,
                                                       const std::string& textureHintsJson,
                                                       const std::string& textureHintsPng) {
    const auto main = _mainCtrl();
    auto* graphics = dynamic_cast<GraphicsContext*>(main->graphicsContext());
    if (!graphics || !fileReader_) {
        spdlog::error("bridge: atlas {} before the graphics context", atlasName);
        return;
    }
    graphics->loadAtlasTextures(*fileReader_, atlasName, textureJson, texturePng,
                                textureHintsJson, textureHintsPng);
}

void MainController_Bridge::renderer_mapStyle(const std::string& stylePath) {
    const auto main = _mainCtrl();
    auto* textures = dynamic_cast<MapTextureManager*>(main->mapTextureManager());
    auto* loader = textures ? dynamic_cast<map::MapTileLoaderOfflineApp*>(textures->loader().get())
                            : nullptr;
    if (!loader || !fileReader_) {
        spdlog::error("bridge: map style {} before the graphics context", stylePath);
        return;
    }
    loader->loadStyle(fileReader_->basePath() + stylePath);
}

void MainController_Bridge::renderer_loadTAMTextures(const std::string& name,
                                                     const std::string& tam0Png,
                                                     const std::string& tam1Png) {
    const auto main = _mainCtrl();
    auto* graphics = dynamic_cast<GraphicsContext*>(main->graphicsContext());
    if (!graphics || !fileReader_) {
        spdlog::error("bridge: hatching {} before the graphics context", name);
        return;
    }
    graphics->loadTAMTextures(*fileReader_, name, tam0Png, tam1Png);
}

bool MainController_Bridge::initInfrastructure() { return _mainCtrl()->initInfrastructure(); }

bool MainController_Bridge::isInfrastructureInitialized() {
    return _mainCtrl()->isInfrastructureInitialized();
}

void MainController_Bridge::renderer_updateAndDraw(double seconds, int width, int height) {
    _mainCtrl()->updateAndDraw(width, height, seconds);
}

void MainController_Bridge::renderer_invalidate() { _mainCtrl()->invalidate(); }

void MainController_Bridge::pause() { _mainCtrl()->pause(); }

void MainController_Bridge::resume() { _mainCtrl()->resume(); }

void MainController_Bridge::releaseAll() {
    _mainCtrl()->release(true);
    fileReader_.reset();
}

int MainController_Bridge::device_maxtexturesize() {
    if (!gfx::isInitialized())
        return 0;
    const gfx::Caps* caps = gfx::getCaps();
    return caps ? static_cast<int>(caps->limits.maxTextureSize) : 0;
}

void MainController_Bridge::renderer_setPresentHook(std::function<void()> hook) {
    gfx::setPresentHook(std::move(hook));
}
