#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "astro/JulianDate.h"
#include "core/Display.h"
#include "core/PointF.h"

class CaptureCallback;
class ViewPoint;

/// A demo visual laid over the panorama (arrow, tap circle, white, intro and
/// ending screens, a status line). The command that shows one keeps it, so
/// that its updates and its end action reach the same visual.
class DemoVisual {
public:
    virtual ~DemoVisual() = default;
    virtual const std::string& name() const = 0;
    /// Anchor number (tl 0 .. br 8) and position (vertical first, pixels).
    virtual void place(int anchor, PointF position) = 0;
    virtual int anchor() const = 0;
    virtual PointF position() const = 0;
    /// Mode: 1 arrow, 2 tap circle, 3 white, 4 intro, 5 ending, 6 text only;
    /// resets the offset.
    virtual void setMode(int mode, const std::string& text) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setAngle(float radians) = 0;
    virtual void setWrapped(bool wrapped) = 0;
    virtual void setZIndex(float depth) = 0;
    /// Glides the offset from the placed position (at once for 0 seconds).
    virtual void moveOffsetTo(PointF offset, float seconds) = 0;
    /// Fades out; the screen removes it once it is transparent.
    virtual void hide(float seconds) = 0;
};

/// A point of interest visible in the panorama: its id and its place on the
/// screen (vertical first, normalised device coordinates -1..1).
struct DemoVisiblePoi {
    std::int32_t id = 0;
    PointF placement;
    /// World position in projected metres, y first.
    PointF world;
};

/// The widgets of the screens that the ui words work, as a presenter would.
/// Views are named as the screens name them ("camera", "gps2", ...). Every
/// operation on a missing widget does nothing.
class DemoWidgets {
public:
    virtual ~DemoWidgets() = default;

    // Views of the active screen.
    virtual bool hasView(const std::string& name) = 0;
    virtual bool isButton(const std::string& name) = 0;
    virtual bool isButtonEnabled(const std::string& name) = 0;
    /// Selection as the toolkit makes it: nothing when equal; listeners unless silent.
    virtual void setButtonSelected(const std::string& name, bool selected, bool silent) = 0;
    /// Arms a click at the button's centre for its next update.
    virtual void queueClick(const std::string& name) = 0;
    virtual int viewAnchor(const std::string& name) = 0;
    virtual PointF viewPosition(const std::string& name) = 0;

    // Live screen.
    virtual void setGpsButtonState(int state) = 0;
    virtual void startShutterAnimation() = 0;
    /// Deselects the thumbnail silently and shows the image in it.
    virtual void showThumbnail(const std::string& path, float seconds, float fade) = 0;
    virtual void showCompassCalibration() = 0;
    virtual void hideHorizon(float seconds) = 0;
    virtual void deselectCameraButton() = 0;
    virtual bool setLiveSlider(float value, float seconds) = 0;

    // Controls of the active screen.
    virtual float elevationOffsetValue() = 0;
    virtual void setElevationOffsetValue(float value) = 0;
    virtual void highlightElevationOffset() = 0;
    /// Selected flag without listeners.
    virtual void setElevationOffsetSelected(bool selected) = 0;
    virtual PointF binocularsCentre() = 0;
    /// Puts the binoculars' centre there and shows them (0.01 s).
    virtual void placeBinoculars(PointF centre) = 0;
    virtual void moveBinocularsBy(PointF offset, float seconds) = 0;
    virtual void showBinoculars() = 0;
    /// "peakinfo" or "viewpointinfo": "expand", "collapse" or "hide".
    virtual void sheetAction(const std::string& sheet, const std::string& action) = 0;
    virtual void presentExportDialog(const std::vector<std::string>& selectedOptions,
                                     float fade) = 0;
    virtual void hideDialogs(float seconds) = 0;

    // Pop-ups.
    virtual void showMessage(const std::string& text, float seconds) = 0;
    virtual void hidePopups() = 0;
    virtual void showImageAdjustmentHint(const std::string& text, bool still) = 0;
    virtual void hideImageAdjustmentHint() = 0;

