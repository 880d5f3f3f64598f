// The bridge object itself and the engine's life cycle: creation, graphics
// set-up on the platform surface, the graphics context with its resource
// reader, atlases, map style, infrastructure, frames, pause, resume and
// release.

#include "app/Common/bridge/MainController_Bridge.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/Common/bridge/BridgeAccess.h"
#include "app/Common/bridge/BridgeOfflineHost.h"
#include "app/Common/factory/AppComponentFactory.h"
#include "controllers/AppComponents.h"
#include "controllers/PhotoBrowser.h"
#include "core/DeviceInfo.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "data/OfflineDataController.h"
#include "gfx/PresentHook.h"
#include "gfx/gfx.h"
#include "map/loader/MapTileLoader.h"
#include "render/GraphicsContext.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/views/BaseView.h"

namespace {

/// Refuses a set that lacks a component the bridge drives, naming each.
void requireComplete(const AppComponents& set) {
    // Pairs each pointer with the name used in the error text. A component that the bridge starts
    // to dereference unchecked belongs in this list too.
    const std::pair<const void*, const char*> members[] = {
        {set.graphics, "graphics context"},   {set.astro, "astronomy manager"},
        {set.cloud, "cloud manager"},         {set.pois, "POI manager"},
        {set.mapTextures, "map textures"},    {set.mapTiles, "map tile loader"},
        {set.camera, "camera controller"},
        {set.location, "location controller"}, {set.motion, "motion controller"},
        {set.firstStartup, "first-start controller"}, {set.demo, "demo controller"}};
    // All missing names are collected before throwing, so one error reports the whole set, for
    // example "POI manager, map tile loader".
    std::string missing;
    for (const auto& [member, name] : members)
        if (!member)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty())
        throw std::invalid_argument("bridge: the application's factory made no " + missing);
}

}  // namespace

MainController_Bridge::MainController_Bridge()
    : MainController_Bridge(std::make_shared<AppComponentFactory>()) {}

// A null factory is accepted and stands for the default one. The members are assigned only after
// every step that can refuse, so a failed check leaves through the exception with the local
// objects freed.
MainController_Bridge::MainController_Bridge(std::shared_ptr<AppComponentFactory> factory)
    : photoBrowser_(std::make_unique<PhotoBrowser>()) {
    if (!factory)
        factory = std::make_shared<AppComponentFactory>();
    // The component set must be fetched first, because the factory pointer is moved into the
    // engine root next and is empty afterwards.
    auto components = factory->components();
    // An exception of the engine's constructor leaves no half-built bridge.
    auto main = std::make_shared<MainApp>(std::move(factory));
    // Later methods use the set's graphics context, tile loader and first-start controller without
    // testing them; this check is what permits that.
    requireComplete(*components);
    components_ = std::move(components);
    set_mainCtrl(std::move(main));
}

MainController_Bridge::~MainController_Bridge() {
    // The offline controller, its host (whose worker posts to the engine
    // root) and the file reader refer to the engine root: they go first.
    offlineController_.reset();
    // The host goes after the controller and while main_ is still held, since members are
    // destroyed only once this body has finished.
    offlineHost_.reset();
    fileReader_.reset();
}

// Hands out a copy of the shared pointer taken under the lock. The caller thereby keeps the engine
// root alive for its whole call, even if another thread replaces main_.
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
    // The layout values belong to the view class and not to this bridge, so the call does not
    // touch the engine root.
    BaseView::setLayoutValues(static_cast<float>(buttonSize), static_cast<float>(buttonPadding));
}

void MainController_Bridge::renderer_viewcontroller_safeAreaInset(double top, double bottom,
                                                                  double left, double right) {
    setSafeAreaInsets(static_cast<float>(top), static_cast<float>(bottom),
                      static_cast<float>(left), static_cast<float>(right));
}

void MainController_Bridge::initDevice(bool snapshotCapability, bool supportVertexTextures,
                                       std::uint64_t totalMemory) {
    // The device record is a single shared instance, so these values hold for the whole process
    // and not for one bridge.
    DeviceInfo& device = DeviceInfo::instance();
    device.supportsSnapshot = snapshotCapability;
    if (device.supportsVertexTexture != supportVertexTextures)
        device.supportsVertexTexture = supportVertexTextures;
    device.totalMemory = totalMemory;
    // Set last, when the fields above have been filled in.
    device.deviceInitialized = true;
}

void MainController_Bridge::setupBgfx(const BridgeSurface& surface, double width, double height,
                                      double density) {
    const auto main = _mainCtrl();
    // A repeated call does nothing while graphics are up, so a different surface, size or density
    // passed then has no effect.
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
    // The reader is already in place here, so an atlas, style or hatching call made after this one
    // finds it. The path goes to both the reader and the engine.
    main->initGraphicsContext(resourcePath);
    // There may be no active screen yet. If there is one, it is asked to draw again with the new
    // context.
    if (auto active = main->activeController())
        active->requestRedraw();
}

