#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controllers/AppComponents.h"
#include "controllers/ScreenController.h"
#include "core/LatLng.h"
#include "ui/widgets/UiView.h"

class AstroManager;
class CameraControllerApp;
class GraphicsContext;
class LivePanoramaRenderer;
class LiveView;
class MainApp;
class PanoramaLabels;
class POIManager;
class PopupController;

/// The live screen: the terrain panorama around the observer's viewpoint,
/// over the camera picture when the camera runs. A new viewpoint walks (up to
/// 400 m), flies (up to 300 km) or teleports there; during a flight only the
/// newest viewpoint waits for the flight's end. It hands the grids and
/// shadows the workers deliver to its renderer and tells the shell of every
/// journey it started ("viewpoint changed").
class LiveController : public ScreenController {
public:
    /// Walks up to this distance in metres (inclusive).
    static constexpr double kWalkDistance = 400.0;
    /// Flies up to this distance in metres (inclusive), teleports beyond.
    static constexpr double kFlyDistance = 300000.0;

    /// The component set must hold the graphics context (std::invalid_argument
    /// otherwise); the other components may be missing.
    LiveController(MainApp& main, std::shared_ptr<const AppComponents> components);
    ~LiveController() override;

    /// The travel mode for a new viewpoint `distance` metres from the
    /// current journey's end (strict comparisons: exactly 400 m walks,
    /// exactly 300000 m flies).
    static int chooseTravelMode(bool vertexTextures, bool animated, bool hasJourney,
                                double distance, int mode);

    /// Whether a "later" answer `elapsed` seconds ago still keeps the
    /// download question away (strictly less than two hours).
    static bool questionDeferred(bool timerRunning, double elapsed);

