/*
 * Completes the engine root for the application: it brings up the graphics library, owns the
 * camera, map, elevation and download components, and receives screenshots. setupBgfx() starts the
 * library and then runs the shared setup(). initGraphicsContext() has to provide the text renderer
 * and label texture before initInfrastructure() can return true; that function also does the
 * one-time work of loading configuration, creating the data provider and starting workers. Tile
 * managers and the download controller are created on first use, and download jobs are queued
 * together with the active controller.
 */
#include "core/MainApp.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"

// ---- graphics callbacks ---------------------------------------------------------------------

std::string BgfxCallbackStub::fatalText(gfx::Fatal::Enum code, const char* str) {
    return fmt::format("BGFX 0x{:x}x: {}", static_cast<std::uint32_t>(code), str ? str : "");
}

void BgfxCallbackStub::fatal(const char*, std::uint16_t, gfx::Fatal::Enum code, const char* str) {
    const std::string text = fatalText(code, str);
    // A debug check is logged and execution goes on; any other code ends the process.
    if (code == gfx::Fatal::DebugCheck) {
        spdlog::error("{}", text);
        return;
    }
    // The graphics layer cannot go on after a real fatal error; say why
    // loudly before the process ends.
    spdlog::critical("{}", text);
    // abort() runs no destructors, so text still buffered in the logger would be lost without this
    // flush.
    spdlog::default_logger()->flush();
    std::abort();
}

void BgfxCallbackStub::screenShot(const char* filePath, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t pitch, const void* data, std::uint32_t size,
                                  bool yflip) {
    screenshotTaken(filePath ? filePath : "", width, height, pitch, data, size, yflip);
}

CompassHintTexts compassHintTexts(int hintType) {
    switch (hintType) {
        case 1:
            return {"app_hints_compass_deactivate_title", "app_hints_compass_deactivate_text",
                    "hint_compass_deactivate"};
        case 2:
            return {"app_hints_no_compass_title", "app_hints_no_compass_text", "compass"};
        default:
            return {"app_hints_compass_activate_title", "app_hints_compass_activate_text",
                    "hint_compass_activate"};
    }
}

// ---- construction ---------------------------------------------------------------------------

MainApp::MainApp(std::shared_ptr<ComponentFactory> factory) : Main(std::move(factory)) {
    // The Main part is fully built by now, so these components can use what it owns. The tile
    // loader must precede the texture manager, which is given it.
    cameraController_ = factory_->createCameraController(*this);
    demLoader_ = factory_->createDemLoader(*this);
    poiManager_ = factory_->createPoiManager(*this);
    mapTileLoader_ = factory_->createMapTileLoader(*this);
    mapTextureManager_ = factory_->createMapTextureManager(*this, mapTileLoader_);
    timeZone_ = factory_->createTimeZoneProvider();
    firstStartupController_ = factory_->createFirstStartupController(*this);
}

MainApp::~MainApp() {
    // Reverse construction order; the workers stop in their destructors
    // before Main's members go.
    legacyTileManager_.reset();
    mercatorTileManager_.reset();
    firstStartupController_.reset();
    timeZone_ = {};
    mapTextureManager_.reset();
    mapTileLoader_.reset();
    poiManager_.reset();
    demLoader_.reset();
    cameraController_.reset();
}

// ---- graphics -------------------------------------------------------------------------------

void MainApp::setupBgfx(void* platformData, std::int32_t width, std::int32_t height,
                        float density) {
    if (!isGraphicsInitialized()) {
        gfx::Init init;
        // Count leaves the choice of renderer to bgfx, and the zero vendor and device ids leave
        // the choice of adapter to it.
        init.type = gfx::RendererType::Count;
        init.vendorId = 0;
        init.deviceId = 0;
        if (platformData)
            init.platformData = *static_cast<const gfx::PlatformData*>(platformData);
        init.resolution.width = static_cast<std::uint32_t>(width);
        init.resolution.height = static_cast<std::uint32_t>(height);
        init.resolution.reset = gfx::RESET_VSYNC;
        init.debug = false;
        init.profile = false;
        // The library keeps calling back into this object, so it must be shut down before MainApp
        // is destroyed.
        init.callback = this;
        // After release(false) the library is still running, so init() is skipped and only setup()
        // is repeated. On failure setup() is not reached and graphics stay uninitialised.
        if (!gfx::isInitialized() && !gfx::init(init)) {
            spdlog::error("main: graphics initialisation failed");
            return;
        }
        gfx::setDebug(0);  // no debug output
    }
    setup(width, height, density);
}

