/*
 * Performs the demo's user interface actions on real widgets, found by name in the active or the
 * live screen's tree. Trees, controllers and pop-ups are asked for again through the functions in
 * `trees_` at each call, so no widget pointer is kept between calls and a screen change needs no
 * notice. Where a screen controller is present, closing the UI, selecting a POI and the compass
 * calibration go through it, otherwise the tree is worked directly. Demo visuals are created
 * detached, join a tree through `presentVisual` and can later be found there by name.
 */
#include "demo/ViewTreeDemoWidgets.h"

#include <spdlog/spdlog.h>

#include "controllers/LiveController.h"
#include "controllers/ScreenController.h"
#include "controllers/SnapshotController.h"
#include "core/LatLng.h"
#include "poi/POI.h"
#include "poi/POIManager.h"
#include "poi/POIMark.h"
#include "ui/dialogs/CompassCalibrationDialog.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/dialogs/PopupController.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/overlays/UiDemoVisuals.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiGpsButton.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/views/BaseView.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSheet.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiViewController.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

// Null covers three cases at once: no tree, no view of that name, and a view of another class.
// Callers therefore need a single check.
template <typename T>
std::shared_ptr<T> findAs(UiViewController* tree, const std::string& name) {
    // A view found by name may be of any widget class.
    return tree ? std::dynamic_pointer_cast<T>(tree->findView(name)) : nullptr;
}

/// The toolkit's selection: nothing when equal; the state follows the flag,
/// the listeners hear it unless silent.
void select(UiButton& button, bool selected, bool silent) {
    // Setting the same value again fires no listener, so repeating a command has no further
    // effect.
    if (button.checked == selected)
        return;
    button.checked = selected;
    // Flag and state are both updated before the listeners run, so a listener that reads the
    // button sees the new selection.
    button.setState(selected ? 1 : 0);
    if (!silent)
        button.toggleListeners.fire(selected);
    button.markDirty();
}

/// The GPS button of the "gps" view: the view itself or one of its children.
std::shared_ptr<UiGpsButton> gpsButton(UiViewController* tree) {
    if (!tree)
        return nullptr;
    // "gps" is tried first; "gps2" is reached only when the first name yields no GPS button,
    // either directly or among its children.
    for (const char* name : {"gps", "gps2"}) {
        const auto view = tree->findView(name);
        // A view found by name may be of any widget class.
        if (auto button = std::dynamic_pointer_cast<UiGpsButton>(view))
            return button;
        if (auto group = std::dynamic_pointer_cast<UiViewGroup>(view)) {
            // Only direct children are searched; a button nested deeper in a group is not found.
            for (const auto& child : group->children) {
                if (auto button = std::dynamic_pointer_cast<UiGpsButton>(child))
                    return button;
            }
        }
    }
    return nullptr;
}

}  // namespace

// ---- WidgetDemoVisual ----

WidgetDemoVisual::WidgetDemoVisual(std::shared_ptr<UiDemoVisuals> widget)
    : widget_(std::move(widget)) {}

// The methods here dereference `widget_` without a check, so the constructor must be given a
// widget. `createVisual` and `findVisual` wrap only non-null ones.
const std::string& WidgetDemoVisual::name() const { return widget_->name; }

// `anchor` has to be the integer value of a `UiView::Anchor`. The layout runs last so that it
// works with the new anchor and position together.
void WidgetDemoVisual::place(int anchor, PointF position) {
    widget_->anchor = static_cast<UiView::Anchor>(anchor);
    widget_->position = position;
    widget_->layout();
}

int WidgetDemoVisual::anchor() const { return static_cast<int>(widget_->anchor); }

PointF WidgetDemoVisual::position() const { return widget_->position; }

void WidgetDemoVisual::setMode(int mode, const std::string& text) { widget_->setText(mode, text); }

void WidgetDemoVisual::setText(const std::string& text) { widget_->caption()->setText(text); }

void WidgetDemoVisual::setAngle(float radians) { widget_->setAngle(radians); }

// Wrapping changes where the lines break, so the caption's glyphs are invalidated after the
// switch.
void WidgetDemoVisual::setWrapped(bool wrapped) {
    widget_->caption()->setMultiline(wrapped);
    widget_->caption()->invalidateGlyphs();
}

void WidgetDemoVisual::setZIndex(float depth) { widget_->setZIndex(depth); }

void WidgetDemoVisual::moveOffsetTo(PointF offset, float seconds) {
    widget_->moveTo(offset, seconds);
}

void WidgetDemoVisual::hide(float seconds) { widget_->hide(seconds); }

// ---- ViewTreeDemoWidgets ----

ViewTreeDemoWidgets::ViewTreeDemoWidgets(DemoWidgetTrees trees) : trees_(std::move(trees)) {}

