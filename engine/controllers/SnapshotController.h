#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controllers/AppComponents.h"
#include "controllers/SnapshotMetadata.h"
#include "controllers/ScreenController.h"
#include "core/EngineSettings.h"
#include "core/Capture.h"
#include "core/FrameTimers.h"
#include "core/PointF.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"
#include "ui/text/GlyphSet.h"

class AstroManager;
class ExportController;
class GraphicsContext;
class MainApp;
class PanoramaLabels;
class POI;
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
class SnapshotController : public ScreenController, public CaptureCallback, public PhotoScreen {
public:
    static constexpr float kPhotoVisibilityRange = 312474.5625f;
    static constexpr float kMinFieldOfView = 0.034906585f;  // 2°
    static constexpr float kMaxFieldOfView = 1.9198622f;    // 110°
    /// A photo's field of view in degrees (from EXIF or a sidecar) within the
    /// range the gestures allow; a value that is not a number gives 22.5°.
    static float photoFieldOfViewDegrees(float degrees);
    static constexpr float kMaxRoll = 0.2617994f;           // 15°
    static constexpr float kFieldOfViewDamping = 0.33f;
    static constexpr float kRollFactor = 0.2f;
    static constexpr int kMaxExportFontSize = 48;

    /// The component set must hold the graphics context (std::invalid_argument
    /// otherwise); the other components may be missing.
    SnapshotController(MainApp& main, std::shared_ptr<const AppComponents> components);
    ~SnapshotController() override;

    // ---- the screen controller base -----------------------------------------------------------
    void update(bool displayChanged, double seconds) override;
    void resume() override;
    void startFadeIn(int mode, bool flag) override;
    void deactivate() override;
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animate, int kind) override;
    void loadSnapshot(std::shared_ptr<SnapshotData> request) override;
    void onElevationDataLoaded(int stage) override;
    void onPoisLoaded(int count) override;
    void onShadowsChanged(const AziAlt& sun) override;
    void loadImage(int orientation, const float size[2]) override;
    SnapshotPanoramaRenderer& panorama() override { return *renderer_; }
    std::string journeyDescription() override;
    void moveViewDirectionByPixel(float dx, float dy) override { moveView(dx, dy); }
    void pinchZoom(float scale, float seconds) override;
    void rotateView(float angle) override;
    bool dismissTopOverlay() override;
    void selectPoi(std::shared_ptr<POI> poi, float seconds) override;
    void showPoiInfo(std::shared_ptr<POI> poi) override;
    void showViewpointInfo(bool flag) override;
    /// The peak the screen's sheet shows (its mark, share and lookups).
    std::shared_ptr<POI> sheetPoi() const override;
    /// The menu widget's own toggle: the photo screen hears it through its
    /// quick-menu record instead (`onQuickMenuToggled`), once.
    void onSettingsMenuToggled(bool) override {}
    void onTouchBegan(const PointF& point) override;
    void onTouchEnded(const PointF& point) override;
    bool askDownloadMoreData() override { return false; }
    void connectListeners() override;
    void layoutUi() override;
    BaseView* screenView() override;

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
    /// Whether a sheet, the binoculars or a dialog is open over the photo.
    bool overlayOpen() const;
    void goBack();
    void deletePhoto();
    void selectViewpoint();
    void editViewpointName();

    // ---- the photo itself ----------------------------------------------------------------------
    /// Writes the first sidecar of an imported photo (angles in radians). False
    /// when it could not be written, or when its path lies outside the photos
    /// folder (empty: the documents' "photos").
    static bool importImage(const std::string& imagePath, const std::string& sidecarPath,
                            std::shared_ptr<ViewPoint> viewpoint, float defaultFieldOfView,
                            float azimuth, float altitude, const std::string& photosFolder = {});
    /// Writes the first sidecar of a photo imported from the file
    /// `sourcePath` (the original, which may carry more than the copy in the
    /// photos folder): its EXIF gives the direction, the field of view (from
    /// the 35 mm focal length; `defaultFieldOfView` radians without one), the
    /// capture date and, without `viewpoint`, the position. Every import
    /// reads a photo this one way. Paths as `importImage`.
    static bool importPhoto(const std::string& sourcePath, const std::string& sidecarPath,
                            std::shared_ptr<ViewPoint> viewpoint, float defaultFieldOfView,
                            const std::string& photosFolder = {});
    /// Writes the open photo's sidecar; false (the dirty flag kept) when
    /// there is none or the file could not be written.
    bool saveMetadata(bool keepCorrections);
    void moveView(float dx, float dy);
    void onElevationOffsetChanged(float value);
    /// The eye-height control pressed or released: its hint, then the overlay.
    void onElevationOffsetControlState(int state) override;
    void showViewpointHint();
    void onViewTapped(PointF point);
    void onSilhouetteToggled(bool on);
    void onMoveToggled(bool checked);
    void onResetClicked();
    void onPeakSheetEyeClicked();
    /// The quick menu opened or closed (by the user or by the controller).
    void onQuickMenuToggled(bool open);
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
    /// The export dialog's flow: previews the choices, hands them over.
    ExportController& exportFlow();
    /// Closes an open export dialog as a tap outside it does.
    void closeExportDialog();
    /// True when nothing the export needs is still loading.
    bool exportDataReady() const;
    std::shared_ptr<CaptureData> captureResult() const { return captureResult_; }
    const SnapshotExportOptions& exportOptions() const { return exportOptions_; }
    /// What the labelled image shows, for its metadata: the viewpoint with
    /// its corrections, the capture date, and the azimuth at the picture's
    /// centre in degrees [0, 360) when the photo had a direction or was
    /// aligned (a photo without either has none to tell).
    struct ExportFacts {
        std::shared_ptr<ViewPoint> viewpoint;
        std::shared_ptr<DateTime> takenAt;
        std::optional<double> azimuthDegrees;
    };
    ExportFacts exportFacts() const;

    /// The folder every photo of this screen lies in (default: the
    /// documents' "photos"); paths outside it are refused.
    void setPhotosFolder(std::string folder) { photosFolder_ = std::move(folder); }
    const std::string& photosFolder() const { return photosFolder_; }

    // ---- state ---------------------------------------------------------------------------------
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
    /// The characters of the last export's labels and viewpoint name, which
    /// the shell draws into the high-resolution label atlas.
    const GlyphSet& hiresGlyphs() const { return hiresGlyphs_; }

