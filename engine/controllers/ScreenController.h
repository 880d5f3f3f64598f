#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "controllers/AppComponents.h"
#include "core/BaseController.h"
#include "core/LatLng.h"
#include "core/PointF.h"
#include "core/Stopwatch.h"
#include "core/WorldMeters.h"
#include "data/DownloadJob.h"
#include "ui/widgets/DragTracker.h"

class BaseView;
class LocalHistoryStorage;
class MainApp;
class PanoramaRenderer;
class ScreenDeveloperTools;
class ScreenDialogs;
class UiButton;
class UiDeveloperDialog;
class UiMarkFilter;
class UiSettingsMenu;
class UiSlider;
class ViewPointJourney;
struct AziAltJd;

/// The widgets of a screen's view that the quick-menu handlers drive; any may
/// be empty. The view presents the date/time picker and takes view state 0.
struct ScreenMenuWidgets {
    BaseView* view = nullptr;
    std::shared_ptr<UiSettingsMenu> settingsMenu;
    std::shared_ptr<UiSlider> slider;
    std::shared_ptr<UiButton> dateTimeButton;
    std::shared_ptr<UiMarkFilter> markFilter;
};

/// The behaviour both screen controllers share, behind the engine root's
/// `BaseController` interface: the lifecycle (wired once on the first
/// start), the render state, the current journey with its pending
/// viewpoint, the reactions to worker results, the download question cycle
/// and the handlers of gestures, settings, sheets and sharing. Subclasses
/// supply the renderer and override what their screen does differently.
///
/// Render state (kept by the renderer): 0 paused, 1 active, 2 flying. Setting
/// a different value stores it, tells the state listeners in order, sets the
/// redraw flag and asks for three frames; the present value changes nothing.
///
/// Engine thread only.
class ScreenController : public BaseController, public DownloadJob::Callback {
public:
    enum RenderState : int { Paused = 0, Active = 1, Flying = 2 };

    /// Seconds a "later" answer keeps the download question away.
    static constexpr double kDownloadQuestionDeferral = 7200.0;
    /// Seconds the confirmation of a hidden category's switch stays.
    static constexpr float kSwitchConfirmationSeconds = 4.0f;

    /// `components` is the application's component set (an empty one when
    /// null).
    ScreenController(MainApp& main, std::shared_ptr<const AppComponents> components);
    ~ScreenController() override;

    // ---- download reports --------------------------------------------------------------
    void onDownloadQuestion(std::uint64_t bytes) override;
    void onDownloadQuestionSizeUnknown(const std::string& reason) override;
    void onDownloadProgress(std::uint64_t receivedBytes, std::uint64_t totalBytes,
                            float fraction) override;
    void onDownloadFinished(int jobType, int requestCount,
                            std::shared_ptr<ViewPoint> viewPoint) override;
    void onDownloadMessage(const std::string& text, bool isError) override;
    /// Closes the progress and says why; "Retry" starts the download again.
    void onDownloadFailed(const std::string& text, bool canRetry) override;

    // ---- lifecycle ---------------------------------------------------------------------------
    void start() override;
    virtual void stop();
    void release() override;
    void update(bool resized, double seconds) override;
    void pause() override;
    void resume() override;
    void startFadeIn(int mode, bool flag) override;
    void deactivate() override;