    void pause() override;
    /// The frame, then the arrival's framing once its labels are in.
    void update(bool resized, double seconds) override;
    /// The view tilt (radians, up positive) that brings the highest of the
    /// summit anchors (device y, from -1 at the bottom to 1 at the top) down
    /// to `targetY` for a vertical field of view; 0 when none stands above
    /// it, at most `kMaxArrivalTilt`.
    static float arrivalTilt(const std::vector<float>& anchors, float targetY, float verticalFov,
                             bool cylindrical);
    static constexpr float kMaxArrivalTilt = 0.5f;
    /// An arrival widens its view up to this field of view (60°) to bring
    /// a summit into it.
    static constexpr float kMaxArrivalFieldOfView = 1.0471976f;
    /// A view as an arrival's framing sees it: direction (radians; altitude
    /// positive looks down), field of view across the longer side and the
    /// window's width over its height.
    struct ArrivalView {
        float azimuth = 0.0f;
        float altitude = 0.0f;
        float fieldOfView = 0.0f;
        float aspectRatio = 1.0f;
        bool cylindrical = false;
    };
    /// Where a summit stands from the eye: compass azimuth and elevation
    /// angle, radians.
    struct SummitSight {
        float azimuth = 0.0f;
        float elevation = 0.0f;
    };
    /// The view that brings a summit (of these, best first) into the
    /// middle columns, below the band row `bandY` (device y) and well above
    /// the bottom: it keeps the direction and widens the view up to
    /// `kMaxArrivalFieldOfView` where that shows the best one it can, else
    /// (when `mayTurn`) turns to face the nearest one it can show, and
    /// tilts at most `kMaxArrivalTilt`. None when no summit can be shown so.
    static std::optional<ArrivalView> viewOfSummits(const ArrivalView& view,
                                                    const std::vector<SummitSight>& summits,
                                                    float bandY, bool mayTurn);
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animated, int mode) override;
    bool startJourney(std::shared_ptr<ViewPointJourney> journey, bool checkData) override;
    void moveViewDirectionByPixel(float dx, float dy) override;
    /// Looks in a direction given from outside (radians) at once; a given
    /// altitude takes the place of the arrival's own framing, a given
    /// azimuth keeps the arrival from turning away from it. What is not
    /// given stays as it is.
    void lookAt(std::optional<float> azimuth, std::optional<float> altitude);
    void pinchZoom(float factor, float seconds) override;
    void rotateView(float angle) override;
    void selectPoi(std::shared_ptr<POI> poi, float seconds) override;
    void showPoiInfo(std::shared_ptr<POI> poi) override;
    bool dismissTopOverlay() override;
    BaseView* screenView() override;
    LiveView& liveView();
    void onElevationDataLoaded(int stage) override;
    void onShadowsChanged(const AziAlt& sun) override;
    void onFlyFinished() override;
    bool isDownloadQuestionBlocked() override;
    bool askDownloadMoreData() override { return true; }
    void downloadLater() override;
    void updatePoiRange(const PointF& position) override;
    std::string journeyDescription() override;
    void connectListeners() override;

    // The buttons, sheets and taps of the live screen.
    /// Field-of-view limits of the zoom buttons (2° and 110°).
    static constexpr float kZoomMinFieldOfView = 0.034906585f;
    static constexpr float kZoomMaxFieldOfView = 1.9198622f;
    /// A press at least this long (seconds) is a long press, not a click.
    static constexpr double kLongPressSeconds = 3.0;
    void onMenuClick(const UiView::TouchEvent& event);
    void onCameraClick(const UiView::TouchEvent& event);
    void onZoomInClick();
    void onZoomOutClick();
    void onThumbnailClick();
    void onCalibrationClick();
    void onResetClick();
    void toggleFovCorrectionSlider();
    void onPeakSheetAction();
    void onShutterClick();
    /// A click on the compass (`holdSeconds` the press time): switches the
    /// compass between following and aligning when it can steer, else
    /// explains how to turn it on or that there is none. The hint type
    /// shown last (0 activate, 2 no compass; -1 none) is kept for checks.
    void onCompassClick(double holdSeconds);
    /// Asks the shell for the hidden-mode word.
    void onCompassLongPress();
    int lastCompassHint() const noexcept { return lastCompassHint_; }
    /// Starts or stops following the GPS position.
    void onGpsClick();
    /// Adds the GPS altitude and its accuracy to a GPS viewpoint's line, or not.
    void onGpsLongPress();
    bool showsGpsAltitude() const noexcept { return showGpsAltitude_; }
    /// A tap on the panorama that no widget took (pixels, vertical first).
    void onPanoramaTap(const PointF& point);
    /// Points the show-me pointer at the POI of that database id.
    void showMe(std::int64_t poiId);
    void showCompassCalibration(bool stillPose);
    /// Remembers the snapshot the shell stored and shows its thumbnail when
    /// the shell wrote one.
    /// The shell saved the photo of a snapshot (its pixel size and path):
    /// the camera controller writes its sidecar, and the thumbnail shows.
    void saveSnapshotThumbnail(float imageWidth, float imageHeight, const std::string& imagePath);

    // The camera's, the motion controller's and the settings' events.
    /// The base layout, then the controls that follow the compass, the
    /// camera, the debug flag and the grid setting.
    void layoutUi() override;
    /// The base marks; the "date" entry while the sky is not at the clock's time.
    void updateMenuHighlights() override;
    /// The base behaviour; the label layers show only while the screen runs
    /// (not paused, not flying).
    void onRenderStateChanged(int state) override;
    void onCaptureChanged(bool capturing);
    /// A second after capture starts: the shutter shows where snapshots can be taken.
    void onCameraSettled(bool argument);
    void onCameraSettledLong(bool argument);
    void onSnapshotProgress(bool inProgress);
    void onCameraZoomed();
    void onSunOrMoonShown(bool on);
    void onFovCorrectionChanged();
    void onGridSettingChanged(bool on);
    /// The location controller's state on the GPS button (0 idle, 1
    /// searching, 2 usable fix).
    void onGpsStateChanged(int state);
    /// The accuracy text of an accepted fix under the GPS button for 5 s;
    /// an empty text hides it.
    void onGpsAccuracy(const std::string& text);

    PanoramaRenderer& panorama() override;
    LivePanoramaRenderer& livePanorama() { return *renderer_; }
    /// Every elevation grid of the current viewpoint has arrived.
    bool elevationComplete() const;
    /// Shadows were computed for the current viewpoint's grids.
    bool shadowsComplete() const { return shadowsComplete_; }
    /// The drag hint of the camera screen was shown in this run.
    bool dragHintShown() const noexcept { return dragHintShown_; }
    void setDragHintShown() noexcept { dragHintShown_ = true; }
    const std::string& lastSnapshotPath() const noexcept { return lastSnapshotPath_; }
    void setLastSnapshotPath(std::string path) { lastSnapshotPath_ = std::move(path); }
    /// The peak labels of the screen; none without a POI manager.
    PanoramaLabels* labels() { return labels_.get(); }
    /// The POI passes are finished and every label has faded in (true
    /// without a POI manager).
    bool labelsComplete() const;
    /// Why a panorama shows no summit labelled, as the key of its text:
    /// no elevation under the eye, no peak known around the place, none of
    /// them in sight from the eye, or those in sight lie outside the view.
    static const char* noLabelsReasonKey(bool bareGround, std::size_t poisAround,
                                         std::size_t summitsInSight);
    /// The key for the shown place, once its picture is complete; empty
    /// while it is not, or without a place.
    std::string noLabelsReason();
    void onPoisLoaded(int count) override;

private:
    /// Binds the live screen's buttons and the tap on the panorama.
    void connectButtons();
    void requestShadows();
    CameraControllerApp* camera() const;
    PopupController* popupController() const;
    int compassAttitude() const;
    /// A new viewpoint: the hint check runs 10 s later, unless the first
    /// start has shown its location step.
    void armHintCheck();
    /// After an arrival: the summits in the middle of the view that stand
    /// in the label band or above the window (near a high viewpoint on a
    /// short wide window) come down below it as the view tilts up, so they
    /// can be labelled. Once per arrival, not after the user turned the view.
    void frameArrivalSummits();
    /// An arrival whose view shows no labelled summit while the place has
    /// visible ones: the best one it can bring into view is turned or
    /// widened to, then tilted to. Whether it did.
    bool showArrivalSummit(float bandY);

    GraphicsContext& graphics_;
    AstroManager* astro_;
    POIManager* pois_;
    std::unique_ptr<PanoramaLabels> labels_;
    std::unique_ptr<LivePanoramaRenderer> renderer_;
    std::string lastSnapshotPath_;
    bool dragHintShown_ = false;
    std::array<bool, 4> loaded_{};
    bool shadowsComplete_ = false;
    /// An arrival whose summits are still to be framed.
    bool arrivalFraming_ = false;
    /// The framing still to come is the last tilt after a turn or widening.
    bool arrivalRefining_ = false;
    /// The place last asked for, and whether a direction given for it
    /// (a link's azimuth) keeps its arrival from turning.
    std::optional<LatLng> requestedPlace_;
    bool directionGiven_ = false;
    bool showGpsAltitude_ = false;
    int lastCompassHint_ = -1;
};
