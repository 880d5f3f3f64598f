// The ui words that work the screens' existing controls: buttons, GPS,
// camera, shutter, thumbnail, elevation offset, hints, compass calibration,
// binoculars, the info sheets, the photo's silhouette, POI labels, marks and
// the export dialog.
#include <spdlog/spdlog.h>

#include <fstream>
#include <regex>

#include "core/LatLng.h"
#include "core/Localization.h"
#include "core/WorldMeters.h"
#include "demo/DemoCommandUi.h"
#include "demo/DemoController.h"
#include "demo/DemoPaths.h"

namespace {

bool isAnyOf(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text == word)
            return true;
    }
    return false;
}

/// Seconds a hint or thumbnail stays: the duration, or "until taken away".
float showSeconds(float duration) {
    // Zero and negative durations both become 1000 seconds, which stands for "until taken away".
    return duration > 0.0f ? duration : 1000.0f;
}

}  // namespace

// Splits the argument into a view name and an action: `menu touch` gives the target `menu` and the
// action `touch`. The action is kept in `action_` because `buttonEnd` decides by it how to release
// the button.
void DemoCommandUi::button(DemoController&, DemoWidgets& widgets) {
    static const std::regex pattern(R"(([_\w]+)?( (.+))?)");
    std::smatch match;
    std::string target;
    if (std::regex_search(argument_, match, pattern)) {
        target = match[1].str();
        action_ = match[3].str();
    }
    const auto name = findView(widgets, target, argument_, !target.starts_with("view_"));
    if (!name)
        return;
    // An action outside these four words, or none, deselects the button. The prefix `active` only
    // turns `silent` off: `check` selects silently, `activecheck` selects with `silent` false.
    const bool selected = isAnyOf(action_, {"check", "activecheck", "touch", "activetouch"});
    const bool silent = !action_.starts_with("active");
    if (widgets.isButton(*name))
        widgets.setButtonSelected(*name, selected, silent);
    // The release and click at the end need a window to happen in.
    if (action_ == "activetouch" && duration() == 0.0f)
        setDuration(0.1f);
}

// Reads the view name from the argument again but takes the action from `action_`, so `button`
// must have run before. The button is deselected whatever the action was, even after `check`.
void DemoCommandUi::buttonEnd(DemoController&, DemoWidgets& widgets) {
    static const std::regex pattern(R"(([_\w]+)?( (.+))?)");
    std::smatch match;
    if (!std::regex_search(argument_, match, pattern))
        return;
    const auto name = findView(widgets, match[1].str(), argument_, true);
    if (!name || !widgets.isButton(*name))
        return;
    widgets.setButtonSelected(*name, false, !action_.starts_with("active"));
    // The click is queued after the release, and only for the two touch words on an enabled
    // button.
    if ((action_ == "touch" || action_ == "activetouch") && widgets.isButtonEnabled(*name))
        widgets.queueClick(*name);
}

void DemoCommandUi::elevationOffset(DemoWidgets& widgets) {
    // Any argument other than `up` or `down` gives 0, which moves the offset back to the middle
    // and deselects the control.
    const float direction = argument_ == "up" ? 1.0f : (argument_ == "down" ? -1.0f : 0.0f);
    widgets.highlightElevationOffset();
    offsetAnimation_.start(widgets.elevationOffsetValue(), direction, 1.0f);
    widgets.setElevationOffsetSelected(direction != 0.0f);
}

// Advances the animation begun by `elevationOffset`. The return to 0 starts only on a frame where
// no animation is left to step, so it never cuts off the first move; that frame still reports
// Done, and the following ones report Running while the offset moves back.
DemoCommandState DemoCommandUi::stepElevationOffset(DemoController& demo, DemoWidgets& widgets,
                                                    double seconds) {
    if (!offsetAnimation_.step(static_cast<float>(seconds))) {
        // Back to 0 over the last half second of the window.
        if (elapsed() > static_cast<double>(startTime()) + duration() - 0.5)
            offsetAnimation_.start(widgets.elevationOffsetValue(), 0.0f, 0.5f);
        return DemoCommandState::Done;
    }
    // Outside the live view the value is not applied, but the animation still advances, so the
    // command takes equally long.
    if (demo.engine().isLiveActive())
        widgets.setElevationOffsetValue(offsetAnimation_.value());
    return DemoCommandState::Running;
}

