#include "app/Common/factory/AppComponentFactory.h"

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

/// The map style, relative to the application directory.
constexpr const char* kMapStylePath = "/mapstyle/positron.json";

}  // namespace

AppComponentFactory::AppComponentFactory() = default;

std::shared_ptr<ThemeColoursInterface> AppComponentFactory::createThemeColours() {
    return std::make_shared<ThemeColours>();
}

std::shared_ptr<GraphicsContextInterface> AppComponentFactory::createGraphicsContext(Main& main) {
    // The screen's terrain target and the captures are the renderer's frame
    // buffers (a G-buffer where the device allows).
    installFrameBufferFactory();
    return std::make_shared<GraphicsContext>(main.terrainGrids(), main.commandQueue());
}

TimeZoneComponent AppComponentFactory::createTimeZoneProvider() {
    auto provider = std::make_shared<TimeZoneProviderApp>();
    TimeZoneComponent component;
    component.provider = provider;
    component.load = [provider](const std::string& path) { provider->load(path); };
    return component;
}

std::shared_ptr<MapTextureManagerInterface> AppComponentFactory::createMapTextureManager(
    MainApp&, std::shared_ptr<MapTileLoaderInterface>) {
    // The vector map loader draws the tiles of the local Ovt store with the
    // style in the application directory, loaded when graphics start.
    auto loader = std::make_shared<map::MapTileLoaderOfflineApp>();
    loader->setStylePath([] { return AppPaths::applicationPath(kMapStylePath); });
    return std::make_shared<MapTextureManager>(std::move(loader));
}

std::shared_ptr<BaseController> AppComponentFactory::createLiveController(Main& main) {
    auto* graphics = dynamic_cast<GraphicsContext*>(main.graphicsContext());
    auto* app = dynamic_cast<MainApp*>(&main);
    if (!graphics || !app)
        return {};
    auto live = std::make_shared<LiveController>(*app, *graphics,
                                                 dynamic_cast<AstroManager*>(main.astroManager()));
    live->setDialogs(std::make_shared<WidgetScreenDialogs>(main));
    return live;
}

std::shared_ptr<DemoControllerInterface> AppComponentFactory::createDemoController(Main& main) {
    return std::make_shared<DemoController>(std::make_shared<MainDemoEngine>(main));
}

std::shared_ptr<PopupControllerInterface> AppComponentFactory::createPopupController(Main& main) {
    return makePopupController(main);
}

std::shared_ptr<HintControllerInterface> AppComponentFactory::createHintController(Main& main) {
    return makeHintController(main);
}

std::shared_ptr<BaseController> AppComponentFactory::createSnapshotController(Main& main) {
    auto* graphics = dynamic_cast<GraphicsContext*>(main.graphicsContext());
    auto* app = dynamic_cast<MainApp*>(&main);
    if (!graphics || !app)
        return {};
    auto snapshot = std::make_shared<SnapshotController>(
        *app, *graphics, dynamic_cast<AstroManager*>(main.astroManager()));
    snapshot->setDialogs(std::make_shared<WidgetScreenDialogs>(main));
    return snapshot;
}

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
    return std::make_shared<LocationController>(main);
}

std::shared_ptr<MotionControllerInterface> AppComponentFactory::createMotionController(Main& main) {
    return std::make_shared<MotionController>(main);
}

std::shared_ptr<CameraControllerInterface> AppComponentFactory::createCameraController(
    MainApp& app) {
    return std::make_shared<CameraControllerApp>(app);
}

std::shared_ptr<FirstStartupControllerInterface> AppComponentFactory::createFirstStartupController(
    MainApp& app) {
    return std::make_shared<FirstStartupController>(app);
}

void AppComponentFactory::attachSilhouetteLoader(
    GraphicsContextInterface& graphics, std::shared_ptr<SilhouetteLoaderInterface> loader) {
    if (auto* context = dynamic_cast<GraphicsContext*>(&graphics))
        context->setSilhouetteLoader(std::dynamic_pointer_cast<SilhouetteLoader>(loader));
}

std::shared_ptr<GlyphSet> AppComponentFactory::createGlyphSet(bool withDefaultCharacters) {
    return std::make_shared<GlyphSet>(withDefaultCharacters);
}