// Calling an empty `std::function` throws, so a provider that was not set is treated like one that
// returns null. The next three accessors follow the same rule.
UiViewController* ViewTreeDemoWidgets::active() const {
    return trees_.active ? trees_.active() : nullptr;
}

UiViewController* ViewTreeDemoWidgets::live() const {
    return trees_.live ? trees_.live() : nullptr;
}

ScreenController* ViewTreeDemoWidgets::activeScreen() const {
    return trees_.activeScreen ? trees_.activeScreen() : nullptr;
}

LiveController* ViewTreeDemoWidgets::liveScreen() const {
    return trees_.liveScreen ? trees_.liveScreen() : nullptr;
}

std::shared_ptr<UiElevationOffset> ViewTreeDemoWidgets::elevationOffset() const {
    return findAs<UiElevationOffset>(active(), "elevationoffset");
}

std::shared_ptr<UiBinocularsWidget> ViewTreeDemoWidgets::binoculars() const {
    return findAs<UiBinocularsWidget>(active(), "binoculars");
}

// Points times density gives pixels: at density 2 a visual is twice as many pixels wide and high
// as its size in points.
SizeF ViewTreeDemoWidgets::visualSize() {
    const float d = widgets::density();
    return {UiDemoVisuals::kPointerSizePoints.width * d,
            UiDemoVisuals::kPointerSizePoints.height * d};
}

bool ViewTreeDemoWidgets::hasView(const std::string& name) {
    return active() && active()->findView(name) != nullptr;
}

bool ViewTreeDemoWidgets::isButton(const std::string& name) {
    return findAs<UiButton>(active(), name) != nullptr;
}

// False means disabled, missing or not a button; `isButton` tells these apart.
bool ViewTreeDemoWidgets::isButtonEnabled(const std::string& name) {
    const auto button = findAs<UiButton>(active(), name);
    return button && button->enabled;
}

void ViewTreeDemoWidgets::setButtonSelected(const std::string& name, bool selected, bool silent) {
    if (auto button = findAs<UiButton>(active(), name))
        select(*button, selected, silent);
}

// Only records a click at the button's centre and leaves it pending; no listener is fired here.
// The point comes from the frame as it is now, so the button should have been laid out already.
void ViewTreeDemoWidgets::queueClick(const std::string& name) {
    if (auto button = findAs<UiButton>(active(), name)) {
        button->clickPending = true;
        button->clickCountdown = 1;
        button->pendingClick = {button->frame.centre(), 0.0};
    }
}

// A missing view reads as centred, and `viewPosition` gives zero for it, just as for a view that
// really sits there. Ask `hasView` first where the difference matters.
int ViewTreeDemoWidgets::viewAnchor(const std::string& name) {
    const auto view = active() ? active()->findView(name) : nullptr;
    return view ? static_cast<int>(view->anchor) : static_cast<int>(UiView::Centre);
}

PointF ViewTreeDemoWidgets::viewPosition(const std::string& name) {
    const auto view = active() ? active()->findView(name) : nullptr;
    return view ? view->position : PointF();
}

// Works on the live screen's tree even while another screen is active.
void ViewTreeDemoWidgets::setGpsButtonState(int state) {
    if (auto button = gpsButton(live()))
        button->setPositioning(state);
}

void ViewTreeDemoWidgets::startShutterAnimation() {
    if (auto button = findAs<UiSnapshotButton>(live(), "snapshot"))
        button->startAnimation();
}

void ViewTreeDemoWidgets::showThumbnail(const std::string& path, float seconds, float fade) {
    auto thumbnail = findAs<UiImageView>(live(), "thumbnail");
    if (!thumbnail)
        return;
    // The selection left from an earlier thumbnail is cleared without telling the listeners,
    // before the new image is shown.
    select(*thumbnail, false, true);
    thumbnail->showImage(path, seconds, fade);
}

void ViewTreeDemoWidgets::showCompassCalibration() {
    // The dialog shows the still pose: the presenter does not wave a phone.
    if (LiveController* screen = liveScreen()) {
        // The controller opens the dialog itself; returning here keeps the code below from
        // presenting a second one.
        screen->showCompassCalibration(true);
        return;
    }
    UiViewController* tree = live();
    if (!tree)
        return;
    auto dialog = std::make_shared<CompassCalibrationDialog>(PointF(), UiView::Centre);
    // The pose is set before the dialog is presented, so it is already still when it fades in.
    dialog->setStillPose();
    tree->presentDialog(dialog, 0.25f);
}

void ViewTreeDemoWidgets::hideHorizon(float seconds) {
    if (auto horizon = live() ? live()->findView("horizon") : nullptr)
        horizon->hide(seconds);
}

void ViewTreeDemoWidgets::deselectCameraButton() {
    if (auto camera = findAs<UiButton>(live(), "camera"))
        select(*camera, false, true);
}

