/*
 * Builds the photo screen's widgets once and keeps them in step with plain state records that the
 * controller reads and writes. Each frame updateWidgets first copies the records onto the widgets,
 * then lays the tree out if needed, then advances it; drawing is a separate call. In the other
 * direction, widget clicks and toggles fire the records' listeners, except while showing_ is set,
 * so a change copied from a record is not taken for the user's. Setters such as closeAll or
 * dimExport touch only the records, and the screen follows at the next frame.
 */
#include "controllers/SnapshotView.h"

#include <numbers>

#include "core/DebugSettings.h"
#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "render/panorama/PanoramaOverlays.h"
#include "ui/data/ThemePalette.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiJoystick.h"

namespace {

// Both values are positions in the list from themePalette().members(), looked up by paletteEntry,
// so reordering that list changes the button's colours.
constexpr int kExportEmphasized = 0;
constexpr int kExportDimmed = 1;
constexpr float kButtonDepth = 0.5f;
constexpr float kSheetDepth = 0.4f;

// An index outside the list, such as -1 or the list's size, gives the foreground colour instead of
// reading past the end. Widgets keep the returned pointer, and showState compares it by address to
// notice that another entry was chosen.
const Color* paletteEntry(int index) {
    const auto members = themePalette().members();
    if (index < 0 || index >= static_cast<int>(members.size()))
        return &themePalette().foreground;
    return members[static_cast<std::size_t>(index)];
}

/// Fades a widget towards shown or hidden unless it is there or on its way.
void showWidget(UiView* view, bool shown, float in, float out) {
    if (!view)
        return;
    const float target = shown ? 1.0f : 0.0f;
    // While a fade runs, its target decides and not the alpha of the moment: at alpha 0.6 on the
    // way to 1, a call with shown true returns, and one with shown false starts the fade out. The
    // calls come each frame, so without this test a running fade would be started over and over.
    if (view->fade.isActive() ? view->fade.to() == target : view->alpha == target)
        return;
    shown ? view->show(in) : view->hide(out);
}

/// Sheets slide instead of fading (their alpha stays 1): one that is gone,
/// or already on its way out, is left alone, or each frame would lay it out
/// again and keep an idle screen drawing.
void closeSheet(UiSheet* sheet, float seconds) {
    if (!sheet)
        return;
    // A sheet sliding towards 0 is already closing and is skipped; one at rest with any visible
    // part, or still sliding open, is told to hide.
    if (sheet->slide.isActive() ? sheet->slide.to() > 0.0f : sheet->visibleFraction() > 0.0f)
        sheet->hide(seconds);
}

/// A toggle's checked flag and look, without telling its listeners.
void showChecked(UiButton* toggle, bool checked) {
    // Returning on an equal flag keeps an unchanged toggle from being marked dirty every frame.
    if (!toggle || toggle->checked == checked)
        return;
    toggle->checked = checked;
    toggle->setState(checked ? 1 : 0);
    toggle->markDirty();
}

}  // namespace

SnapshotView::SnapshotView(WidgetGraphics* graphics)
    : BaseView(graphics), labels_(std::make_unique<PhotoLabelManager>()) {
    back.iconRotation = std::numbers::pi_v<float>;
    reset.visible = false;
    viewpointSelection.visible = false;
    elevationOffsetState.visible = false;
    joystickState.visible = false;
    // The record's default of 0 would mean kExportEmphasized, so the dimmed start has to be set
    // here.
    exportButton.primaryColour = kExportDimmed;
}

SnapshotView::~SnapshotView() = default;

// The leading :: picks the free function; without it the name would find this method, which takes
// no argument.
HeldEyeControls SnapshotView::heldEyeControls() const { return ::heldEyeControls(*this); }