// Takes its place from a coordinate pair in the argument if there is one, otherwise from a POI.
// With `translate` the binoculars travel there over the command's duration; without it they jump.
void DemoCommandUi::binoculars(DemoController& demo, DemoWidgets& widgets, bool translate) {
    const Display display = demo.engine().currentDisplay();
    const auto w = static_cast<float>(display.width);
    const auto h = static_cast<float>(display.height);
    static const std::regex pair(R"(([-.\d]+,[-.\d]+))");
    std::smatch match;
    if (std::regex_search(argument_, match, pair)) {
        // Normalised screen coordinates -1..1, written x,y.
        const PointF place = parseLatLng(match[1].str());
        // In these points `first` runs along the height and `second` along the width. On a display
        // 1000 wide and 2000 high, (0.5, 0) is a shift of (500, 0) when translating, but the
        // position (1500, 500) when placing, because only a position needs the half-screen origin
        // added.
        if (translate)
            widgets.moveBinocularsBy(PointF(place.first * 0.5f * h, place.second * 0.5f * w),
                                     duration());
        else
            widgets.placeBinoculars(
                PointF((place.first * 0.5f + 0.5f) * h, (place.second * 0.5f + 0.5f) * w));
        return;
    }
    const auto poi = findPoi(widgets);
    if (!poi)
        return;
    const PointF centre((poi->placement.first * 0.5f + 0.5f) * h,
                        (poi->placement.second * 0.5f + 0.5f) * w);
    if (!translate) {
        widgets.placeBinoculars(centre);
        return;
    }
    // The POI gives an absolute position while `moveBinocularsBy` takes a shift, so the current
    // centre is subtracted.
    const PointF current = widgets.binocularsCentre();
    widgets.moveBinocularsBy(PointF(centre.first - current.first, centre.second - current.second),
                             duration());
    widgets.showBinoculars();
}

void DemoCommandUi::peakPopup(DemoController&, DemoWidgets& widgets) {
    // These three words are reserved for the sheet; every other argument leads to the POI lookup.
    if (isAnyOf(argument_, {"expand", "collapse", "hide"})) {
        widgets.sheetAction("peakinfo", argument_);
        return;
    }
    if (const auto poi = findPoi(widgets))
        widgets.selectPoi(poi->id);
}

void DemoCommandUi::viewpointPopup(DemoWidgets& widgets) {
    if (argument_ == "show")
        widgets.showViewpointInfo();
    else if (isAnyOf(argument_, {"expand", "collapse", "hide"}))
        widgets.sheetAction("viewpointinfo", argument_);
}

void DemoCommandUi::poiWord(DemoController& demo, DemoWidgets& widgets) {
    const auto poi = findPoi(widgets);
    if (!poi)
        return;
    // Type 24 hides the POI and 23 shows it again. Both return here, so only the remaining types
    // set a mark.
    if (type_ == 23 || type_ == 24) {
        widgets.setPoiHidden(poi->id, type_ == 24);
        demo.engine().invalidate();
        return;
    }
    // World metres (y south, x east) back to degrees.
    const double latitude = 180.0 - poi->world.first * 360.0 / kEarthCircumference;
    const double longitude = poi->world.second * 360.0 / kEarthCircumference - 180.0;
    widgets.markPoi(poi->id, latitude, longitude);
}

// Only type 4 tests `widgets` for null, and types 3 and 22 do not use it. The other words
// dereference it, so their caller must pass a valid pointer.
void DemoCommandUi::controlWord(DemoController& demo, DemoWidgets* widgets) {
    DemoEngine& engine = demo.engine();
    const bool live = engine.isLiveActive();
    switch (type_) {
    case 2:
        // `selected` gives state 1, `default` gives 2 and any other argument gives 0.
        if (live)
            widgets->setGpsButtonState(argument_ == "selected" ? 1
                                       : argument_ == "default" ? 2
                                                                : 0);
        break;
    case 3:
        if (!live)
            break;
        if (argument_ == "on")
            engine.startCameraCapture();
        else
            engine.stopCameraCapture();
        break;
    case 4:
        if (!live)
            break;
        if (widgets)
            widgets->startShutterAnimation();
        // The timer starts even without widgets; only the animation depends on them.
        engine.startShutterTimer();
        break;
    case 5: {
        if (!live)
            break;
        const auto path = demoFilePath(demo.photosPath(), argument_);
        // Opening the file tests that the photo is there and readable; otherwise no thumbnail
        // appears and nothing is logged.
        if (!path || !std::ifstream(*path))
            break;
        widgets->showThumbnail(*path, showSeconds(duration()), 0.25f);
        break;
    }
    case 14:
        widgets->showMessage(localizedString(argument_), showSeconds(duration()));
        break;
    case 15:
    case 17: {
        // Types 15 and 17 differ only in their text. Without `showtext` the hint gets an empty
        // text.
        const char* key =
            type_ == 15 ? "app_hints_drag_here_overlay" : "app_hints_press_move_to_adjust";
        widgets->showImageAdjustmentHint(argument_ == "showtext" ? localizedString(key) : "",
                                         duration() == 0.0f);
        break;
    }
    case 16:
        if (live)
            widgets->showCompassCalibration();
        break;
    case 22:
        if (engine.isSnapshotActive()) {
            // Any argument but `show` fades the snapshot out, more slowly than it fades in.
            if (argument_ == "show")
                engine.fadeSnapshot(true, 0.2f);
            else
                engine.fadeSnapshot(false, 0.6f);
        }
        break;
    case 26:
        widgets->presentExportDialog({"exportoptionlabel", "exportoptionviewpoint", "format_4_3"},
                                     0.25f);
        break;
    default:
        break;
    }
}
