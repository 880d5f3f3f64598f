/*
 * Drives the on-screen controls, popups and demo overlays named by a script line. The word's place
 * in a table becomes the type, and execute sends each type to a helper that works on the engine's
 * widgets. An overlay held in visual_ is then kept up to date by update until the engine stops
 * loading. When the command or its sequence ends, endAction undoes what needs undoing. The widgets
 * are fetched anew in each step because a screen may have none.
 */
#include "demo/DemoCommandUi.h"

#include <spdlog/spdlog.h>

#include <array>
#include <charconv>
#include <cmath>
#include <regex>

#include "core/LatLng.h"
#include "demo/DemoController.h"

namespace {

// The index is the type number used by the switches in execute and endAction and by the range
// check. Inserting a word in the middle would shift all later types.
constexpr std::array<const char*, 28> kWords{
    "",          "button",     "gps",         "camera",          "snapshot",
    "thumbnail", "elevationoffset", "intro",  "whitescreenintro", "ending",
    "whitescreenending", "demoarrow", "demoarrowtranslate", "demotap", "hint",
    "overlayadjustmenthint", "compasscorrection", "imageadjustmenthint", "binoculars",
    "binocularstranslate", "peakpopup", "viewpointpopup", "silhouette", "showpoi", "hidepoi",
    "versioninfo", "exportdialog", "mark"};

}  // namespace

// ---- animation ------------------------------------------------------------------------------

void DemoAnimation::start(float fromValue, float toValue, float seconds) {
    from = fromValue;
    to = toValue;
    // A start clears the delay, so a caller that wants one has to set it afterwards.
    delay = 0.0f;
    if (state == Starting || state == Running) {
        progress = seconds > 0.0f ? elapsed / seconds : 1.0f;
        elapsed = 0.0f;
        state = Running;
    } else {
        state = Starting;
    }
    duration = seconds;
}

// Returns whether the animation was active in this frame. The frame that finishes still returns
// true, so a caller can apply the end value before later calls return false.
bool DemoAnimation::step(float seconds) {
    // The first step uses no time and shows the start value, so a long frame before the animation
    // cannot make it jump. With duration 2 and frames of 0.5, progress goes 0, 0.25, 0.5.
    if (state == Starting) {
        elapsed = 0.0f;
        progress = 0.0f;
        state = Running;
        return true;
    }
    if (state != Running)
        return false;
    elapsed += seconds;
    if (elapsed < delay) {
        progress = 0.0f;
    } else if (elapsed > delay + duration) {
        progress = 1.0f;
        state = Finished;
    } else {
        // At exactly the end time progress is 1 but the state is still Running; the next frame
        // with time in it finishes. The test avoids dividing by a zero duration.
        progress = duration > 0.0f ? (elapsed - delay) / duration : 1.0f;
    }
    return true;
}

float DemoAnimation::value() const {
    // A half cosine wave gives a soft start and end: progress 0, 0.25, 0.5 and 1 become 0, about
    // 0.146, 0.5 and 1. Going from 0 to 10, a quarter of the time covers about 1.5.
    const float eased = (1.0f - std::cos(3.14159265f * progress)) / 2.0f;
    return from + (to - from) * eased;
}

// ---- command ---------------------------------------------------------------------------------

DemoCommandUi::DemoCommandUi(std::string line, float startTime, float duration)
    : DemoCommand(std::move(line), startTime, duration) {
    static const std::regex pattern(R"(ui (\w+)( (.*))?)");
    if (const auto parsed = parseDemoLine(this->line(), pattern, 3)) {
        type_ = typeFromWord(parsed->first);
        argument_ = parsed->second;
    }
}

std::int32_t DemoCommandUi::typeFromWord(const std::string& word) {
    for (std::size_t i = 1; i < kWords.size(); ++i) {
        if (word == kWords[i])
            return static_cast<std::int32_t>(i);
    }
    return 0;
}

void DemoCommandUi::execute(DemoController& demo, DemoProgramConfiguration&, double) {
    spdlog::debug("Ui {} {}", type_, argument_);
    // The upper bound is the last index of kWords and has to grow with the table.
    if (type_ < 1 || type_ > 27) {
        spdlog::error("UI command not supported {}", type_);
        return;
    }
    DemoWidgets* widgets = demo.engine().widgets();
    if (!widgets) {
        // Words on the engine alone still act; the others need the screens'
        // widgets.
        if (type_ == 3 || type_ == 4 || type_ == 22)
            controlWord(demo, nullptr);
        else
            spdlog::debug("Ui {}: no widgets on this screen", type_);
        return;
    }
    switch (type_) {
    case 1:
        button(demo, *widgets);
        break;
    case 6:
        elevationOffset(*widgets);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
        screenVisual(demo, *widgets);
        break;
    case 11:
        arrow(demo, *widgets);
        break;
    case 12:
        arrowTranslate(demo, *widgets);
        break;
    case 13:
        tap(demo, *widgets);
        break;
    case 18:
        binoculars(demo, *widgets, false);
        break;
    case 19:
        binoculars(demo, *widgets, true);
        break;
    case 20:
        peakPopup(demo, *widgets);
        break;
    case 21:
        viewpointPopup(*widgets);
        break;
    case 23:
    case 24:
    case 27:
        poiWord(demo, *widgets);
        break;
    case 25:
        versionInfo(demo, *widgets);
        break;
    default:
        controlWord(demo, widgets);
        break;
    }
}