    // ---- viewpoints and journeys ---------------------------------------------------------
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animated, int mode) override = 0;
    void loadSnapshot(std::shared_ptr<SnapshotData> request) override;
    virtual bool startJourney(std::shared_ptr<ViewPointJourney> journey, bool checkData);
    virtual void reloadViewpoint(bool animated, int mode);
    void updatePoiObserver() override;
    virtual void setViewpointName(const std::string& name);
    virtual void setViewpointElevation(float metres);
    virtual void moveViewDirectionByPixel(float dx, float dy) = 0;
    virtual void pinchZoom(float factor, float seconds) = 0;
    virtual void rotateView(float angle);
    /// Closes the topmost overlay; true when one was closed.
    virtual bool dismissTopOverlay();
    virtual void handleCheatcode(const std::string& text);

    // ---- worker results ----------------------------------------------------------------------
    void onElevationDataLoaded(int stage) override;
    void onPoisLoaded(int count) override;
    void onMarksChanged(int stage) override;
    void onShadowsChanged(const AziAlt& sun) override;
    virtual void hideDownloadProgress();
    /// Starts the download that failed again.
    void retryDownload();
    virtual void updatePoiRange(const PointF& position);
    void onClosestPoi(float distance) override;
    void requestRedraw() override;
    virtual void loadImage(int orientation, const float size[2]);
    void onMarkCreatedOrUpdated(std::shared_ptr<POIMark> mark) override;
    void onMarkPoiCreated(std::shared_ptr<POI> poi) override;
    void setViewState(int state) override;
    /// Selects a POI in the overlay; an empty pointer clears the selection.
    virtual void selectPoi(std::shared_ptr<POI> poi, float seconds) = 0;
    virtual void showViewpointInfo(bool flag);

    // ---- renderer and wiring ---------------------------------------------------------------
    FrameRenderer* renderer() override;
    /// The screen's panorama renderer.
    virtual PanoramaRenderer& panorama() = 0;
    /// The screen's widget tree; null while the screen has none.
    virtual BaseView* screenView() { return nullptr; }
    std::string journeyDescription() override;
    std::shared_ptr<ViewPoint> journeyTarget() const override;
    virtual void logViewpoint();
    virtual void connectListeners();
    /// The registrations on the widget tree: touches, pinch and wheel, the
    /// label selection, the logo, joystick, slider, date/time button and
    /// progress pop-up.
    void connectViewListeners(BaseView& tree);
    virtual void layoutUi();
    virtual void updateMenuHighlights();
    virtual void updateMarkStats();
    virtual void onRenderStateChanged(int state);
    /// True while a "later" answer keeps the download question away.
    virtual bool isDownloadQuestionBlocked();
    /// True when a journey to a place with missing data is not started
    /// (the download job asks the user instead).
    virtual bool askDownloadMoreData() = 0;
    virtual void loadPendingViewpoint();
    virtual void downloadLater();
    virtual void downloadNow();
    virtual void spareHook() {}

    // ---- fly-to and gestures ----------------------------------------------------------------
    virtual void onFlyHalfway();
    virtual void onFlyFinished();
    virtual void onAnimationsStopped();
    virtual void showPoiInfo(std::shared_ptr<POI> poi);
    virtual void onTouchBegan(const PointF& point);
    virtual void onTouchMoved(const PointF& point);
    virtual void onTouchEnded(const PointF& point);
    virtual void onTouchLeft(const PointF& point);
    /// Two fingers: the vectors between them before and now.
    virtual void onPinch(const std::pair<PointF, PointF>& vectors);
    /// Wheel delta and scroll offset.
    virtual void onScroll(const std::pair<float, PointF>& scroll);
    virtual void onCameraElevationOffsetChanged(float metres);
    virtual void onCameraPositionChanged(PointF& position);

    // ---- settings -------------------------------------------------------------------------------
    virtual void onDisplayOptionChanged();
    virtual void onFontSizeChanged(int size);
    virtual void onDebugOptionChanged(bool value);
    virtual void onMapSourceChanged(int source);
    virtual void onDistanceUnitChanged(int unit);
    virtual void onCoordinateFormatChanged(int format);
    virtual void onVisibilityRangeChanged(float metres);
    virtual void onMinimalElevationChanged(int metres);
    virtual void onMarkFilterChanged(int mask);
    virtual void addToHistory(std::shared_ptr<ViewPointJourney> journey);
    virtual void onDeviceOrientationChanged();
    virtual void onSettingsMenuToggled(bool open);
    virtual void onMenuItem(const std::string& id);
    virtual void onDateTimeButton();
    virtual void onSliderValueChanged(double value);
    virtual void onSliderReset();
    virtual void setMarkFilter(int mask);
    virtual void onLogoClicked();
    /// `UiView::State` of the joystick (1 pressed).
    virtual void onJoystickState(int state);
    virtual void onAstroDateChanged(double julianDay);
    virtual void onSunPositionChanged(const AziAltJd& sun);
    virtual void onElevationOffsetControlState(int state);
    /// The eye's height above the ground as a hint under the view.
    void showElevationHint();
    /// Keeps the view's menu widgets and binds their listeners to the
    /// handlers above; once per view, before the menu is used.
    void attachMenuWidgets(ScreenMenuWidgets widgets);
    const ScreenMenuWidgets& menuWidgets() const noexcept { return menuWidgets_; }
    virtual void askCancelDownload();
    virtual void cancelDownload();
    virtual void showCameraPositionHint();
    /// In debug mode, when none is open: opens the developer dialog at the
    /// top right of the screen's view.
    virtual void showDeveloperDialog();
    /// The open developer dialog; empty when none.
    const std::shared_ptr<UiDeveloperDialog>& developerDialog() const noexcept {
        return developerDialog_;
    }

    // ---- sheets: marks, sharing, references ----------------------------------------------
    virtual void editPoiMark();
    virtual void onPeakSheetClosed();
    virtual void copyPoiCoordinates();
    virtual void sharePoiGeoUri();
    virtual void sharePoiGpx();
    virtual void sharePoiKml();
    virtual void lookupWikipedia();
    virtual void lookupOsm();
    virtual void lookupGeonames();
    virtual void editViewpointMark();
    virtual void shareViewpoint();
    virtual void copyViewpointCoordinates();
    virtual void shareViewpointGeoUri();
    virtual void shareViewpointGpx();
    virtual void shareViewpointKml();
    /// The POI the peak sheet shows; empty when none.
    virtual std::shared_ptr<POI> sheetPoi() const;
    /// Whether the peak sheet is open, and closing it.
    bool peakSheetOpen() const { return sheetPoi() != nullptr; }
    void hidePeakSheet();
    /// The object id of the user mark at the journey's target (created when
    /// missing); empty without a journey.
    std::string viewpointMarkId();

    // ---- non-virtual -----------------------------------------------------------------------------
    /// A short message in the screen's dialogs, else the engine's pop-ups.
    void showMessage(const std::string& text, float seconds);
    /// Tells the person once when a store could only be opened for reading.
    void tellReadOnlyStores();
    /// While a camera or photo is shown: remembers the projection setting and
    /// switches to the perspective projection; `restoreProjection` writes the
    /// remembered value back (an equal value changes nothing). A restore that
    /// arrives while another screen is shown (the camera stops late, after
    /// the photo screen opened) waits until this screen fades in again, so it
    /// never changes the other screen's projection.
    void forceDefaultProjection();
    void restoreProjection();
    void applySavedProjection();
    /// Sets the render state (see the class comment).
    void setRenderState(int state);
    int renderState();
    bool isStarted() const noexcept { return started_; }
    std::shared_ptr<ViewPointJourney> journey() const { return journey_; }
    std::shared_ptr<ViewPoint> pendingViewpoint() const { return pendingViewpoint_; }
    int pendingViewpointMode() const noexcept { return pendingViewpointMode_; }
    const Stopwatch& downloadQuestionTimer() const noexcept { return downloadQuestionTimer_; }
    bool newDataQuestion() const noexcept { return newDataQuestion_; }
    /// Where dialogs, messages and hints go; may be null (then they are only logged).
    void setDialogs(std::shared_ptr<ScreenDialogs> dialogs) { dialogs_ = std::move(dialogs); }
    ScreenDialogs* dialogs() const { return dialogs_.get(); }
    MainApp& mainApp() const { return main_; }
    /// The application's components, typed.
    const AppComponents& components() const { return *components_; }
    /// The viewpoint history journeys are added to; may be null.
    void setHistory(std::shared_ptr<LocalHistoryStorage> history) { history_ = std::move(history); }
    /// Whether the POI range follows the camera during a flight.
    void setPoiUpdatesWhileFlying(bool on) noexcept { poiUpdatesWhileFlying_ = on; }
    /// The running flight passed its halfway point.
    bool flyingSecondHalf() const noexcept { return flyingSecondHalf_; }
    /// The local-plane offset of a walk: `origin` plus (to - from) in local
    /// metres at the viewpoint's latitude; (0, 0) with `reset`.
    static PointF localOffsetOf(const ViewPoint& viewpoint, PointF origin, const WorldMeters& from,
                                const WorldMeters& to, bool reset);

