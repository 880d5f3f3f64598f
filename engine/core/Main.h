#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/BaseController.h"
#include "core/Capture.h"
#include "core/CommandQueue.h"
#include "core/EngineComponents.h"
#include "core/FrameTimers.h"
#include "core/TaskQueue.h"

/// The rendering operations the shell drives.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual bool initInfrastructure() = 0;
    virtual void initGraphicsContext(const std::string& resourcePath) = 0;
    virtual void setupBgfx(void* platformData, std::int32_t width, std::int32_t height,
                           float density) = 0;
    virtual void updateAndDraw(std::int32_t width, std::int32_t height, double seconds) = 0;
    virtual void invalidate() = 0;
    virtual void release(bool shutdownToo) = 0;
    virtual void shutdown() = 0;
};

/// The engine root: the one object through which the shell reaches the
/// engine and through which the engine's components reach each other. It
/// owns the long-lived components, holds the live and the photo screen
/// controllers and decides which is active, runs set-up, pause, resume and
/// release, and carries the frame cycle with the main-thread task queue.
///
/// `Main` is abstract: `MainApp` completes it for the application. Every
/// operation runs on the engine (UI) thread except the posting functions,
/// which workers call from their own threads.
class Main : public CaptureCallback, public RenderTarget {
public:
    explicit Main(std::shared_ptr<ComponentFactory> factory);
    ~Main() override;

    Main(const Main&) = delete;
    Main& operator=(const Main&) = delete;

    // ---- captures -----------------------------------------------------------------------
    void onCaptured(std::shared_ptr<CaptureData> data) override;

    // ---- loading entries (bridge) -------------------------------------------------------------
    virtual void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint);
    virtual bool startLoadingCamera();
    virtual void startLocationRetrieving();
    virtual void startLocationRetrievingIfNeeded(int source, double ageSeconds);
    virtual void reloadCurrentViewpoint(bool fade);
    virtual void startLoadingSnapshot(const std::string& imagePath, const std::string& jsonPath,
                                      int origin, float transitionSeconds);
    /// Has the photo screen write an imported photo's first sidecar.
    bool createImportedImageMetadata(const std::string& imagePath, const std::string& jsonPath,
                                     std::shared_ptr<ViewPoint> viewpoint, float defaultFieldOfView,
                                     float azimuth, float altitude);
    /// A place chosen on the map for the open photo; only while the photo
    /// screen is active.
    void setSnapshotViewpoint(std::shared_ptr<ViewPoint> viewpoint);

    // ---- rendering (RenderTarget) -----------------------------------------------------------
    void setupBgfx(void* platformData, std::int32_t width, std::int32_t height,
                   float density) override;
    void updateAndDraw(std::int32_t width, std::int32_t height, double seconds) override;
    bool initInfrastructure() override;
    void initGraphicsContext(const std::string& resourcePath) override;
    void invalidate() override;
    void release(bool shutdownToo) override;
    void shutdown() override;

    virtual void pause();
    virtual void resume();

    // ---- screens ------------------------------------------------------------------------
    std::shared_ptr<BaseController> liveController() const { return liveController_; }
    std::shared_ptr<BaseController> snapshotController() const { return snapshotController_; }
    std::shared_ptr<BaseController> activeController() const { return activeController_; }
    bool isLiveActive() const;
    bool isSnapshotActive() const;
    virtual void showLiveView(bool fade, std::shared_ptr<ViewPoint> request);
    virtual void showSnapshotView(bool fade, std::shared_ptr<BaseController::SnapshotData> request);
    void switchToLiveView(bool fade, std::shared_ptr<ViewPoint> request);
    void switchToSnapshotView(bool fade, std::shared_ptr<BaseController::SnapshotData> request);

    // ---- components of the application (MainApp) -------------------------------------------
    virtual DemLoaderInterface* demLoader() = 0;
    virtual PoiManagerInterface* poiManager() = 0;
    virtual MapTileLoaderInterface* mapTileLoader() = 0;
    virtual MapTextureManagerInterface* mapTextureManager() = 0;
    virtual TimeZoneProvider* timeZoneProvider() = 0;
    virtual CameraControllerInterface* cameraController() = 0;
    virtual FirstStartupControllerInterface* firstStartupController() = 0;
    virtual bool isDownloading() { return false; }
    /// True when elevation tiles near the viewpoint are missing (none here).
    virtual bool isElevationMissing(std::shared_ptr<ViewPoint> viewPoint) {
        (void)viewPoint;
        return false;
    }
    /// Asks for the data around the viewpoint; true when a download job was
    /// added (none here).
    virtual bool checkMoreDataForViewpoint(std::shared_ptr<ViewPoint> viewPoint) {
        (void)viewPoint;
        return false;
    }
    virtual std::shared_ptr<MercatorTileManagerOffline> mercatorTileManager() = 0;
    virtual std::shared_ptr<LegacyTileManager> legacyTileManager() = 0;
    virtual void createPoiProvider() {}
    /// Checks the installed data for newer tiles (nothing here).
    virtual void updateTiles() {}

    // ---- components of the root ----------------------------------------------------------------
    CommandQueue& commandQueue() { return commandQueue_; }
    TaskQueue& taskQueue() { return taskQueue_; }
    ComponentFactory& factory() { return *factory_; }
    std::shared_ptr<RectDataSet> terrainGrids() const { return terrainGrids_; }
    GraphicsContextInterface* graphicsContext() { return graphicsContext_.get(); }
    LocationControllerInterface* locationController() { return locationController_.get(); }
    MotionControllerInterface* motionController() { return motionController_.get(); }
    CloudManagerInterface* cloudManager() { return cloudManager_.get(); }
    AstroManagerInterface* astroManager() { return astroManager_.get(); }
    DemoControllerInterface* demoController() { return demoController_.get(); }
    PopupControllerInterface* popupController() { return popupController_.get(); }
    HintControllerInterface* hintController() { return hintController_.get(); }
    std::shared_ptr<SilhouetteLoaderInterface> silhouetteLoader() const {
        return silhouetteLoader_;
    }
    std::shared_ptr<SilhouetteModel> silhouetteModel() const { return silhouetteModel_; }
    std::shared_ptr<DataLoader> dataLoader() const { return dataLoader_; }
    std::shared_ptr<DownloadControllerInterface> downloadController() const {
        return downloadController_;
    }

    // ---- frame cycle ---------------------------------------------------------------------------
    virtual void render(bool resized, double seconds);
    virtual void endFrame();
    /// Runs the waiting tasks; a task that fails is logged and the rest run.
    void drainTasks();
    virtual void connectWorkerCallbacks();
    virtual void loadConfigFiles();

    // Posting functions: any thread; each queues a call of its task target.
    void postDemChanged(int zoom);
    void postWorkerException(std::exception_ptr error);
    void postShadowsComputed(const AziAlt& sun);
    void postPoisLoaded(int count);
    void postMarksStage(int stage);
    void postClosestPoi(float distance);
    void postCloudLocalStorageReady();
    void postCloudMarksChanged();
    void postSilhouettesComputed(int slot);

    // Task targets: engine thread, called by the drain.
    virtual void onDemChanged(int zoom);
    virtual void rethrowWorkerException(std::exception_ptr error);
    virtual void onPoisLoaded(int count);
    virtual void onMarksStage(int stage);
    virtual void onCloudLocalStorageReady();
    virtual void onCloudMarksChanged();
    virtual void onClosestPoi(float distance);
    virtual void onSilhouettesComputed(int slot);
    virtual void onShadowsComputed(const AziAlt& sun);

    /// Observer of the theme setting: starts the fade to the new theme.
    void onThemeChanged(int theme);
    /// Observers of the marks storage (engine thread).
    void onMarkCreatedOrUpdated(const std::shared_ptr<POIMark>& mark);
    void onMarkPoiAdded(const std::shared_ptr<POI>& poi);
    /// Observer of the delayed action: starts the location controller.
    void startLocationRetrievingNow();

    // ---- further operations ------------------------------------------------------------
    void setup(std::int32_t width, std::int32_t height, float density);
    void initSilhouetteLoader();
    /// Submits two empty frames (before camera and photo textures change hands).
    void flushFrames();
    std::string statusText() const;
    /// Directories the shell creates before the engine starts.
    std::vector<std::string> requiredDirectories() const;

    std::uint32_t lastFrameNumber() const { return lastFrame_; }
    bool isGraphicsInitialized() const { return graphicsInitialized_; }
    bool captureResume() const { return captureResume_; }
    /// The current light/dark blend of the semantic colours (0 light, 1 dark).
    float themeBlend() const { return themeBlend_; }
    DelayedAction& delayedAction() { return delayedAction_; }
    ThemeFade& themeFade() { return themeFade_; }

    /// The clear colour of view 11 at the current theme blend.
    std::uint32_t themeClearColour() const;
    /// Whether the frame buffers' depth format is better than 16-bit depth
    /// (recorded when graphics start).
    bool depthTextureSupported() const { return depthTextureSupported_; }
    /// The clear colour for a blend when no palette is wired: white to black.
    static std::uint32_t clearColourForBlend(float blend);