void MainApp::initGraphicsContext(const std::string& resourcePath) {
    resourcePath_ = resourcePath;
    Main::initGraphicsContext(resourcePath);
    // Without the zone polygons every local time would be shown as UTC.
    const std::string zones = timeZoneDataPath(resourcePath);
    std::error_code error;
    if (std::filesystem::exists(zones, error))
        loadTimeZoneData(zones);
    else
        spdlog::warn("main: no time-zone data at {}, local times stay in utc", zones);
    // The text renderer comes from the context that the base call initialised, so this has to
    // follow it.
    if (mapTextureManager_ && graphicsContext_)
        mapTextureManager_->setMapTileLoaderContext(graphicsContext_->textRenderer());
}

void MainApp::release(bool shutdownToo) {
    // Detached before the base releases the context, so the tile loader is not left with a text
    // renderer that is gone. initGraphicsContext() connects it again.
    if (mapTextureManager_)
        mapTextureManager_->setMapTileLoaderContext(nullptr);
    Main::release(shutdownToo);
}

bool MainApp::initInfrastructure() {
    // These checks run on every call, because the context can be released after the one-time part
    // has been done. False makes the loading entries in Main give up without showing a screen.
    if (!graphicsContext_ || !graphicsContext_->hasTextRenderer()) {
        spdlog::error("init infrastructure failed. textrenderer not initialized");
        return false;
    }
    if (!graphicsContext_->hasLabelTexture()) {
        spdlog::error("init infrastructure failed. labeltexture not initialized");
        return false;
    }
    // Kept outside the one-time block, so a label texture without glyphs is filled whenever one
    // turns up.
    if (!graphicsContext_->labelTextureHasGlyphs())
        graphicsContext_->buildLabelCharset();
    if (!infrastructureInitialized_) {
        // The order matters: debug settings and metadata are loaded before the provider is
        // created, and createPoiProvider() makes the data loader before the worker callbacks are
        // connected.
        loadConfigFiles();
        createPoiProvider();
        if (mapTileLoader_)
            mapTileLoader_->start();
        connectWorkerCallbacks();
        if (!DeviceInfo::instance().supportsVertexTexture && !silhouetteLoader_)
            initSilhouetteLoader();
        infrastructureInitialized_ = true;
    }
    // Reached on every successful call, and on the first one after createPoiProvider() has already
    // called it, so init() must tolerate repetition.
    if (dataLoader_)
        dataLoader_->init();
    return true;
}

void MainApp::render(bool resized, double seconds) {
    if (cameraController_) {
        if (resized)
            cameraController_->resize(screenDisplay().width, screenDisplay().height);
        cameraController_->update(seconds);
    }
    if (firstStartupController_)
        firstStartupController_->update(seconds);
    Main::render(resized, seconds);
}

// ---- data -----------------------------------------------------------------------------------

bool MainApp::isDownloading() {
    return downloadController_ && downloadController_->isDownloading();
}

void MainApp::createPoiProvider() {
    if (!dataLoader_)
        dataLoader_ = factory_->createDataLoader(*this);
    factory_->createPoiProvider(*this);
    // The settings logged at set-up precede this choice.
    spdlog::debug("dataformat: {}", EngineSettings::dataFormat.get()._to_string());
    if (dataLoader_)
        dataLoader_->init();
}

std::shared_ptr<MercatorTileManagerOffline> MainApp::mercatorTileManager() {
    if (!mercatorTileManager_)
        mercatorTileManager_ = factory_->createMercatorTileManager();
    return mercatorTileManager_;
}

std::shared_ptr<LegacyTileManager> MainApp::legacyTileManager() {
    if (!legacyTileManager_)
        legacyTileManager_ = factory_->createLegacyTileManager(*this);
    return legacyTileManager_;
}

bool MainApp::isElevationMissing(std::shared_ptr<ViewPoint> viewPoint) {
    if (!viewPoint || EngineSettings::dataFormat.get() != DataFormat::MercatorTiles)
        return false;
    // The format test comes first, so the Mercator manager is not created here for other data
    // formats. False therefore also stands for cases that were not examined.
    const auto manager = mercatorTileManager();
    return manager && factory_->isElevationMissing(*manager, *viewPoint);
}

