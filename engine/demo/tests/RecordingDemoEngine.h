/*
 * Plays the application behind the demo code, so tests can check what a command asked for without
 * a screen. Requests from the engine half, the widget half and the visuals go into one shared
 * list, which keeps their order across all three. Most requests change nothing else, so a getter
 * goes on answering from its field until a test sets it; the exceptions store what they are given
 * and hand it back later. A few calls leave no line and show only in a field. The list grows until
 * a test clears it.
 */
#pragma once

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Capture.h"
#include "core/CommandQueue.h"
#include "core/ViewPoint.h"
#include "demo/DemoEngine.h"

/// A back end that records every call as one line of text ("setZoom(1, 0)")
/// and answers from plain fields that a test sets. The shell's commands go
/// to a real command queue.
class RecordingDemoEngine : public DemoEngine, public DemoWidgets {
public:
    // Holds a plain reference to the engine and logs through it, so a shared pointer to a visual
    // must not be used after the engine is gone.
    class Visual : public DemoVisual {
    public:
        Visual(RecordingDemoEngine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
        const std::string& name() const override { return name_; }
        void place(int anchor, PointF position) override {
            anchor_ = anchor;
            position_ = position;
            // The vertical coordinate is the first member of the pair and is therefore printed
            // first.
            engine_.log("visual.place({}, {}, {}, {})", name_, anchor, position.first,
                        position.second);
        }
        int anchor() const override { return anchor_; }
        PointF position() const override { return position_; }
        void setMode(int mode, const std::string& text) override {
            mode_ = mode;
            text_ = text;
            // The quotes make an empty text visible as '' in the expected line.
            engine_.log("visual.setMode({}, {}, '{}')", name_, mode, text);
        }
        // Leaves no line, so a text refreshed in every frame does not disturb comparisons of the
        // whole list; read text_ instead.
        void setText(const std::string& text) override { text_ = text; }
        void setAngle(float radians) override {
            // Rounded to four decimals, so 90 degrees reads 1.5708. The angle is not stored.
            engine_.log("visual.setAngle({}, {:.4f})", name_, radians);
        }
        void setWrapped(bool wrapped) override {
            engine_.log("visual.setWrapped({}, {})", name_, wrapped);
        }
        void setZIndex(float) override {}
        // Only logged: position() goes on answering with the last place().
        void moveOffsetTo(PointF offset, float seconds) override {
            engine_.log("visual.moveOffsetTo({}, {}, {}, {})", name_, offset.first,
                        offset.second, seconds);
        }
        // The visual stays registered with the engine, so findVisual still returns it after
        // hiding.
        void hide(float seconds) override { engine_.log("visual.hide({}, {})", name_, seconds); }

        int mode_ = 0;
        std::string text_;

    private:
        RecordingDemoEngine& engine_;
        std::string name_;
        int anchor_ = 4;
        PointF position_;
    };

    template <typename... Args>
    void log(fmt::format_string<Args...> format, Args&&... args) {
        // The expected strings in the tests depend on fmt's default output: a float prints in its
        // shortest form (1.0f as "1", 0.25f as "0.25") and a bool as true or false.
        calls.push_back(fmt::format(format, std::forward<Args>(args)...));
        spdlog::debug("engine: {}", calls.back());  // one ordered trace with the demo's lines
    }
    /// The recorded calls that begin with the prefix.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        // Copies in recorded order. The result is empty when nothing matches, so a caller using
        // back() needs at least one match.
        std::vector<std::string> out;
        for (const auto& call : calls) {
            if (call.starts_with(prefix))
                out.push_back(call);
        }
        return out;
    }
    std::vector<std::string> drainQueue() {
        std::vector<std::string> out;
        // Removes what it returns, so a second call gives an empty list until something new is
        // queued.
        while (!queue.isEmpty())
            out.push_back(queue.dequeue());
        return out;
    }