DemoCommandState DemoCommandUi::update(DemoController& demo, DemoProgramConfiguration&,
                                       double seconds) {
    DemoWidgets* widgets = demo.engine().widgets();
    // The elevation offset control has its own stepping, which decides when this command is done.
    if (type_ == 6 && widgets)
        return stepElevationOffset(demo, *widgets, seconds);
    if (visual_) {
        // The caption is rebuilt every frame so that the renderer status in it stays current,
        // unless the overlay has a caption of its own to keep.
        if (!keepCaption_)
            visual_->setText(statusText(demo));
        return isEngineLoading(demo, true) ? DemoCommandState::Running : DemoCommandState::Done;
    }
    return DemoCommandState::Done;
}

void DemoCommandUi::finish(DemoController& demo, DemoProgramConfiguration&, double) {
    spdlog::debug("Ui {} {} finished", type_, argument_);
    if (duration() > 0.0f)
        endAction(demo);
}

void DemoCommandUi::sequenceEnded(DemoController& demo, DemoProgramConfiguration&) {
    // Counterpart of finish: a command with a duration is undone there, one without stays in
    // effect until its sequence ends.
    if (duration() == 0.0f)
        endAction(demo);
}

void DemoCommandUi::endAction(DemoController& demo) {
    DemoEngine& engine = demo.engine();
    DemoWidgets* widgets = engine.widgets();
    if (!widgets)
        return;
    switch (type_) {
    case 1:
        // The duration test matters because sequenceEnded also gets here: a button without a
        // duration receives no end action, and the hints of types 15 and 17 stay up likewise.
        if (duration() > 0.0f)
            buttonEnd(demo, *widgets);
        break;
    case 2:
        if (engine.isLiveActive())
            widgets->setGpsButtonState(0);
        break;
    case 6:
        widgets->setElevationOffsetValue(0.0f);
        widgets->setElevationOffsetSelected(false);
        break;
    case 14:
        widgets->hidePopups();
        break;
    case 15:
    case 17:
        if (duration() > 0.0f)
            widgets->hideImageAdjustmentHint();
        break;
    case 16:
    case 26:
        widgets->hideDialogs(0.4f);
        break;
    case 18:
        widgets->closeUi(3);
        if (visual_)
            visual_->hide(0.4f);
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 25:
        if (visual_)
            visual_->hide(0.4f);
        break;
    // Words not listed, such as camera, silhouette or showpoi, leave their effect in place.
    default:
        break;
    }
}

std::string DemoCommandUi::statusText(DemoController& demo) const {
    DemoEngine& engine = demo.engine();
    return engine.versionText() + " (" + engine.rendererStatusText() + ") " + argument_;
}

std::optional<std::string> DemoCommandUi::findView(DemoWidgets& widgets,
                                                   const std::string& target,
                                                   const std::string& from, bool quiet) const {
    // A target without the prefix is no view name and gives nothing without an error.
    // "view_camera" looks for "camera" and then for "camera2".
    if (!target.starts_with("view_"))
        return std::nullopt;
    const std::string name = target.substr(5);
    if (widgets.hasView(name))
        return name;
    // The live screen renames its camera and GPS buttons in some states.
    if (name == "camera" && widgets.hasView("camera2"))
        return std::string("camera2");
    if (name == "gps" && widgets.hasView("gps2"))
        return std::string("gps2");
    if (!quiet)
        spdlog::error("Cannot find view '{}' from {}", name, from);
    return std::nullopt;
}

// Takes the first run of digits in the argument as the id, so "peak 42" looks for 42. No digits
// give nothing silently, while an id beyond 32 bits or one that is not visible is logged.
std::optional<DemoVisiblePoi> DemoCommandUi::findPoi(DemoWidgets& widgets) const {
    static const std::regex digits(R"((\d+))");
    std::smatch match;
    if (!std::regex_search(argument_, match, digits))
        return std::nullopt;
    const std::string text = match[1].str();
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc()) {
        spdlog::error("Cannot parse value of command {}", argument_);
        return std::nullopt;
    }
    auto poi = widgets.findVisiblePoi(id);
    if (!poi)
        spdlog::error("Cannot find poi: {}", id);
    return poi;
}

PointF DemoCommandUi::scaledPlace(DemoController& demo, const std::string& landscape,
                                  const std::string& portrait) {
    const Display display = demo.engine().currentDisplay();
    PointF place = parseLatLng(landscape);
    // The portrait place is used only on a display taller than wide and only when one was given; a
    // square display counts as landscape.
    if (display.height > display.width && !portrait.empty())
        place = parseLatLng(portrait);
    // Script places are independent of density: the pair 100 and 50 becomes 200 and 100 at density
    // 2.
    return PointF(place.first * display.density, place.second * display.density);
}
