#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controllers/SnapshotMetadata.h"
#include "core/BaseController.h"
#include "core/EngineSettings.h"
#include "core/Capture.h"
#include "core/FrameTimers.h"
#include "core/PointF.h"

class AstroManager;
class GraphicsContext;
class Main;
class POI;
class SnapshotPanoramaRenderer;
class SnapshotView;

/// Where an open photo came from.
enum class SnapshotOrigin : std::int32_t { Browser = 0, Camera = 1, Imported = 2 };

/// The choices of the last labelled export.
struct SnapshotExportOptions {
    /// 0 save to the photo library, 1 share.
    std::int32_t action = 0;
    /// 0 for 4:3, 1 for 16:9.
    std::int32_t format = 0;
    bool labels = false;
    bool contours = false;
    bool viewpoint = false;
};

/// The photo screen: one photo with the terrain panorama over it and its
/// peaks labelled. It loads the photo's sidecar and viewpoint, lets the user
/// align the panorama with the photo (corrections kept in the sidecar), hide
/// single peaks, change and rename the viewpoint, delete the photo and export
/// a labelled copy. The engine root creates it on the first photo and keeps
/// it; everything runs on the engine thread.
class SnapshotController : public BaseController, public CaptureCallback, public PhotoScreen {
public:
    static constexpr float kPhotoVisibilityRange = 312474.5625f;
    static constexpr float kMinFieldOfView = 0.034906585f;  // 2°
    static constexpr float kMaxFieldOfView = 1.9198622f;    // 110°
    static constexpr float kMaxRoll = 0.2617994f;           // 15°
    static constexpr float kFieldOfViewDamping = 0.33f;
    static constexpr float kRollFactor = 0.2f;
    static constexpr int kMaxExportFontSize = 48;

    SnapshotController(Main& main, GraphicsContext& graphics, AstroManager* astro);
    ~SnapshotController() override;