private:
    /// The sidecar from what an import knows; the date and (without a
    /// viewpoint) the position come from `metadataPath`'s EXIF.
    static bool writeImportSidecar(const std::string& metadataPath, const std::string& sidecarPath,
                                   std::shared_ptr<ViewPoint> viewpoint, float fieldOfView,
                                   float azimuth, float altitude, const std::string& photosFolder);

    void endAdjusting();
    void closeQuickMenu();
    void showOverlayFor(float seconds);
    void fadeOverlayOut(float seconds);
    /// The observer position: the journey's end and the camera's local offset.
    LatLng observerPosition() const;
    void requestShadows();

    /// The peak labels over the photo (none without a POI manager).
    std::unique_ptr<PanoramaLabels> labels_;
    std::unique_ptr<SnapshotPanoramaRenderer> renderer_;
    SnapshotView* view_ = nullptr;

    std::string photosFolder_;
    SnapshotOrigin origin_ = SnapshotOrigin::Browser;
    std::shared_ptr<SnapshotMetadata> metadata_;
    std::string imagePath_;
    std::string sidecarPath_;
    bool metadataDirty_ = false;
    std::array<bool, 4> loaded_{};
    bool shadowsComplete_ = false;

    /// The peaks hidden on this photo (from its sidecar, then the user's
    /// toggles), handed to the POI manager at each load of the peaks.
    std::vector<std::int32_t> hiddenIds_;
    void noteHidden(const POI& poi);
    void sendHiddenIds();
    /// True from activation to deactivation: the saved values are the user's.
    bool holdsUserSettings_ = false;
    float savedVisibilityRange_ = 0.0f;
    std::int32_t savedMinimalElevation_ = 0;
    SnapshotExportOptions exportOptions_;
    std::shared_ptr<CaptureData> captureResult_;
    GlyphSet hiresGlyphs_{true};
    DelayedAction exportReadyCall_;
    DelayedAction exportCommandCall_;
    DelayedAction exportReleasedCall_;
    DelayedAction importHintCall_;
    std::function<bool()> exportReadiness_;
    std::unique_ptr<ExportController> exportFlow_;
};
