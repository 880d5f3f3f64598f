#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Main.h"
#include "gfx/gfx.h"

/// The application's answers to the graphics layer's callbacks: fatal errors
/// are logged (and end the process unless they are debug checks), finished
/// screenshots go to the application root, everything else is ignored.
class BgfxCallbackStub : public gfx::CallbackI {
public:
    void fatal(const char* filePath, std::uint16_t line, gfx::Fatal::Enum code,
               const char* str) override;
    void traceVargs(const char*, std::uint16_t, const char*, va_list) override {}
    void profilerBegin(const char*, std::uint32_t, const char*, std::uint16_t) override {}
    void profilerBeginLiteral(const char*, std::uint32_t, const char*, std::uint16_t) override {}
    void profilerEnd() override {}
    std::uint32_t cacheReadSize(std::uint64_t) override { return 0; }
    bool cacheRead(std::uint64_t, void*, std::uint32_t) override { return false; }
    void cacheWrite(std::uint64_t, const void*, std::uint32_t) override {}
    void screenShot(const char* filePath, std::uint32_t width, std::uint32_t height,
                    std::uint32_t pitch, const void* data, std::uint32_t size, bool yflip) override;
    void captureBegin(std::uint32_t, std::uint32_t, std::uint32_t, gfx::TextureFormat::Enum,
                      bool) override {}
    void captureEnd() override {}
    void captureFrame(const void*, std::uint32_t) override {}

    /// The text a fatal error is logged with: "BGFX 0x" + hex code + "x: " + message.
    static std::string fatalText(gfx::Fatal::Enum code, const char* str);

protected:
    virtual void screenshotTaken(const std::string& filePath, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t pitch, const void* pixels,
                                 std::uint32_t size, bool flipped) = 0;
};

/// The three texts of a compass hint: title key, text key and image name.
struct CompassHintTexts {
    std::string titleKey;
    std::string textKey;
    std::string image;
};

/// The compass hint of a hint type (0 activate, 1 deactivate, 2 no compass;
/// others as 0).
CompassHintTexts compassHintTexts(int hintType);

/// The engine root completed for this application: it adds the camera,
/// elevation loading, points of interest, map tiles and textures, time zones
/// and the first-start flow, starts the graphics layer on the platform
/// surface and sets up the engine infrastructure once the graphics are ready.
class MainApp : public Main, public BgfxCallbackStub {
public:
    explicit MainApp(std::shared_ptr<ComponentFactory> factory = {});
    ~MainApp() override;

    void setupBgfx(void* platformData, std::int32_t width, std::int32_t height,
                   float density) override;
    bool initInfrastructure() override;
    void initGraphicsContext(const std::string& resourcePath) override;
    void release(bool shutdownToo) override;
    void render(bool resized, double seconds) override;

    DemLoaderInterface* demLoader() override { return demLoader_.get(); }
    PoiManagerInterface* poiManager() override { return poiManager_.get(); }
    MapTileLoaderInterface* mapTileLoader() override { return mapTileLoader_.get(); }
    MapTextureManagerInterface* mapTextureManager() override { return mapTextureManager_.get(); }
    TimeZoneProvider* timeZoneProvider() override { return timeZone_.provider.get(); }
    CameraControllerInterface* cameraController() override { return cameraController_.get(); }
    FirstStartupControllerInterface* firstStartupController() override {
        return firstStartupController_.get();
    }
    bool isDownloading() override;
    /// With a viewpoint and Mercator tile data: whether the Mercator tile
    /// manager lacks elevation tiles near it.
    bool isElevationMissing(std::shared_ptr<ViewPoint> viewPoint) override;
    /// With a viewpoint and Mercator tile data: a download job for the
    /// offline areas around it (only its own area while a demo runs).
    bool checkMoreDataForViewpoint(std::shared_ptr<ViewPoint> viewPoint) override;
    void createPoiProvider() override;
    /// An update job over the installed offline areas, when the active
    /// screen has a journey.
    void updateTiles() override;
    /// A job moving the data around the active journey's target from legacy
    /// files to Mercator tiles, when that target is valid.
    void migrateData();

    /// The shared Mercator tile manager, created on the first call; empty
    /// when the factory provides none.
    std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() override;
    /// The shared legacy tile manager, created on the first call; empty when
    /// the factory provides none.
    std::shared_ptr<LegacyTileManager> legacyTileManager() override;
    /// The download controller, created with the developer flag on first
    /// need; empty when the factory provides none.
    std::shared_ptr<DownloadControllerInterface> ensureDownloadController();

    /// Loads the time-zone polygons from the path. False (logged, the
    /// provider keeps what it had) when the file cannot be opened.
    bool loadTimeZoneData(const std::string& path);
    /// The time-zone database among the resources.
    static std::string timeZoneDataPath(const std::string& resourcePath);
    /// The resource folder the graphics context was set up from; empty
    /// before.
    const std::string& resourcePath() const { return resourcePath_; }

    bool isInfrastructureInitialized() const { return infrastructureInitialized_; }

    /// Receives the graphics layer's screenshots (BGRA8 rows `pitch` bytes
    /// apart, bottom row first when `flipped`) instead of the demo; empty
    /// hands them to the demo again.
    using ScreenshotReceiver =
        std::function<void(const std::string& path, std::uint32_t width, std::uint32_t height,
                           std::uint32_t pitch, const void* pixels, std::uint32_t size,
                           bool flipped)>;
    void setScreenshotReceiver(ScreenshotReceiver receiver) {
        screenshotReceiver_ = std::move(receiver);
    }

protected:
    void screenshotTaken(const std::string& filePath, std::uint32_t width, std::uint32_t height,
                         std::uint32_t pitch, const void* pixels, std::uint32_t size,
                         bool flipped) override;

private:
    std::shared_ptr<CameraControllerInterface> cameraController_;
    std::shared_ptr<DemLoaderInterface> demLoader_;
    std::shared_ptr<PoiManagerInterface> poiManager_;
    std::shared_ptr<MapTileLoaderInterface> mapTileLoader_;
    std::shared_ptr<MapTextureManagerInterface> mapTextureManager_;
    TimeZoneComponent timeZone_;
    std::shared_ptr<FirstStartupControllerInterface> firstStartupController_;
    std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager_;
    std::shared_ptr<LegacyTileManager> legacyTileManager_;
    bool infrastructureInitialized_ = false;
    std::string resourcePath_;
    ScreenshotReceiver screenshotReceiver_;
};