    // ---- DemoEngine ----
    void queueCommand(const std::string& text) override {
        spdlog::debug("shell: {}", text);
        // Goes to the queue and the debug log but not into calls; tests read it with drainQueue().
        queue.push(text, false);
    }
    bool isLoading(bool includingElevationLoader) override {
        // A busy elevation loader counts only if the caller asks for it: with just
        // elevationLoaderBusy set, isLoading(true) is true and isLoading(false) is false.
        return loading || (includingElevationLoader && elevationLoaderBusy);
    }
    void invalidate() override { ++invalidations; }
    bool isLiveActive() override { return liveActive; }
    bool isSnapshotActive() override { return snapshotActive; }
    // Does not touch liveActive or snapshotActive; a test that needs the screen to change sets
    // both flags itself.
    void showLiveView(bool transition) override { log("showLiveView({})", transition); }
    void showSnapshotView(bool transition) override { log("showSnapshotView({})", transition); }
    void startLoadingSnapshot(const std::string& image, const std::string& sidecar, int origin,
                              float seconds) override {
        log("startLoadingSnapshot({}, {}, {}, {})", image, sidecar, origin, seconds);
    }
    void loadLiveSnapshotFiles(const std::string& image, const std::string& sidecar, int mode,
                               float seconds) override {
        log("loadLiveSnapshotFiles({}, {}, {}, {})", image, sidecar, mode, seconds);
    }
    void loadViewpoint(std::shared_ptr<ViewPoint> viewpoint, bool animate,
                       float seconds) override {
        // Reads the viewpoint straight away, so it must not be null, and keeps no hold on it
        // afterwards.
        log("loadViewpoint({:.5f}, {:.5f}, {}, {}, {})", viewpoint->latitude(),
            viewpoint->longitude(), viewpoint->elevationOffset(), animate, seconds);
    }
    std::shared_ptr<ViewPoint> viewpointAtVisiblePoi(std::int32_t id) override {
        if (!pois.contains(id))
            return nullptr;
        // The place is made up from the id and ignores the poi's own coordinates: id 12 gives
        // latitude 47.012 and longitude 9.5.
        return std::make_shared<ViewPoint>("Peak", 1, 47.0 + id * 0.001, 9.5);
    }
    void setCameraDemoMode(bool on) override { log("setCameraDemoMode({})", on); }
    void setCameraViewBlend(float value, float seconds) override {
        log("setCameraViewBlend({}, {})", value, seconds);
    }
    void startCameraCapture() override { log("startCameraCapture()"); }
    void stopCameraCapture() override { log("stopCameraCapture()"); }
    void startShutterTimer() override { log("startShutterTimer()"); }
    // setViewDirection only logs, so neither this nor the target direction follows a turn the demo
    // has asked for.
    PointF viewDirection() override { return direction; }
    PointF targetViewDirection() override { return targetDirection; }
    void setViewDirection(PointF value, float seconds) override {
        log("setViewDirection({:.4f}, {:.4f}, {})", value.first, value.second, seconds);
    }
    void setFieldOfView(float radians, float seconds) override {
        log("setFieldOfView({:.4f}, {})", radians, seconds);
    }
    void setElevationOffset(float metres, float seconds) override {
        log("setElevationOffset({}, {})", metres, seconds);
    }
    void setCenterOffset(PointF offset, float seconds) override {
        log("setCenterOffset({}, {}, {})", offset.first, offset.second, seconds);
    }
    void setZoom(float zoom, float seconds) override { log("setZoom({}, {})", zoom, seconds); }
    void setRoll(float radians, float seconds) override { log("setRoll({}, {})", radians, seconds); }
    void setAzimuthCorrection(float radians, float seconds) override {
        log("setAzimuthCorrection({:.4f}, {})", radians, seconds);
    }
    void fadeSnapshot(bool in, float seconds) override { log("fadeSnapshot({}, {})", in, seconds); }
    std::string rendererStatusText() override { return "vc:12k, t:1.0 m:3"; }
    std::string versionText() override { return "1.2.3"; }
    void setAstroUseNow() override {
        log("setAstroUseNow()");
        // The date calls do keep state: after this astroFixedDate() is empty, and after
        // setAstroDate it returns the date given there.
        fixedDate.reset();
    }
    void setAstroDate(const JulianDate& date) override {
        log("setAstroDate({:.5f})", date.julianDay());
        fixedDate = date;
    }
    std::optional<JulianDate> astroFixedDate() override { return fixedDate; }
    Display currentDisplay() override { return display; }
    void startCapture(CaptureCallback* receiver, const std::string& name,
                      const Display& metrics) override {
        log("startCapture({}, {}x{})", name, metrics.width, metrics.height);
        // Only remembers the receiver. Nothing here reports a result, so a test that needs the
        // capture to complete calls the receiver itself.
        captureReceiver = receiver;
    }
    DemoWidgets* widgets() override {
        // Checked first, so hasWidgets = false wins even when another widget back end is set.
        if (!hasWidgets)
            return nullptr;
        return widgetBackEnd ? widgetBackEnd : this;
    }
    void stepFrame(double seconds) override { framesStepped += seconds; }