    // Points of interest on the active screen.
    virtual std::optional<DemoVisiblePoi> findVisiblePoi(std::int32_t id) = 0;
    virtual void selectPoi(std::int32_t id) = 0;
    virtual void setPoiHidden(std::int32_t id, bool hidden) = 0;
    /// Links a pink favourite mark (not stored) to the POI.
    virtual void markPoi(std::int32_t id, double latitude, double longitude) = 0;
    virtual void showViewpointInfo() = 0;
    virtual void closeUi(int mode) = 0;

    // Demo visuals.
    virtual std::shared_ptr<DemoVisual> createVisual(const std::string& name) = 0;
    virtual void presentVisual(const std::shared_ptr<DemoVisual>& visual, float fade) = 0;
    virtual std::shared_ptr<DemoVisual> findVisual(const std::string& name) = 0;
};

/// Everything a demo program does to the engine: the engine root's calls,
/// the active renderer, the astronomy date, captures and the shell's command
/// queue. The application's back end works on the engine root; tests use a
/// recording one.
class DemoEngine {
public:
    virtual ~DemoEngine() = default;

    /// Appends a command for the shell (never as unique).
    virtual void queueCommand(const std::string& text) = 0;
    /// Downloads, elevation grids, POI calculation, renderer data and reveal
    /// state, and with the flag the elevation loader. Never creates the
    /// download controller.
    virtual bool isLoading(bool includingElevationLoader) = 0;
    /// Makes the active renderer draw the next frames.
    virtual void invalidate() = 0;

    // Screens.
    virtual bool isLiveActive() = 0;
    virtual bool isSnapshotActive() = 0;
    virtual void showLiveView(bool transition) = 0;
    virtual void showSnapshotView(bool transition) = 0;
    virtual void startLoadingSnapshot(const std::string& image, const std::string& sidecar,
                                      int origin, float seconds) = 0;
    virtual void loadLiveSnapshotFiles(const std::string& image, const std::string& sidecar,
                                       int mode, float seconds) = 0;
    virtual void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animate,
                               float seconds) = 0;
    /// The active controller's viewpoint on a visible POI; empty when the POI
    /// is not visible.
    virtual std::shared_ptr<ViewPoint> viewpointAtVisiblePoi(std::int32_t id) = 0;

    // Camera controller.
    virtual void setCameraDemoMode(bool on) = 0;
    virtual void setCameraViewBlend(float value, float seconds) = 0;
    virtual void startCameraCapture() = 0;
    virtual void stopCameraCapture() = 0;
    virtual void startShutterTimer() = 0;

    // The active renderer. Directions are (altitude, azimuth) in radians.
    virtual PointF viewDirection() = 0;
    virtual PointF targetViewDirection() = 0;
    virtual void setViewDirection(PointF direction, float seconds) = 0;
    virtual void setFieldOfView(float radians, float seconds) = 0;
    virtual void setElevationOffset(float metres, float seconds) = 0;
    virtual void setCenterOffset(PointF offset, float seconds) = 0;
    virtual void setZoom(float zoom, float seconds) = 0;
    virtual void setRoll(float radians, float seconds) = 0;
    virtual void setAzimuthCorrection(float radians, float seconds) = 0;
    /// The snapshot renderer's blend (silhouette): in or out.
    virtual void fadeSnapshot(bool in, float seconds) = 0;
    virtual std::string rendererStatusText() = 0;
    virtual std::string versionText() = 0;

    // Astronomy.
    virtual void setAstroUseNow() = 0;
    virtual void setAstroDate(const JulianDate& date) = 0;
    /// The calendar's fixed date; none while it follows the clock.
    virtual std::optional<JulianDate> astroFixedDate() = 0;

    // Captures.
    /// The display metrics in use (the capture's while one is displayed).
    virtual Display currentDisplay() = 0;
    virtual void startCapture(CaptureCallback* receiver, const std::string& name,
                              const Display& display) = 0;

    /// The screens' widgets; null where the screens have none.
    virtual DemoWidgets* widgets() = 0;

    /// Once per frame, whether a program runs or not: movements that the
    /// back end runs itself go on.
    virtual void stepFrame(double seconds) { (void)seconds; }
};