bool MainController_Bridge::isGraphicsContextInitialized() {
    auto* graphics = _mainCtrl()->graphicsContext();
    // The context can exist before it is initialised, so both conditions count.
    return graphics && graphics->isInitialized();
}

void MainController_Bridge::renderer_loadAtlasTextures(const std::string& atlasName,
                                                       const std::string& textureJson,
                                                       const std::string& texturePng,
                                                       const std::string& textureHintsJson,
                                                       const std::string& textureHintsPng) {
    // The reader doubles as the sign that initGraphicsContext has run. A call that comes too early
    // is logged and dropped, not queued, so the shell has to repeat it afterwards.
    if (!fileReader_) {
        spdlog::error("bridge: atlas {} before the graphics context", atlasName);
        return;
    }
    components_->graphics->loadAtlasTextures(*fileReader_, atlasName, textureJson, texturePng,
                                textureHintsJson, textureHintsPng);
}

// Copies the sprite image and its frames for the shell. If the texture or its image is absent, the
// result is a default atlas without frames, which the caller should expect before the textures are
// loaded.
BridgeSpriteAtlas MainController_Bridge::renderer_spriteAtlas() {
    BridgeSpriteAtlas atlas;
    GraphicsContext* graphics = components_->graphics;
    const auto sprites = graphics ? graphics->spritesTexture() : nullptr;
    const ImageContainer* image = sprites ? sprites->image() : nullptr;
    // Only a single-channel, 8-bit image is handed on, because the pixel data is copied as it
    // stands, without conversion.
    if (!image || image->format != gfx::TextureFormat::R8)
        return atlas;
    atlas.width = image->width;
    atlas.height = image->height;
    atlas.field = image->data;
    // Sprites are stored by centre and size, frames by top left corner and size. A centreX of 20.5
    // with width 9 gives a left edge of 16.
    for (const auto& [name, sprite] : sprites->sprites())
        atlas.frames[name] = {static_cast<int>(std::lround(sprite.centreX - sprite.width / 2)),
                              static_cast<int>(std::lround(sprite.centreY - sprite.height / 2)),
                              static_cast<int>(std::lround(sprite.width)),
                              static_cast<int>(std::lround(sprite.height))};
    return atlas;
}

void MainController_Bridge::renderer_mapStyle(const std::string& stylePath) {
    if (!fileReader_) {
        spdlog::error("bridge: map style {} before the graphics context", stylePath);
        return;
    }
    // The two strings are joined as they are, with no separator added, so one has to come from the
    // base path or the style path. The loader receives this full path, while the atlas and
    // hatching calls pass the reader itself.
    components_->mapTiles->loadStyle(fileReader_->basePath() + stylePath);
}

void MainController_Bridge::renderer_loadTAMTextures(const std::string& name,
                                                     const std::string& tam0Png,
                                                     const std::string& tam1Png) {
    // Follows the same rule as the atlases: after initGraphicsContext and before releaseAll,
    // otherwise the request is logged and lost.
    if (!fileReader_) {
        spdlog::error("bridge: hatching {} before the graphics context", name);
        return;
    }
    components_->graphics->loadTAMTextures(*fileReader_, name, tam0Png, tam1Png);
}

bool MainController_Bridge::initInfrastructure() { return _mainCtrl()->initInfrastructure(); }

bool MainController_Bridge::isInfrastructureInitialized() {
    return _mainCtrl()->isInfrastructureInitialized();
}

void MainController_Bridge::renderer_updateAndDraw(double seconds, int width, int height) {
    // The engine takes the size first and the time last, the reverse of the bridge's order.
    _mainCtrl()->updateAndDraw(width, height, seconds);
}

void MainController_Bridge::renderer_invalidate() { _mainCtrl()->invalidate(); }

void MainController_Bridge::pause() { _mainCtrl()->pause(); }

void MainController_Bridge::resume() { _mainCtrl()->resume(); }

void MainController_Bridge::releaseAll() {
    // The engine lets go of its resources before the file reader is freed. From then on atlas,
    // style and hatching calls are refused until initGraphicsContext makes a new reader.
    _mainCtrl()->release(true);
    fileReader_.reset();
}

int MainController_Bridge::device_maxtexturesize() {
    // The limits are asked for only once graphics are running. A result of 0 therefore means "not
    // known yet", and callers must not use it as a size.
    if (!gfx::isInitialized())
        return 0;
    const gfx::Caps* caps = gfx::getCaps();
    return caps ? static_cast<int>(caps->limits.maxTextureSize) : 0;
}

void MainController_Bridge::renderer_setPresentHook(std::function<void()> hook) {
    // The hook is moved on to the graphics layer, and the bridge keeps no copy of it.
    gfx::setPresentHook(std::move(hook));
}