    // ---- DemoWidgets ----
    bool hasView(const std::string& name) override { return views.contains(name); }
    // Every listed view counts as a button; there is no way to list one that is not.
    bool isButton(const std::string& name) override { return views.contains(name); }
    // True for unknown names as well, so it says nothing about whether the view exists.
    bool isButtonEnabled(const std::string& name) override { return !disabled.contains(name); }
    void setButtonSelected(const std::string& name, bool selected, bool silent) override {
        log("setButtonSelected({}, {}, {})", name, selected, silent);
    }
    void queueClick(const std::string& name) override { log("queueClick({})", name); }
    // The same anchor and position are given for every name, even one not in views; only hasView
    // tells a missing view apart.
    int viewAnchor(const std::string&) override { return 8; }
    PointF viewPosition(const std::string&) override { return PointF(100.0f, 50.0f); }
    void setGpsButtonState(int state) override { log("setGpsButtonState({})", state); }
    void startShutterAnimation() override { log("startShutterAnimation()"); }
    void showThumbnail(const std::string& path, float seconds, float fade) override {
        log("showThumbnail({}, {}, {})", path, seconds, fade);
    }
    void showCompassCalibration() override { log("showCompassCalibration()"); }
    void hideHorizon(float seconds) override { log("hideHorizon({})", seconds); }
    void deselectCameraButton() override { log("deselectCameraButton()"); }
    bool setLiveSlider(float value, float seconds) override {
        // Without a live controller the call is refused and leaves no line. With one the value is
        // logged but not kept.
        if (!hasLiveController)
            return false;
        log("setLiveSlider({}, {})", value, seconds);
        return true;
    }
    float elevationOffsetValue() override { return elevationOffsetControl; }
    // Leaves no line; the movement is seen by reading elevationOffsetControl after each frame.
    void setElevationOffsetValue(float value) override { elevationOffsetControl = value; }
    void highlightElevationOffset() override { log("highlightElevationOffset()"); }
    void setElevationOffsetSelected(bool selected) override {
        log("setElevationOffsetSelected({})", selected);
    }
    PointF binocularsCentre() override { return binoculars; }
    void placeBinoculars(PointF centre) override {
        // Kept because a later move to a poi is measured from this centre.
        binoculars = centre;
        log("placeBinoculars({}, {})", centre.first, centre.second);
    }
    void moveBinocularsBy(PointF offset, float seconds) override {
        // The centre stays where it was last placed, so a second move is measured from the same
        // point as the first.
        log("moveBinocularsBy({}, {}, {})", offset.first, offset.second, seconds);
    }
    void showBinoculars() override { log("showBinoculars()"); }
    void sheetAction(const std::string& sheet, const std::string& action) override {
        log("sheetAction({}, {})", sheet, action);
    }
    void presentExportDialog(const std::vector<std::string>& options, float fade) override {
        // The options are joined with single spaces into one argument, in the order given.
        log("presentExportDialog({}, {})", fmt::join(options, " "), fade);
    }
    void hideDialogs(float seconds) override { log("hideDialogs({})", seconds); }
    void showMessage(const std::string& text, float seconds) override {
        log("showMessage({}, {})", text, seconds);
    }
    void hidePopups() override { log("hidePopups()"); }
    void showImageAdjustmentHint(const std::string& text, bool still) override {
        log("showImageAdjustmentHint('{}', {})", text, still);
    }
    void hideImageAdjustmentHint() override { log("hideImageAdjustmentHint()"); }
    std::optional<DemoVisiblePoi> findVisiblePoi(std::int32_t id) override {
        if (auto it = pois.find(id); it != pois.end())
            return it->second;
        return std::nullopt;
    }
    void selectPoi(std::int32_t id) override { log("selectPoi({})", id); }
    void setPoiHidden(std::int32_t id, bool hidden) override {
        // The poi stays in pois, so findVisiblePoi still returns it after it has been hidden.
        log("setPoiHidden({}, {})", id, hidden);
    }
    void markPoi(std::int32_t id, double latitude, double longitude) override {
        // Four decimals of a degree, which hides the rounding of world coordinates held as floats.
        log("markPoi({}, {:.4f}, {:.4f})", id, latitude, longitude);
    }
    void showViewpointInfo() override { log("showViewpointInfo()"); }
    void closeUi(int mode) override { log("closeUi({})", mode); }
    std::shared_ptr<DemoVisual> createVisual(const std::string& name) override {
        auto visual = std::make_shared<Visual>(*this, name);
        // A second visual of the same name takes over the entry; the older one lives on only while
        // someone else holds it. The visual can be found from here on, before it is presented.
        visuals[name] = visual;
        return visual;
    }
    void presentVisual(const std::shared_ptr<DemoVisual>& visual, float fade) override {
        log("presentVisual({}, {})", visual->name(), fade);
    }
    std::shared_ptr<DemoVisual> findVisual(const std::string& name) override {
        // Looks up with find, because operator[] would add an empty entry for a name never
        // created.
        auto it = visuals.find(name);
        return it == visuals.end() ? nullptr : it->second;
    }