protected:
    /// Applies a light/dark blend: semantic colours and the clear colour of view 11.
    void applyThemeBlend(float blend);
    void requestActiveRedraw();
    std::shared_ptr<ViewPoint> activeJourneyTarget() const;

    std::shared_ptr<ComponentFactory> factory_;
    // The task queue outlives every component: a worker may post until its
    // component has stopped it.
    TaskQueue taskQueue_;
    std::shared_ptr<ThemeColoursInterface> themeColours_;
    // Members in construction order; destruction runs in reverse.
    std::shared_ptr<BaseController> liveController_;
    std::shared_ptr<BaseController> snapshotController_;
    std::shared_ptr<BaseController> activeController_;
    std::shared_ptr<RectDataSet> terrainGrids_;
    std::shared_ptr<GraphicsContextInterface> graphicsContext_;
    CommandQueue commandQueue_;
    std::shared_ptr<LocationControllerInterface> locationController_;
    std::shared_ptr<MotionControllerInterface> motionController_;
    std::shared_ptr<CloudManagerInterface> cloudManager_;
    std::shared_ptr<AstroManagerInterface> astroManager_;
    std::shared_ptr<DemoControllerInterface> demoController_;
    // The model outlives the loader, whose worker reads it.
    std::shared_ptr<SilhouetteModel> silhouetteModel_;
    std::shared_ptr<SilhouetteLoaderInterface> silhouetteLoader_;
    std::shared_ptr<DataLoader> dataLoader_;
    std::shared_ptr<DownloadControllerInterface> downloadController_;
    std::shared_ptr<PopupControllerInterface> popupController_;
    std::shared_ptr<HintControllerInterface> hintController_;
    std::uint32_t lastFrame_ = 0;
    bool captureResume_ = false;
    bool graphicsInitialized_ = false;
    DelayedAction delayedAction_;
    ThemeFade themeFade_;
    float themeBlend_ = 0.0f;
    bool depthTextureSupported_ = true;
    /// Observers in process-wide lists (the settings) outlive the root; they
    /// hold this token weakly and do nothing once the root is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