void SnapshotView::init() {
    // backButton doubles as the mark that the tree exists, which showState tests as well. A second
    // pass would add every button and listener again.
    if (backButton)
        return;  // the tree is built once
    BaseView::init();
    createControls();

    // A widget's box is the button plus padding on both sides, while neighbours stand only b + p
    // apart, so their boxes share one padding. With b = 40 and p = 8 the boxes are 56 wide and
    // start at 0, 48 and 96, overlapping by 8.
    const float b = buttonSize(), p = buttonPadding();
    const float s = b + 2 * p, step = b + p;
    // Widgets placed as not visible get alpha 0 before they join the tree. They belong to records
    // the constructor hid, so the first showState has no fade to start for them.
    const auto place = [&](const std::shared_ptr<UiButton>& widget, bool visible) {
        widget->setZIndex(kButtonDepth);
        if (!visible)
            setAlphaNow(*widget, 0);
        addView(widget);
    };
    backButton = std::make_shared<UiButton>(PointF{0, 0}, UiView::TopLeft, SizeF{s, s}, "back",
                                            false, back.iconRotation);
    // The button is called "back" but shows the "angle" icon, turned by the half circle set in the
    // constructor.
    if (backButton->iconName != "angle")
        backButton->iconName = "angle";
    place(backButton, true);
    moveToggle = std::make_shared<UiToggleButton>(PointF{step, 0}, UiView::TopLeft, SizeF{s, s},
                                                  "move", false);
    moveToggle->selectedColor = &themePalette().accent;
    place(moveToggle, true);
    resetButton = std::make_shared<UiButton>(PointF{2 * step, 0}, UiView::TopLeft, SizeF{s, s},
                                             "reset", false, 0.0f);
    resetButton->shape = 1;
    place(resetButton, false);
    viewpointSelectionButton = std::make_shared<UiButton>(
        PointF{0, 0}, UiView::BottomLeft, SizeF{s, s}, "viewpointselection", false, 0.0f);
    place(viewpointSelectionButton, false);
    trashButton = std::make_shared<UiButton>(PointF{2 * step, 0}, UiView::BottomRight,
                                             SizeF{s, s}, "trash", false, 0.0f);
    trashButton->shape = 1;
    place(trashButton, true);
    silhouetteToggle = std::make_shared<UiToggleButton>(PointF{step, 0}, UiView::BottomRight,
                                                        SizeF{s, s}, "silhouette", false);
    silhouetteToggle->color = paletteEntry(silhouetteColour);
    place(silhouetteToggle, true);
    exportWidget = std::make_shared<UiButton>(PointF{0, 0}, UiView::BottomRight, SizeF{s, s},
                                              "export", false, 0.0f);
    exportWidget->color = paletteEntry(exportButton.primaryColour);
    place(exportWidget, true);

    viewpointSheet = std::make_shared<UiViewpointInfoSheet>(
        PointF{0, 0}, UiView::BottomCentre, SizeF{b, s}, "viewpointinfo", false);
    viewpointSheet->setViewIds(21, 21);
    viewpointSheet->setZIndex(kSheetDepth);
    setAlphaNow(*viewpointSheet, 0);
    addView(viewpointSheet);
    viewpointInfoSheet = viewpointSheet;

    createInfoViews();
    if (cameraAdjustmentHint)
        cameraAdjustmentHint->setWithRotation(true);
    // Binding comes last because bindWidgets silently skips any widget that is still empty, and
    // the shared controls and info views are made by the calls above.
    bindWidgets();
}

void SnapshotView::bindWidgets() {
    using Event = UiView::TouchEvent;
    // The listener holds a reference to the record, a member of this view, so it must not fire
    // once the view is gone.
    const auto forwardClick = [this](const std::shared_ptr<UiButton>& widget,
                                     SnapshotButton& button) {
        if (widget)
            widget->clickListeners += [this, &button](const Event&) {
                if (!showing_)
                    button.click();
            };
    };
    forwardClick(backButton, back);
    forwardClick(resetButton, reset);
    forwardClick(viewpointSelectionButton, viewpointSelection);
    forwardClick(trashButton, trash);
    forwardClick(exportWidget, exportButton);
    // The record takes the widget's new value and passes it to the controller. If both already
    // agree nothing fires, so a repeated event is not reported twice.
    const auto forwardToggle = [this](UiButton* widget, SnapshotToggle& toggle) {
        if (widget)
            widget->toggleListeners += [this, &toggle](bool on) {
                if (!showing_ && toggle.checked != on)
                    toggle.setChecked(on, true);
            };
    };
    forwardToggle(moveToggle.get(), move);
    forwardToggle(silhouetteToggle.get(), silhouette);
    // quickMenu.checked mirrors whether the menu is open. When showState closes the menu itself,
    // showing_ keeps that from being reported as the user's doing.
    if (settingsMenu)
        settingsMenu->toggleListeners += [this](bool open) {
            if (!showing_ && quickMenu.checked != open)
                quickMenu.setChecked(open, true);
        };
    if (viewpointLabel)
        viewpointLabel->clickListeners += [this](const Event&) { viewpointLabelListeners.fire(true); };
    if (peakInfoSheet && peakInfoSheet->button2())
        peakInfoSheet->button2()->clickListeners +=
            [this](const Event&) { peakSheetEyeListeners.fire(true); };
    if (viewpointSheet && viewpointSheet->button2())
        viewpointSheet->button2()->clickListeners +=
            [this](const Event&) { viewpointSheetEditListeners.fire(true); };
}

