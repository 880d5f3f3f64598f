/*
 * Builds the graphics, map and screen components and hands each to the caller as a shared pointer.
 * Many are also noted in `components_` as raw pointers, and controllers receive that same record,
 * so they can reach one another without owning one another. The order of calls matters: the live
 * and snapshot controllers are refused until the application root and the graphics context have
 * been recorded. The silhouette loader made by the terrain base class is joined to the graphics
 * context last, once both exist.
 */
#include "app/Common/factory/AppComponentFactory.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

#include "astro/AstroManager.h"
#include "astro/TimeZoneProviderApp.h"
#include "controllers/CameraControllerApp.h"
#include "controllers/FirstStartupController.h"
#include "controllers/LiveController.h"
#include "core/AppPaths.h"
#include "controllers/LocationController.h"
#include "controllers/MotionController.h"
#include "controllers/ScreenOverlayControllers.h"
#include "ui/dialogs/HintController.h"
#include "controllers/SnapshotController.h"
#include "controllers/WidgetScreenDialogs.h"
#include "core/MainApp.h"
#include "demo/DemoController.h"
#include "demo/MainDemoEngine.h"
#include "map/loader/MapTileLoader.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/MapTexture.h"
#include "render/SilhouetteLoader.h"
#include "ui/data/ThemePalette.h"
#include "ui/text/GlyphSet.h"

namespace {

/// The map style, relative to the resources or the application directory.
constexpr const char* kMapStyleFile = "mapstyle/positron.json";

}  // namespace

AppComponentFactory::AppComponentFactory() = default;

std::shared_ptr<ThemeColoursInterface> AppComponentFactory::createThemeColours() {
    return std::make_shared<ThemeColours>();
}

// Until this has run, `madeFor` is false, so `createLiveController` and `createSnapshotController`
// return null, and `attachSilhouetteLoader` does nothing.
std::shared_ptr<GraphicsContextInterface> AppComponentFactory::createGraphicsContext(Main& main) {
    // The screen's terrain target and the captures are the renderer's frame
    // buffers (a G-buffer where the device allows).
    installFrameBufferFactory();
    auto graphics = std::make_shared<GraphicsContext>(main.terrainGrids(), main.commandQueue());
    // A raw pointer that does not keep the context alive; the returned shared pointer does that.
    components_->graphics = graphics.get();
    return graphics;
}

TimeZoneComponent AppComponentFactory::createTimeZoneProvider() {
    auto provider = std::make_shared<TimeZoneProviderApp>();
    TimeZoneComponent component;
    component.provider = provider;
    // The lambda holds its own shared pointer, so `load` still has a provider to work on if the
    // caller drops `component.provider`.
    component.load = [provider](const std::string& path) { provider->load(path); };
    return component;
}

// Tries the resources first: with `/res` it looks for `/res/mapstyle/positron.json`. An empty
// `resourcePath` skips that step, as it would otherwise be looked up relative to the working
// directory.
std::string AppComponentFactory::mapStylePath(const std::string& resourcePath) {
    std::error_code error;
    if (!resourcePath.empty()) {
        const std::string installed =
            (std::filesystem::path(resourcePath) / kMapStyleFile).string();
        // With the error code, a path that cannot be examined counts as not found instead of
        // throwing.
        if (std::filesystem::is_regular_file(installed, error))
            return installed;
    }
    const std::string copy = AppPaths::applicationPath(std::string("/") + kMapStyleFile);
    return !copy.empty() && std::filesystem::is_regular_file(copy, error) ? copy : std::string();
}

// The loader passed in is ignored, since this factory makes its own. That loader goes to the
// texture manager, and `components_` only notes both.
std::shared_ptr<MapTextureManagerInterface> AppComponentFactory::createMapTextureManager(
    MainApp& app, std::shared_ptr<MapTileLoaderInterface>) {
    // The vector map loader draws the tiles of the local Ovt store with the
    // installed style, loaded when graphics start.
    auto loader = std::make_shared<map::MapTileLoaderOfflineApp>();
    // A callback rather than a path, so the resource path is read when the style is wanted, not
    // now. It holds `app` by reference, so the application must outlive every call of it.
    loader->setStylePath([&app] {
        const std::string path = mapStylePath(app.resourcePath());
        if (path.empty())
            spdlog::warn(
                "mapstyle: no map style among the resources {} or in the "
                "application directory: the map shows no streets",
                app.resourcePath());
        return path;
    });
    // Must come before the move below, which leaves `loader` empty.
    components_->mapTiles = loader.get();
    auto textures = std::make_shared<MapTextureManager>(std::move(loader));
    components_->mapTextures = textures.get();
    return textures;
}