// The result tells the caller whether there was a slider to move; false means the value was
// dropped.
bool ViewTreeDemoWidgets::setLiveSlider(float value, float seconds) {
    auto slider = findAs<UiSlider>(live(), "slider");
    if (!slider)
        return false;
    slider->setPosition(true, value, seconds);
    return true;
}

// Zero is also the answer when the active screen has no such control.
float ViewTreeDemoWidgets::elevationOffsetValue() {
    const auto control = elevationOffset();
    return control ? control->value() : 0.0f;
}

void ViewTreeDemoWidgets::setElevationOffsetValue(float value) {
    if (auto control = elevationOffset())
        control->setValue(value);
}

void ViewTreeDemoWidgets::highlightElevationOffset() {
    if (auto control = elevationOffset())
        control->expand();
}

// The listeners are not told, so only the look of the control changes and nothing reacts as it
// would to a tap.
void ViewTreeDemoWidgets::setElevationOffsetSelected(bool selected) {
    if (auto control = elevationOffset())
        select(*control, selected, true);
}

PointF ViewTreeDemoWidgets::binocularsCentre() {
    const auto lens = binoculars();
    return lens ? lens->binoculars.centre() : PointF();
}

void ViewTreeDemoWidgets::placeBinoculars(PointF centre) {
    if (auto lens = binoculars()) {
        // The lens is centred before it is shown, so it does not appear at its old place first.
        lens->setLensCentre(centre);
        lens->show(0.01f);
    }
}

// The offset is relative to where the lens is, and the call does not make a hidden lens visible;
// `placeBinoculars` or `showBinoculars` does that.
void ViewTreeDemoWidgets::moveBinocularsBy(PointF offset, float seconds) {
    if (auto lens = binoculars())
        lens->binoculars.moveBy(offset, seconds);
}

void ViewTreeDemoWidgets::showBinoculars() {
    if (auto lens = binoculars())
        lens->show(0.01f);
}

void ViewTreeDemoWidgets::sheetAction(const std::string& sheet, const std::string& action) {
    auto panel = findAs<UiSheet>(active(), sheet);
    if (!panel)
        return;
    // The words must match exactly; an unknown action leaves the sheet as it is.
    if (action == "expand")
        panel->animateOpen();
    else if (action == "collapse")
        panel->animateToPeek();
    else if (action == "hide")
        panel->hide(0.4f);
}

void ViewTreeDemoWidgets::presentExportDialog(const std::vector<std::string>& selectedOptions,
                                              float fade) {
    UiViewController* tree = active();
    if (!tree)
        return;
    auto dialog = std::make_shared<ExportDialog>(PointF(), UiView::Centre);
    // Options are switched on before the dialog is presented, and their listeners are told so that
    // the dialog can react to each choice. An option already on fires nothing, one not listed
    // keeps its default, and an unknown name is skipped.
    for (const auto& option : selectedOptions) {
        // A child found by name may be of any widget class.
        if (auto button = std::dynamic_pointer_cast<UiButton>(dialog->findChild(option)))
            select(*button, true, false);
    }
    tree->presentDialog(dialog, fade);
}

void ViewTreeDemoWidgets::hideDialogs(float seconds) {
    if (UiViewController* tree = active())
        tree->hideDialogs(seconds);
}

void ViewTreeDemoWidgets::showMessage(const std::string& text, float seconds) {
    // Pop-ups belong to the engine and not to a widget tree, so this works even when the active
    // screen has no tree.
    if (auto* popups = trees_.popups ? trees_.popups() : nullptr)
        popups->showMessage(text, seconds);
}

void ViewTreeDemoWidgets::hidePopups() {
    if (auto* popups = trees_.popups ? trees_.popups() : nullptr)
        popups->hideAll();
}

void ViewTreeDemoWidgets::showImageAdjustmentHint(const std::string& text, bool still) {
    if (auto* popups = trees_.popups ? trees_.popups() : nullptr)
        popups->showImageAdjustmentHint(text, false, still);
}

void ViewTreeDemoWidgets::hideImageAdjustmentHint() {
    if (auto* popups = trees_.popups ? trees_.popups() : nullptr)
        popups->hideImageAdjustmentHint();
}

// Needs an active tree that is a `BaseView` with a label manager, and the engine's POI manager; if
// either is missing the result is null. `placement` is written only when a POI is found.
std::shared_ptr<POI> ViewTreeDemoWidgets::visiblePoi(std::int32_t id, PointF* placement) const {
    // The active tree is a screen's or a bare widget tree.
    auto* view = dynamic_cast<BaseView*>(active());
    POIManager* pois = trees_.pois ? trees_.pois() : nullptr;
    // Negative ids are refused before the conversion to unsigned, which would turn -1 into
    // 4294967295.
    if (!view || !view->poiManager() || !pois || id < 0)
        return nullptr;
    const auto found = view->poiManager()->findVisiblePOI(*pois, static_cast<std::uint32_t>(id));
    if (found.poi && placement)
        *placement = PointF(found.y, found.x);
    return found.poi;
}

