// The ui words that lay demo visuals over the panorama: white, intro and
// ending screens, arrows, tap circles and the version line.
#include <spdlog/spdlog.h>

#include <regex>

#include "core/Localization.h"
#include "demo/DemoCommandUi.h"
#include "demo/DemoController.h"
#include "demo/DemoNumbers.h"

namespace {

/// Anchor numbers: tl 0, tc 1, tr 2, cl 3, cc 4, cr 5, bl 6, bc 7, br 8.
int anchorFromName(const std::string& name) {
    // The index in this table is the anchor number, so the order must not change. An unknown name
    // falls back to 4, the centre.
    static const char* const kNames[] = {"tl", "tc", "tr", "cl", "cc", "cr", "bl", "bc", "br"};
    for (int i = 0; i < 9; ++i) {
        if (name == kNames[i])
            return i;
    }
    return 4;
}

// These two must match the positions of `cc` and `tc` in the table above.
constexpr int kAnchorCentre = 4;
constexpr int kAnchorTopCentre = 1;

}  // namespace

// Gives each new visual a centred default place, which `placeVisual` relies on when it cannot find
// its view. The result may be null, so callers test it before use.
std::shared_ptr<DemoVisual> DemoCommandUi::createVisual(DemoWidgets& widgets,
                                                        const std::string& name) {
    auto visual = widgets.createVisual(name);
    if (visual) {
        visual->place(kAnchorCentre, PointF(0.0f, 0.0f));
        visual->setZIndex(0.3f);
    }
    return visual;
}

void DemoCommandUi::screenVisual(DemoController&, DemoWidgets& widgets) {
    const char* name = "demovisuals_whitescreen";
    int mode = 3;
    float fade = 0.0f;
    // Type 7 is the intro and 9 the ending; every other type gets the white screen. Only the
    // ending passes a fade time above 0.
    if (type_ == 7) {
        name = "demovisuals_intro";
        mode = 4;
    } else if (type_ == 9) {
        name = "demovisuals_ending";
        mode = 5;
        fade = 0.7f;
    }
    visual_ = createVisual(widgets, name);
    if (!visual_)
        return;
    visual_->setMode(mode, "");
    widgets.presentVisual(visual_, fade);
    visual_->setZIndex(0.3f);
}

void DemoCommandUi::versionInfo(DemoController& demo, DemoWidgets& widgets) {
    visual_ = createVisual(widgets, "demovisuals_version");
    if (!visual_)
        return;
    // 18 points above the top of the safe area.
    const float scale = demo.engine().currentDisplay().density;
    // `first` is the vertical part and negative values point up: at a density of 3 the offset is
    // -54.
    visual_->place(kAnchorTopCentre, PointF(-18.0f * scale, 0.0f));
    visual_->setWrapped(true);
    visual_->setMode(6, statusText(demo));
    widgets.presentVisual(visual_, 0.0f);
}

// The target is either an anchor name, with `place` as the offset from it, or a `view_` name, with
// `place` added to that view's position. A view at (100, 40) and a place of (-10, 5) give (90,
// 45). `visual_` must be set before the call.
void DemoCommandUi::placeVisual(DemoWidgets& widgets, const std::string& target, PointF place,
                                bool logPlacement) {
    if (!target.starts_with("view_")) {
        visual_->place(anchorFromName(target), place);
        return;
    }
    const auto name = findView(widgets, target, target, false);
    if (!name)
        return;  // stays in the middle of the screen
    const PointF position = widgets.viewPosition(*name);
    if (logPlacement)
        spdlog::info("Show '{}' {}, {}", *name, position.toString(), place.toString());
    visual_->place(widgets.viewAnchor(*name),
                   PointF(position.first + place.first, position.second + place.second));
}

// In `tc,0.1,-0.2|0.3,0.4,45|90 some_key` the target is `tc`, the places are `0.1,-0.2` and
// `0.3,0.4`, the angles 45 and 90, and `some_key` is the caption. The parts after each bar and the
// caption are optional.
void DemoCommandUi::arrow(DemoController& demo, DemoWidgets& widgets) {
    static const std::regex pattern(
        R"(([_\w]+),([-.\d]+,[-.\d]+)\|?([-.\d]+,[-.\d]+)?,([-.\d]+)\|?([-.\d]+)?( (.+))?)");
    std::smatch match;
    if (!std::regex_search(argument_, match, pattern))
        return;
    const Display display = demo.engine().currentDisplay();
    const bool portrait = display.height > display.width;
    std::string angleText = match[4].str();
    // The second angle counts only when the display is higher than wide; a square display uses the
    // first.
    if (portrait && match[5].length() > 0)
        angleText = match[5].str();
    // The pattern also lets text such as `--` through, so the number is tested here, before a
    // visual exists that would have to be removed again.
    const auto angle = demoFloat(angleText);
    if (!angle) {
        spdlog::error("Cannot parse value of command {}", argument_);
        return;
    }
    const PointF place = scaledPlace(demo, match[2].str(), match[3].str());
    visual_ = createVisual(widgets, "demovisuals_arrow");
    if (!visual_)
        return;
    visual_->setAngle(*angle * kDemoRadiansPerDegree);
    placeVisual(widgets, match[1].str(), place, false);
    std::string caption = match[7].str();
    if (!caption.empty())
        caption = localizedString(caption);
    // A caption is what the arrow is for: the status refresh leaves it.
    keepCaption_ = !caption.empty();
    visual_->setMode(1, caption);
    widgets.presentVisual(visual_, 0.2f);
}

// Reads the same target and places as `arrow`, but no angle. An argument that does not match
// returns before `visual_` is touched.
void DemoCommandUi::tap(DemoController& demo, DemoWidgets& widgets) {
    static const std::regex pattern(R"(([_\w]+),([-.\d]+,[-.\d]+)\|?([-.\d]+,[-.\d]+)?( (.+))?)");
    std::smatch match;
    if (!std::regex_search(argument_, match, pattern))
        return;
    const PointF place = scaledPlace(demo, match[2].str(), match[3].str());
    visual_ = createVisual(widgets, "demovisuals_tap");
    if (!visual_)
        return;
    placeVisual(widgets, match[1].str(), place, true);
    visual_->setMode(2, "");
    widgets.presentVisual(visual_, 0.2f);
}

void DemoCommandUi::arrowTranslate(DemoController& demo, DemoWidgets& widgets) {
    // The arrow of an earlier command; this one has no visual of its own.
    const auto arrowVisual = widgets.findVisual("demovisuals_arrow");
    if (!arrowVisual)
        return;
    static const std::regex pattern(R"(([-.\d]+,[-.\d]+))");
    std::smatch match;
    if (!std::regex_search(argument_, match, pattern))
        return;
    // The pair gets the same scaling as the arrow's own place, but there is no second pair to
    // choose from.
    arrowVisual->moveOffsetTo(scaledPlace(demo, match[1].str(), ""), duration());
}