bool MainApp::checkMoreDataForViewpoint(std::shared_ptr<ViewPoint> viewPoint) {
    if (!viewPoint || EngineSettings::dataFormat.get() != DataFormat::MercatorTiles)
        return false;
    spdlog::info("controller: more data exists for viewpoint {}", viewPoint->displayText(1));
    // A demo moves on quickly: it fetches only the area it shows and starts
    // without asking.
    const bool demo = demoController_ && demoController_->isRunning();
    const auto downloads = ensureDownloadController();
    if (!downloads)
        return false;
    // A demo passes 0 and true, any other case 1 and false. The result tells that a job was handed
    // over, not that data has arrived.
    downloads->addTileDownloadJobAround(mercatorTileManager(), demo ? 0 : 1,
                                        activeController_.get(), std::move(viewPoint), demo);
    return true;
}

void MainApp::updateTiles() {
    const auto downloads = ensureDownloadController();
    // A download that failed is what the data lacks first: it starts again.
    if (downloads && downloads->retryFailedDownload())
        return;
    if (!downloads)
        return;
    // The installed areas are checked whether or not a viewpoint is shown
    // yet; the viewpoint, when there is one, is reloaded afterwards.
    downloads->addTileUpdateJobForInstalledAreas(mercatorTileManager(), activeController_.get(),
                                                 activeJourneyTarget(), true);
}

void MainApp::migrateData() {
    spdlog::debug("migration: migrate data");
    const auto downloads = ensureDownloadController();
    const auto target = activeJourneyTarget();
    // Unlike an update, a migration is tied to a place: without a valid journey target nothing is
    // queued.
    if (!downloads || !target || !target->isValid())
        return;
    downloads->addTileMigrateJobAround(mercatorTileManager(), 1, activeController_.get(), target,
                                       true);
}

std::shared_ptr<DownloadControllerInterface> MainApp::ensureDownloadController() {
    // The debug settings are loaded in initInfrastructure(), so a controller created earlier would
    // be given the debug mode from before that.
    if (!downloadController_)
        downloadController_ = factory_->createDownloadController(*this, DebugSettings::debugMode);
    return downloadController_;
}

std::string MainApp::timeZoneDataPath(const std::string& resourcePath) {
    return resourcePath + "/timezone16/timezone16.bin";
}

bool MainApp::loadTimeZoneData(const std::string& path) {
    // The provider may come without a load function. That and a failed load both return false, and
    // start-up goes on with UTC.
    if (!timeZone_.load)
        return false;
    try {
        timeZone_.load(path);
        return true;
    } catch (const std::exception& e) {
        spdlog::warn("main: no time-zone data, local times stay in utc: {}", e.what());
        return false;
    }
}

// ---- screenshots ------------------------------------------------------------------------------

void MainApp::screenshotTaken(const std::string& filePath, std::uint32_t width,
                              std::uint32_t height, std::uint32_t pitch, const void* pixels,
                              std::uint32_t size, bool flipped) {
    spdlog::debug("screenshot taken: {}x{}", width, height);
    // A registered receiver takes the screenshot alone; the demo controller is then not told.
    if (screenshotReceiver_) {
        screenshotReceiver_(filePath, width, height, pitch, pixels, size, flipped);
        return;
    }
    auto data = std::make_shared<CaptureData>();
    data->name = filePath;
    data->width = static_cast<std::int32_t>(width);
    data->height = static_cast<std::int32_t>(height);
    // Four bytes per pixel, widened first so the product does not overflow 32 bits. The buffer is
    // tightly packed and zero-filled, so rows the source lacks stay zero.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    data->pixels = std::make_shared<std::vector<std::uint8_t>>(rowBytes * height, 0);
    // Rows are `pitch` bytes apart in the source; never read past `size`.
    const std::size_t stride = pitch >= rowBytes ? pitch : rowBytes;
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    // For width 100 and pitch 512 each row holds 400 bytes and starts 512 after the previous one.
    // With size 700, row 0 copies 400 bytes, row 1 starts at 512 and copies 188, and a third row
    // at 1024 ends the loop. A pitch below 400 would be taken as 400.
    for (std::uint32_t row = 0; source && row < height; ++row) {
        const std::size_t from = static_cast<std::size_t>(row) * stride;
        // Tested before the subtraction below, which is unsigned and would wrap to a huge count.
        if (from >= size)
            break;
        const std::size_t bytes = std::min(rowBytes, static_cast<std::size_t>(size) - from);
        std::memcpy(data->pixels->data() + static_cast<std::size_t>(row) * rowBytes, source + from,
                    bytes);
    }
    data->complete = true;
    if (demoController_)
        demoController_->onCaptured(data);
}