void SnapshotView::showState() {
    if (!backButton)
        return;
    // No return may be added between here and the reset at the end: clicks and toggles forwarded
    // to the records would be dropped until a later call got through.
    showing_ = true;
    if (backButton->iconRotation != back.iconRotation) {
        backButton->iconRotation = back.iconRotation;
        backButton->markDirty();
    }
    showChecked(moveToggle.get(), move.checked);
    showChecked(silhouetteToggle.get(), silhouette.checked);
    if (exportWidget->state != exportButton.state)
        exportWidget->setState(exportButton.state);
    if (const Color* colour = paletteEntry(exportButton.primaryColour); exportWidget->color != colour) {
        exportWidget->color = colour;
        exportWidget->markDirty();
    }
    if (const Color* colour = paletteEntry(silhouetteColour); silhouetteToggle->color != colour) {
        silhouetteToggle->color = colour;
        silhouetteToggle->markDirty();
    }
    constexpr float in = 0.25f, out = 0.4f;
    showWidget(resetButton.get(), reset.visible, in, out);
    showWidget(viewpointSelectionButton.get(), viewpointSelection.visible, in, out);
    showWidget(trashButton.get(), trash.visible, in, out);
    showWidget(elevationOffset.get(), elevationOffsetState.visible, in, out);
    showWidget(joystick.get(), joystickState.visible, in, out);
    showWidget(settingsMenu.get(), quickMenu.visible, in, out);
    // The export dialog previews the marker on its own.
    if (!dialogsShown)
        showWidget(viewpointLabel.get(), viewpointLabelShown, 0.6f, out);
    // The sheets open with their content through the controller; closing
    // them here follows the controller's state.
    if (!peakSheetShown)
        closeSheet(peakInfoSheet.get(), out);
    if (!viewpointSheetShown)
        closeSheet(viewpointSheet.get(), out);
    // Only closing is carried over: a checked quickMenu does not open the menu from here.
    if (!quickMenu.checked && isMenuOpen())
        closeMenu();
    // The camera debug view only with its debug settings, at once.
    if (cameraView) {
        const bool debugView = DebugSettings::debugMode.get() && DebugSettings::showCameraView.get();
        if (cameraView->alpha != (debugView ? 1.0f : 0.0f))
            setAlphaNow(*cameraView, debugView ? 1.0f : 0.0f);
    }
    showing_ = false;
}

void SnapshotView::layout() {
    BaseView::layout();
    if (!moveToggle || !resetButton)
        return;
    const float step = buttonSize() + buttonPadding();
    // A tall screen stacks "move" and "reset" below "back"; a short one
    // puts them beside it.
    if (currentLayout().zoomButtonsStacked(elevationOffsetHeight())) {
        moveToggle->position = PointF{step, 0};
        resetButton->position = PointF{2 * step, 0};
    } else {
        moveToggle->position = PointF{0, step};
        resetButton->position = PointF{0, 2 * step};
    }
}

void SnapshotView::collectMenuItems(std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items) {
    appendRangeAndMarksItems(items);
}

// Only the record changes here; showState resolves the index and recolours the toggle at the next
// frame.
void SnapshotView::setSilhouetteButtonColour(int themeColour) { silhouetteColour = themeColour; }

// The records go onto the widgets first, so layout and animation of the same frame already work
// with the new state. The first call lays out even when layoutChanged is false, since laidOut_ is
// still unset.
void SnapshotView::updateWidgets(double seconds, bool layoutChanged) {
    showState();
    if (layoutChanged || !laidOut_) {
        layoutViews();
        laidOut_ = true;
    }
    update(seconds);
}

void SnapshotView::drawWidgets(double, const std::shared_ptr<BackgroundTexture>& background) {
    draw(nullptr, background);
}

void SnapshotView::setViewpointMarkerMode(int mode) {
    if (viewpointLabel)
        viewpointLabel->setMode(mode);
}

// Draws just the requested views, or nothing if none is available or the graphics are not
// initialized. The parameter is not called peakLabels, as in the header, because that would hide
// the accessor used in the body.
void SnapshotView::drawOnly(bool peakLabelsToo, bool viewpointMarker,
                            const std::shared_ptr<BackgroundTexture>& background) {
    std::vector<std::shared_ptr<UiView>> listed;
    if (peakLabelsToo && peakLabels())
        listed.push_back(peakLabels());
    if (viewpointMarker && viewpointLabel)
        listed.push_back(viewpointLabel);
    if (!listed.empty() && graphicsContext && graphicsContext->isInitialized())
        drawPasses(nullptr, background, listed);
}

// showState notices the new colour by comparing palette entries and does not read dirty.
void SnapshotView::emphasizeExport() {
    if (exportButton.primaryColour != kExportEmphasized) {
        exportButton.primaryColour = kExportEmphasized;
        exportButton.dirty = true;
    }
}

void SnapshotView::dimExport() {
    if (exportButton.primaryColour != kExportDimmed) {
        exportButton.primaryColour = kExportDimmed;
        exportButton.dirty = true;
    }
}

// A null manager is replaced by the default one, which knows no labels, so labels() can always
// dereference. References obtained from labels() earlier end with the old manager.
void SnapshotView::setLabelManager(std::unique_ptr<PhotoLabelManager> labels) {
    labels_ = labels ? std::move(labels) : std::make_unique<PhotoLabelManager>();
}

void SnapshotView::closeAll(int) {
    peakSheetShown = false;
    peakSheetPoi.reset();
    viewpointSheetShown = false;
    binocularsShown = false;
    dialogsShown = false;
}