    // ---- BaseController --------------------------------------------------------------------
    void start() override;
    void release() override;
    void update(bool displayChanged, double seconds) override;
    void pause() override {}
    void resume() override;
    void startFadeIn(int mode, bool afterTransition) override;
    void deactivate() override;
    void setViewState(int state) override { viewState_ = state; }
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animate, int kind) override;
    void loadSnapshot(std::shared_ptr<SnapshotData> request) override;
    void onElevationDataLoaded(int zoom) override;
    void onPoisLoaded(int) override {}
    void onMarksChanged(int) override {}
    void onShadowsChanged(const AziAlt& sun) override;
    void onClosestPoi(float) override {}
    void updatePoiObserver() override {}
    void requestRedraw() override;
    void onMarkCreatedOrUpdated(std::shared_ptr<POIMark>) override {}
    void onMarkPoiCreated(std::shared_ptr<POI>) override {}
    FrameRenderer* renderer() override;
    std::string journeyDescription() override;
    std::shared_ptr<ViewPoint> journeyTarget() const override { return target_; }

    // ---- activation, navigation (engine root and bridge) ---------------------------------------
    void activate(bool afterTransition);
    /// A new place for the photo (the map selection): loads it and saves.
    void setViewpoint(std::shared_ptr<ViewPoint> viewpoint) override;
    void renameViewpoint(const std::string& name);
    /// The shell loaded the photo texture.
    void imageLoaded(int width, int height, int orientation);
    /// The shell released the photo texture.
    void textureReleased();
    void closeAll(int mode);
    /// The system back action; always handled.
    bool dismissTopOverlay();
    void goBack();
    void deletePhoto();
    void selectViewpoint();
    void editViewpointName();

    // ---- the photo itself ----------------------------------------------------------------------
    /// Writes the first sidecar of an imported photo (angles in radians). False
    /// when it could not be written.
    static bool importImage(const std::string& imagePath, const std::string& sidecarPath,
                            std::shared_ptr<ViewPoint> viewpoint, float defaultFieldOfView,
                            float azimuth, float altitude);
    /// Writes the open photo's sidecar; false (the dirty flag kept) when
    /// there is none or the file could not be written.
    bool saveMetadata(bool keepCorrections);
    void moveView(float dx, float dy);
    void pinchZoom(float scale, float seconds);
    void rotateView(float angle);
    void selectPoi(std::shared_ptr<POI> poi);
    void showPoiInfo(std::shared_ptr<POI> poi);
    void onSettingsMenuToggled(bool open);
    void onElevationOffsetChanged(float value);
    void onElevationOffsetState(int state);
    void showViewpointHint();
    void onTouchBegan();
    void onTouchEnded();
    void onViewTapped(PointF point);
    void onSilhouetteToggled(bool on);
    void onMoveToggled(bool checked);
    void onResetClicked();
    void onPeakSheetEyeClicked();
    void onImportHint(bool);

    // ---- labelled export -----------------------------------------------------------------------
    void onExportClicked();
    void onReadyForExport();
    void onExportReadyCheck(bool);
    void exportWithOptions(const SnapshotExportOptions& options);
    void renderHiresSnapshot();
    void onCaptured(std::shared_ptr<CaptureData> capture) override;
    void onExportCommand(bool);
    void releaseTextures();
    void onExportReleased(bool);
    /// Gives up an export that waits for data (the user closed the wait).
    void cancelExport();
    /// True when nothing the export needs is still loading.
    bool exportDataReady() const;
    std::shared_ptr<CaptureData> captureResult() const { return captureResult_; }
    const SnapshotExportOptions& exportOptions() const { return exportOptions_; }

    // ---- state ---------------------------------------------------------------------------------
    SnapshotPanoramaRenderer& panorama() { return *renderer_; }
    SnapshotView& view();
    std::shared_ptr<SnapshotMetadata> metadata() const { return metadata_; }
    SnapshotOrigin origin() const { return origin_; }
    const std::string& imagePath() const { return imagePath_; }
    const std::string& sidecarPath() const { return sidecarPath_; }
    bool metadataDirty() const { return metadataDirty_; }
    bool isAdjusting() const;
    bool silhouetteOn() const;
    bool elevationComplete() const;
    bool shadowsComplete() const { return shadowsComplete_; }
    float savedVisibilityRange() const { return savedVisibilityRange_; }
    std::int32_t savedMinimalElevation() const { return savedMinimalElevation_; }
    DelayedAction& exportReadyCall() { return exportReadyCall_; }
    DelayedAction& importHintCall() { return importHintCall_; }
    /// Overrides the check of the POI and elevation data (tests, the headless
    /// driver); empty restores the real check.
    void setExportReadiness(std::function<bool()> ready) { exportReadiness_ = std::move(ready); }

private:
    void createUi();
    void layoutUi();
    void endAdjusting();
    void closeQuickMenu();
    void showOverlayFor(float seconds);
    void fadeOverlayOut(float seconds);
    /// The observer position: the journey's end and the camera's local offset.
    LatLng observerPosition() const;
    void requestShadows();

    Main& main_;
    GraphicsContext& graphics_;
    AstroManager* astro_;
    std::unique_ptr<SnapshotPanoramaRenderer> renderer_;
    SnapshotView* view_ = nullptr;

    std::shared_ptr<ViewPoint> target_;
    SnapshotOrigin origin_ = SnapshotOrigin::Browser;
    std::shared_ptr<SnapshotMetadata> metadata_;
    std::string imagePath_;
    std::string sidecarPath_;
    bool metadataDirty_ = false;
    int viewState_ = 0;
    std::array<bool, 4> loaded_{};
    bool shadowsComplete_ = false;

    Projection savedProjection_ = Projection::Perspective;
    float savedVisibilityRange_ = 0.0f;
    std::int32_t savedMinimalElevation_ = 0;
    SnapshotExportOptions exportOptions_;
    std::shared_ptr<CaptureData> captureResult_;
    DelayedAction exportReadyCall_;
    DelayedAction exportCommandCall_;
    DelayedAction exportReleasedCall_;
    DelayedAction importHintCall_;
    std::function<bool()> exportReadiness_;
};