std::optional<DemoVisiblePoi> ViewTreeDemoWidgets::findVisiblePoi(std::int32_t id) {
    PointF placement;
    const auto poi = visiblePoi(id, &placement);
    if (!poi)
        return std::nullopt;
    const WorldMeters& world = poi->worldPosition();
    // World coordinates are also given vertical first and narrowed to float; around 5,000,000
    // neighbouring float values lie 0.5 apart, so small differences are lost.
    return DemoVisiblePoi{id, placement,
                          PointF(static_cast<float>(world.y), static_cast<float>(world.x))};
}

void ViewTreeDemoWidgets::selectPoi(std::int32_t id) {
    // A POI found here also proves that the active tree is a `BaseView` with a label manager,
    // which is why the fallback below uses that manager without a check.
    const auto poi = visiblePoi(id, nullptr);
    if (!poi)
        return;
    // The screen opens the peak sheet for it, as for a tap on its label.
    if (ScreenController* screen = activeScreen())
        screen->selectPoi(poi, 0.0f);
    else if (auto* view = dynamic_cast<BaseView*>(active()))  // a screen's tree or a bare one
        view->poiManager()->select(poi, true);
}

void ViewTreeDemoWidgets::setPoiHidden(std::int32_t id, bool hidden) {
    if (const auto poi = visiblePoi(id, nullptr))
        poi->setHidden(hidden);
}

void ViewTreeDemoWidgets::markPoi(std::int32_t id, double latitude, double longitude) {
    const auto poi = visiblePoi(id, nullptr);
    if (!poi)
        return;
    // The mark stands at the coordinates passed in, which need not be the POI's own, and each call
    // makes a new mark.
    poi->setMark(std::make_shared<POIMark>("", id, LatLng(latitude, longitude),
                                           POIMarkGroup::Favorite, "pink", "", "", 0));
}

void ViewTreeDemoWidgets::showViewpointInfo() {
    // The sheet describes the screen's viewpoint: only its controller knows it.
    if (ScreenController* screen = activeScreen())
        screen->showViewpointInfo(false);
}

void ViewTreeDemoWidgets::closeUi(int mode) {
    if (ScreenController* screen = activeScreen()) {
        // The screen's state is set first, then the photo screen also closes what it has open. The
        // return keeps the fallback for bare trees from running as well.
        screen->setViewState(mode);
        // The active screen is live or photo.
        if (auto* photo = dynamic_cast<SnapshotController*>(screen))
            photo->closeAll(mode);
        return;
    }
    // Without a controller the pop-ups and the tree have to be handled separately.
    hidePopups();
    // The active tree is a screen's or a bare widget tree.
    if (auto* view = dynamic_cast<BaseView*>(active()))
        view->setState(mode);
}

// The new visual belongs to no tree yet: `findVisual` does not see it until `presentVisual` has
// added it. It starts centred with no offset, and the caller can place it before presenting.
std::shared_ptr<DemoVisual> ViewTreeDemoWidgets::createVisual(const std::string& name) {
    auto widget = std::make_shared<UiDemoVisuals>(PointF(), UiView::Centre, visualSize(), name);
    // The tree drops it by itself once it has faded out.
    widget->setRemoveWhenHidden(true);
    widget->anchor = UiView::Centre;
    widget->position = PointF();
    widget->layout();
    widget->setViewIds(21, 21);
    widget->setZIndex(0.3f);
    return std::make_shared<WidgetDemoVisual>(std::move(widget));
}

// A null visual fails the cast and is ignored like a foreign one. Tree and handle share the
// widget, so the caller can go on moving or hiding it through the handle.
void ViewTreeDemoWidgets::presentVisual(const std::shared_ptr<DemoVisual>& visual, float fade) {
    // A visual may come from another maker than this one.
    auto* own = dynamic_cast<WidgetDemoVisual*>(visual.get());
    if (UiViewController* tree = active(); tree && own)
        tree->presentDialog(own->widget(), fade);
}

// Each call wraps the widget in a new handle, so two results for one name differ as pointers but
// act on the same widget. Null means that the active tree does not hold it, for example after it
// has faded out and been dropped.
std::shared_ptr<DemoVisual> ViewTreeDemoWidgets::findVisual(const std::string& name) {
    auto widget = findAs<UiDemoVisuals>(active(), name);
    return widget ? std::make_shared<WidgetDemoVisual>(std::move(widget)) : nullptr;
}