    // ---- state a test sets ----
    std::vector<std::string> calls;
    CommandQueue queue;
    bool loading = false;
    bool elevationLoaderBusy = false;
    int invalidations = 0;
    // Tests start on the live screen; the two screen flags are independent, so switching means
    // setting both.
    bool liveActive = true;
    bool snapshotActive = false;
    bool hasWidgets = true;
    /// Another widget back end to hand out instead of the recording one.
    DemoWidgets* widgetBackEnd = nullptr;
    /// Seconds of every frame step the controller handed on.
    double framesStepped = 0;
    bool hasLiveController = true;
    // Differs from targetDirection in both members, so a test can tell which of the two was read.
    PointF direction{0.1f, 1.0f};
    PointF targetDirection{0.2f, 2.0f};
    Display display{1280, 720, 2.0f, 1.0f};
    /// The calendar's date; none: it follows the clock.
    std::optional<JulianDate> fixedDate;
    // Empty at the start, so no view is found until a test lists it.
    std::set<std::string> views;
    std::set<std::string> disabled;
    // Both findVisiblePoi and viewpointAtVisiblePoi look here, so an id missing from the map is
    // unknown to both.
    std::map<std::int32_t, DemoVisiblePoi> pois;
    float elevationOffsetControl = 0.0f;
    PointF binoculars{0.0f, 0.0f};
    std::map<std::string, std::shared_ptr<Visual>> visuals;
    // Not owned, and null until the first startCapture; a later one replaces it.
    CaptureCallback* captureReceiver = nullptr;
};