// Compares identity, not content: `main` must be the very object recorded as the application. With
// no application recorded the first test already fails, so callers may dereference
// `components_->app` once this returns true.
bool AppComponentFactory::madeFor(const Main& main) const {
    // The screens need the application root this factory made the
    // components for, and its graphics context.
    return components_->app && &main == components_->app && components_->graphics;
}

// Returns null when `madeFor` refuses. The controller is given the recorded `MainApp`, because
// `main` is known here only as the base type.
std::shared_ptr<BaseController> AppComponentFactory::createLiveController(Main& main) {
    if (!madeFor(main))
        return {};
    auto live = std::make_shared<LiveController>(*components_->app, components_);
    live->setDialogs(std::make_shared<WidgetScreenDialogs>(main, components_));
    components_->live = live.get();
    return live;
}

// Has no `madeFor` check, so it can be made before the graphics context. The engine object lets
// the controller act on `main` and the shared components.
std::shared_ptr<DemoControllerInterface> AppComponentFactory::createDemoController(Main& main) {
    auto demo =
        std::make_shared<DemoController>(std::make_shared<MainDemoEngine>(main, components_));
    components_->demo = demo.get();
    return demo;
}

std::shared_ptr<PopupControllerInterface> AppComponentFactory::createPopupController(Main& main) {
    auto popups = makePopupController(main, components_);
    components_->popups = popups.get();
    return popups;
}

std::shared_ptr<HintControllerInterface> AppComponentFactory::createHintController(Main& main) {
    auto hints = makeHintController(main, components_);
    components_->hints = hints.get();
    return hints;
}

// Under the same condition as the live controller, and with a dialogs object of its own.
std::shared_ptr<BaseController> AppComponentFactory::createSnapshotController(Main& main) {
    if (!madeFor(main))
        return {};
    auto snapshot = std::make_shared<SnapshotController>(*components_->app, components_);
    snapshot->setDialogs(std::make_shared<WidgetScreenDialogs>(main, components_));
    components_->snapshot = snapshot.get();
    return snapshot;
}

// Goes through a static function, so no snapshot controller need exist.
bool AppComponentFactory::createImportedImageMetadata(const std::string& imagePath,
                                                      const std::string& sidecarPath,
                                                      std::shared_ptr<ViewPoint> viewpoint,
                                                      float defaultFieldOfView, float azimuth,
                                                      float altitude) {
    return SnapshotController::importImage(imagePath, sidecarPath, std::move(viewpoint),
                                           defaultFieldOfView, azimuth, altitude);
}

std::shared_ptr<LocationControllerInterface> AppComponentFactory::createLocationController(
    Main& main) {
    auto location = std::make_shared<LocationController>(main, components_);
    components_->location = location.get();
    return location;
}

std::shared_ptr<MotionControllerInterface> AppComponentFactory::createMotionController(Main& main) {
    auto motion = std::make_shared<MotionController>(main, components_);
    components_->motion = motion.get();
    return motion;
}

std::shared_ptr<CameraControllerInterface> AppComponentFactory::createCameraController(
    MainApp& app) {
    // The application is recorded before the controller is built, since its constructor already
    // receives `components_`.
    rememberApp(app);
    auto camera = std::make_shared<CameraControllerApp>(app, components_);
    components_->camera = camera.get();
    return camera;
}

std::shared_ptr<FirstStartupControllerInterface> AppComponentFactory::createFirstStartupController(
    MainApp& app) {
    rememberApp(app);
    auto firstStartup = std::make_shared<FirstStartupController>(app, components_);
    components_->firstStartup = firstStartup.get();
    return firstStartup;
}

// The argument is known only by its interface. Finding it identical to the remembered loader gives
// the concrete type without a cast; a different context or loader is silently ignored.
void AppComponentFactory::attachSilhouetteLoader(
    GraphicsContextInterface& graphics, std::shared_ptr<SilhouetteLoaderInterface> loader) {
    // Only the loader this factory made, into the context it made.
    auto typed = silhouetteLoader_.lock();
    // `typed` is tested before the comparison because an expired loader and a null argument would
    // otherwise compare equal.
    if (components_->graphics && &graphics == components_->graphics && typed &&
        loader.get() == typed.get())
        components_->graphics->setSilhouetteLoader(std::move(typed));
}

std::shared_ptr<GlyphSet> AppComponentFactory::createGlyphSet(bool withDefaultCharacters) {
    return std::make_shared<GlyphSet>(withDefaultCharacters);
}