protected:
    /// Where a POI stands, for its peak sheet.
    static LatLng poiPosition(const POI& poi);
    /// Every grid is in and the observer's ground elevation known: the POI
    /// visibility passes run again from the camera's place over the complete
    /// terrain (updateObserver drops the change while the POIs still load).
    void observeFromCamera();
    /// The finest grid's ground at `position` (the journey's end); where the
    /// grid holds no data there, or is being rewritten, the target's own
    /// elevation or the present ground.
    float destinationElevation(const PointF& position);
    /// Whether the finest grid is loaded and has no elevation at `position`.
    bool groundMissingAt(const PointF& position);
    /// The download question, with the size text in brackets.
    void askToDownload(const std::string& size);
    /// Whether any offline area is installed; true when that is not known.
    bool hasInstalledData();
    /// Holds a viewpoint until the flight ends; the newest wins.
    void setPendingViewpoint(std::shared_ptr<ViewPoint> viewpoint, int mode);
    void pushLookup(const char* type, bool withLanguage);
    /// Creates the missing tile stores of the kinds now required (errors logged).
    void prepareTileStores();
    /// Binds the setting and astronomy observers of the menu handlers.
    void connectMenuObservers();
    /// Binds the developer and display settings, the device orientation, the
    /// renderer's camera and the sun to their handlers.
    void connectSettingObservers();

    MainApp& main_;
    std::shared_ptr<const AppComponents> components_;
    std::shared_ptr<ViewPointJourney> journey_;
    std::shared_ptr<ViewPoint> pendingViewpoint_;
    int pendingViewpointMode_ = 0;
    int savedProjection_ = 0;
    bool projectionRestorePending_ = false;
    int snapshotOrigin_ = 3;
    std::string snapshotImagePath_;
    std::string snapshotSidecarPath_;
    bool snapshotModified_ = false;
    bool started_ = false;
    bool wired_ = false;
    Stopwatch downloadQuestionTimer_;
    bool newDataQuestion_ = false;
    /// Said when the elevation of the place being reloaded has arrived.
    std::string messageAfterReload_;
    float messageAfterReloadSeconds_ = 2.5f;
    /// The running tile update was started by a category switch: it says
    /// nothing of its own when it ends (a failure is still told), but the
    /// switch's confirmation again once the reloaded place stands.
    bool quietTileUpdate_ = false;
    std::string switchConfirmation_;
    std::shared_ptr<ScreenDialogs> dialogs_;
    std::shared_ptr<LocalHistoryStorage> history_;
    bool poiUpdatesWhileFlying_ = false;
    bool flyingSecondHalf_ = false;
    /// Horizontal and vertical panning with its fling.
    DragTracker panX_;
    DragTracker panY_;
    bool joystickPressed_ = false;
    std::shared_ptr<POI> sheetPoi_;
    ScreenMenuWidgets menuWidgets_;
    /// What the developer dialog acts on; made with the first dialog and
    /// declared first, so that it outlives the dialog.
    std::unique_ptr<ScreenDeveloperTools> developerTools_;
    std::shared_ptr<UiDeveloperDialog> developerDialog_;
    /// Observers in process-wide lists (the settings) hold this weakly.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
