/*
 * Builds the widgets shared by the engine's views, places them for the display size, and shows or
 * hides them as the state changes. setLayoutValues() has to come before createControls() and
 * createInfoViews(), which build the button measures into the widgets; layout() later recomputes
 * the widths and some positions from the same shared metrics. The label layers and the view share
 * one POI manager: update() animates it, draw() clears its dirty flags, and isAnimating() reads
 * them to tell whether more frames are needed. Most methods test their widgets for null, so they
 * can run before the widgets are made.
 */
#include "ui/views/BaseView.h"

#include <algorithm>

#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/data/ThemePalette.h"
#include "ui/dialogs/UiHintValuesLabel.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/views/OverlayWidgets.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiJoystick.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressPopup.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr std::uint16_t kLabelForeground = 15;
constexpr std::uint16_t kLabelBackground = 14;
constexpr float kLabelDepth = 0.6f;
/// The overlay views of sheets, sliders, pop-ups and hints.
constexpr std::uint16_t kPopupView = 21;
/// Slider model kinds that come with the date/time button.
constexpr int kTimeSlider = 2;
constexpr int kDateSlider = 3;
/// Palette entries of the debug label's and the hint's backgrounds.
constexpr int kDebugBackground = 8;
constexpr int kHintBackground = 9;

// Hands out the palette's own pointer; the index is not checked and must be one of its members.
const Color* paletteColour(int index) { return themePalette().members()[index]; }

}  // namespace

float BaseViewLayout::popupWidth() const noexcept {
    return std::min(500.0f * density, width - 2.0f * cell());
}

// In landscape the slider leaves three paddings and two buttons free on either side. With density
// 2, padding 16 and buttons of 96, a width of 1200 gives min(1000, 1200 - 480) = 720.
float BaseViewLayout::sliderWidth() const noexcept {
    if (portrait)
        return popupWidth();
    return std::min(500.0f * density, width - 2.0f * (3.0f * buttonPadding + 2.0f * buttonSize));
}

// Half the slider plus a gap, negated to lie on the other side of the centre: padding 16 and a
// slider of 720 give -(38.4 + 360) = -398.4.
double BaseViewLayout::dateTimeOffset() const noexcept {
    return -(2.4 * static_cast<double>(buttonPadding) + static_cast<double>(sliderWidth()) / 2.0);
}

float BaseViewLayout::hintWidth() const noexcept {
    return std::min(500.0f * density, width - 154.0f * density);
}

// Padding 16 and buttons of 96 give 424 in portrait and 232 in landscape.
float BaseViewLayout::hintOffset() const noexcept {
    return (portrait ? 4.0f : 2.0f) * buttonSize + 2.5f * buttonPadding;
}

// Half of the free height must exceed three button steps and one more padding: with padding 16 and
// buttons of 96 that is 352, so more than 704 must be free.
bool BaseViewLayout::zoomButtonsStacked(float elevationOffsetHeight) const noexcept {
    const float free = height - elevationOffsetHeight;
    return free / 2.0f > 3.0f * (buttonPadding + buttonSize) + buttonPadding;
}

// What is left beside the slider and the buttons, negative when they do not fit. In landscape the
// result is at least four paddings. In portrait it is positive only once the width exceeds 500 ·
// density + 6p + 4b, which is 1480 for density 2, padding 16 and buttons of 96; below that the
// date/time button stays hidden.
float BaseViewLayout::dateTimeRoom() const noexcept {
    const float p = buttonPadding, b = buttonSize;
    const float x = portrait ? std::min(500.0f * density, width - 2.0f * (3.0f * p + b))
                             : std::min(500.0f * density, width - 2.0f * (5.0f * p + 2.0f * b));
    return width - x - 2.0f * (3.0f * p + 2.0f * b);
}

BaseView::BaseView(WidgetGraphics* graphics) : UiViewController(graphics) {}

BaseView::~BaseView() = default;

// The metrics are shared, not kept per view, so this changes what every reader of layoutMetrics()
// sees. Widgets already made keep the button sizes they were built with.
void BaseView::setLayoutValues(float buttonSize, float buttonPadding) {
    layoutMetrics() = {buttonSize, buttonPadding};
}

float BaseView::buttonSize() { return layoutMetrics().layoutScale; }

float BaseView::buttonPadding() { return layoutMetrics().buttonPadding; }

BaseViewLayout BaseView::currentLayout() const {
    const Display& display = currentDisplay();
    const Display& screen = screenDisplay();
    BaseViewLayout layout;
    layout.width = static_cast<float>(display.width);
    layout.height = static_cast<float>(display.height);
    layout.density = display.density;
    layout.buttonSize = layoutMetrics().layoutScale;
    layout.buttonPadding = layoutMetrics().buttonPadding;
    // The shape is taken from screenDisplay(), while size and density come from currentDisplay(),
    // so a narrow view on a wide screen still gets the landscape rules. Equal sides count as
    // landscape.
    layout.portrait = screen.width < screen.height;
    return layout;
}

// The running fade is stopped first so that it cannot carry on over the new value; the zero
// duration then sets the alpha at once.
void BaseView::setAlphaNow(UiView& view, float alpha) {
    view.fade.stop();
    view.fadeTo(true, alpha, 0.0f);
}

void BaseView::init() { setPoiManager(std::make_shared<UiPOIManager>()); }

// Runs the base class's init() itself, so a caller that brings its own manager calls this in place
// of init(). Both label layers get the same manager and therefore see the same selection and
// lists.
void BaseView::setPoiManager(std::shared_ptr<UiPOIManager> manager) {
    UiViewController::init();
    poiManager_ = std::move(manager);
    peakLabels_ = std::make_shared<UiPeakLabels>(poiManager_, "PeakLabels");
    poiAmenities_ = std::make_shared<UiPOIAmenities>(poiManager_, "PoiAmenities");
    for (const std::shared_ptr<UiPOIs>& layer :
         {std::static_pointer_cast<UiPOIs>(peakLabels_), std::static_pointer_cast<UiPOIs>(poiAmenities_)}) {
        layer->setViewIds(kLabelForeground, kLabelBackground);
        layer->setZIndex(kLabelDepth);
        addView(layer);
    }
}

// Makes the controls in their starting state: those given alpha 0 exist from the start, so that
// listeners can be attached, and appear when something fades them in. The positions and many of
// the sizes here are provisional until layout() has run.
void BaseView::createControls() {
    // d is a button with its padding on both sides, the full square a single button occupies.
    const float b = buttonSize(), p = buttonPadding(), d = 2.0f * p + b;
    const float density = currentDisplay().density;
    const bool vertexTextures = DeviceInfo::instance().supportsVertexTexture;

    viewpointLabel = std::make_shared<UiViewPointLabel>(PointF{p, 0}, UiView::BottomCentre,
                                                        SizeF{b, b}, "viewpoint");
    viewpointLabel->setZIndex(0.5f);
    addView(viewpointLabel);
    viewpointLabel->setMode(0);

    viewpointDebugLabel = std::make_shared<UiLabel>(PointF{p / 2, 0}, UiView::BottomCentre,
                                                    SizeF{b, 18 * density}, "viewpointdebug", 1, 1);
    viewpointDebugLabel->setZIndex(0.5f);
    viewpointDebugLabel->setViewIds(kPopupView, kPopupView);
    viewpointDebugLabel->backgroundMode = 1;
    viewpointDebugLabel->backgroundColor = paletteColour(kDebugBackground);
    addView(viewpointDebugLabel);

    binoculars = std::make_shared<UiBinocularsWidget>(SizeF{160 * density, 160 * density},
                                                      nullptr, graphicsContext);
    binoculars->setZIndex(0.55f);
    binoculars->setViewIds(kPopupView, kPopupView);
    setAlphaNow(*binoculars, 0);
    addView(binoculars);

    coordinateGrid = std::make_shared<UiCoordinateGridWidget>(graphicsContext);
    coordinateGrid->setZIndex(0.5f);
    setAlphaNow(*coordinateGrid, 0);
    addView(coordinateGrid);

    plusButton = std::make_shared<UiButton>(PointF{0, 0}, UiView::TopLeft, SizeF{d, d}, "plus",
                                            false, 0.0f);
    plusButton->setZIndex(0.5f);
    // Starts one button step from the plus button; layout() decides along which of the two
    // coordinates that step goes.
    minusButton = std::make_shared<UiButton>(PointF{p + b, 0}, UiView::TopLeft, SizeF{d, d},
                                             "minus", false, 0.0f);
    minusButton->setZIndex(0.5f);

    // Made even where it is not shown, so that its listeners can be wired.
    elevationOffset = std::make_shared<UiElevationOffset>(
        PointF{0, 0}, UiView::CentreLeft, SizeF{d, 4 * b}, "elevationoffset", b);
    elevationOffset->setZIndex(0.5f);
    if (vertexTextures)
        addView(elevationOffset);

    // Room for the text that comes on top of the square button: at density 2 it is 33.6 for font
    // setting 2 and 28.8 otherwise.
    const float textRoom = (widgets::fontSizeSetting() == 2 ? 14.0f : 12.0f) * density * 1.2f;
    compass = std::make_shared<UiCompassWidget>(PointF{0, 0}, UiView::TopRight,
                                                SizeF{d, d + textRoom}, graphicsContext);
    compass->setZIndex(0.5f);
    compass->diameter = 0.7f * b;
    addView(compass);

    joystick = std::make_shared<UiJoystick>(PointF{0, p + b}, UiView::CentreRight,
                                            SizeF{2 * b + p, 2 * b + p}, "joystick");
    joystick->setZIndex(0.5f);
    setAlphaNow(*joystick, 0);
    // Like the elevation offset, the joystick is always made but takes part in drawing and input
    // only where vertex textures are supported.
    if (vertexTextures)
        addView(joystick);

    cameraView = std::make_shared<UiCameraView>(PointF{0, 4 * p}, UiView::CentreLeft,
                                                SizeF{240 * density, 240 * density}, "cameraview");
    cameraView->setZIndex(0.5f);
    addView(cameraView);

    settingsMenu = std::make_shared<UiSettingsMenu>(PointF{0, 0}, UiView::BottomLeft, SizeF{d, d},
                                                    "settings", b, p);
    settingsMenu->setZIndex(0.5f);
    addView(settingsMenu);
    // collectMenuItems() fills the list before setItems() takes it over, so the menu receives its
    // entries in one go.
    std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>> items;
    collectMenuItems(items);
    settingsMenu->setItems(std::move(items));

    slider = std::make_shared<UiSlider>(PointF{0, 0}, UiView::BottomCentre, SizeF{d, d}, "slider",
                                        0);
    slider->setZIndex(0.4f);
    slider->setViewIds(kPopupView, kPopupView);
    setAlphaNow(*slider, 0);
    addView(slider);

    dateTimeButton = std::make_shared<UiButton>(PointF{0, 0}, UiView::BottomCentre, SizeF{d, d},
                                                "datetime", false, 0.0f);
    dateTimeButton->setZIndex(0.5f);
    setAlphaNow(*dateTimeButton, 0);
    addView(dateTimeButton);

    markFilter = std::make_shared<UiMarkFilter>(PointF{0, 0}, UiView::BottomCentre, SizeF{d, d},
                                                "markfilter", b, p);
    markFilter->setZIndex(0.4f);
    markFilter->setViewIds(kPopupView, kPopupView);
    markFilter->setItems(UiMarkFilter::makeFilterItems());
    setAlphaNow(*markFilter, 0);
    addView(markFilter);
}

// The base view contributes no entries; appendRangeAndMarksItems() offers a ready-made group for a
// list like this one.
void BaseView::collectMenuItems(std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>&) {}

bool BaseView::isMenuOpen() const { return settingsMenu && settingsMenu->isOpen(); }

// Closes the menu the way a press of its button would, listeners included. A menu that is not
// checked is left alone, so listeners hear of each closing once.
void BaseView::closeMenu() {
    if (!settingsMenu || !settingsMenu->toggleButton || !settingsMenu->toggleButton->checked)
        return;
    UiToggleButton& toggle = *settingsMenu->toggleButton;
    // Cleared before the listeners fire, so one that looks at the button already finds it closed.
    toggle.checked = false;
    toggle.setState(0);
    toggle.toggleListeners.fire(false);
    toggle.markDirty();
}

void BaseView::appendRangeAndMarksItems(
    std::vector<std::shared_ptr<UiSettingsMenu::MenuItem>>& items) {
    using Item = UiSettingsMenu::MenuItem;
    // With vertex textures, range and minimal elevation share one submenu. Without them there is
    // no range to set, and minimal elevation moves up to the top level.
    if (DeviceInfo::instance().supportsVertexTexture) {
        auto range = std::make_shared<Item>("visibilityrange", "eye", true);
        range->addSubItem(std::make_shared<Item>("visibilityrange", "visibilityrange", false));
        range->addSubItem(std::make_shared<Item>("minimalelevation", "minimalelevation", false));
        items.push_back(range);
    } else {
        items.push_back(std::make_shared<Item>("minimalelevation", "minimalelevation", false));
    }
    items.push_back(std::make_shared<Item>("marks", "flag_outlined", false));
}

// Makes the sheet, the pop-up and the hints, each at alpha 0 until it is needed; the logo button
// is the exception. The small widths given here are replaced by layout() for the progress pop-up
// and the hints.
void BaseView::createInfoViews() {
    const float b = buttonSize(), p = buttonPadding(), d = 2.0f * p + b;
    const float density = currentDisplay().density;

    peakInfoSheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                      SizeF{b, d}, "peakinfo");
    peakInfoSheet->setZIndex(0.4f);
    peakInfoSheet->setViewIds(kPopupView, kPopupView);
    setAlphaNow(*peakInfoSheet, 0);
    addView(peakInfoSheet);

    progressPopup = std::make_shared<UiProgressPopup>(PointF{0, 0}, UiView::BottomCentre,
                                                      SizeF{b, d}, "progress", 0.7f);
    progressPopup->setZIndex(0.35f);
    progressPopup->setViewIds(kPopupView, kPopupView);
    setAlphaNow(*progressPopup, 0);
    addView(progressPopup);

    logoButton = std::make_shared<UiButton>(PointF{0, 0}, UiView::BottomRight,
                                            SizeF{2 * p + 60 * density, 16 * density},
                                            "orvanta_xsmall", true, 0.0f);
    logoButton->setZIndex(0.5f);

    cameraAdjustmentHint = std::make_shared<UiImageAdjustmentHint>(
        PointF{0, 0}, UiView::Centre, SizeF{48 * density, 48 * density}, "cameraadjustment");
    cameraAdjustmentHint->setZIndex(0.3f);
    cameraAdjustmentHint->setViewIds(kPopupView, kPopupView);
    setAlphaNow(*cameraAdjustmentHint, 0);
    addView(cameraAdjustmentHint);

    hintLabel = std::make_shared<UiAnimatedLabel>(PointF{0, 0}, UiView::BottomCentre,
                                                  SizeF{d, d}, "hint", 0, 1);
    hintLabel->setZIndex(0.3f);
    hintLabel->setViewIds(kPopupView, kPopupView);
    hintLabel->setMultiline(false);
    hintLabel->backgroundMode = 2;
    hintLabel->backgroundColor = paletteColour(kHintBackground);
    hintLabel->setShadowed(true);
    setAlphaNow(*hintLabel, 0);
    addView(hintLabel);

    hintValues = std::make_shared<UiHintValuesLabel>(PointF{0, 0}, UiView::BottomCentre,
                                                     SizeF{d, d}, "hintvalues");
    hintValues->setZIndex(0.3f);
    hintValues->setViewIds(kPopupView, kPopupView);
    setAlphaNow(*hintValues, 0);
    addView(hintValues);
}

// True tells the caller that the text really changed; a missing label and an equal text both give
// false and leave the label untouched.
bool BaseView::showViewpointText(const std::string& text) {
    if (!viewpointLabel || viewpointLabel->text == text)
        return false;
    viewpointLabel->setText(text);
    return true;
}

float BaseView::elevationOffsetHeight() const {
    return elevationOffset ? elevationOffset->frame.size().height : 0.0f;
}

// Call again whenever the display or the button measures change. Widths follow the display while
// heights stay as the widgets have them, and a widget not made yet is skipped.
void BaseView::layout() {
    const BaseViewLayout metrics = currentLayout();
    const float p = metrics.buttonPadding, b = metrics.buttonSize;
    const auto setWidth = [](UiView* view, float width) {
        if (view)
            view->setSize({width, view->frame.size().height});
    };
    const float d = metrics.popupWidth();
    setWidth(progressPopup.get(), d);
    const float s = metrics.sliderWidth();
    setWidth(slider.get(), s);
    setWidth(markFilter.get(), s);
    if (dateTimeButton)
        dateTimeButton->position = {0, static_cast<float>(metrics.dateTimeOffset())};
    // A new width can give or take the room this button needs, so its visibility is decided again
    // here.
    updateDateTimeButton();
    // The two viewpoint labels stay one padding narrower than the pop-ups.
    setWidth(viewpointLabel.get(), d - p);
    setWidth(viewpointDebugLabel.get(), d - p);
    const float t = metrics.hintWidth();
    for (UiView* hint : {static_cast<UiView*>(hintLabel.get()), static_cast<UiView*>(hintValues.get())}) {
        if (!hint)
            continue;
        setWidth(hint, t);
        hint->position = {metrics.hintOffset(), 0};
    }
    setWidth(cameraAdjustmentHint.get(), t);
    // Stacked buttons differ in the first coordinate, buttons side by side in the second; the step
    // is p + b in both cases.
    if (minusButton)
        minusButton->position = metrics.zoomButtonsStacked(elevationOffsetHeight())
                                    ? PointF{p + b, 0}
                                    : PointF{0, p + b};
}

void BaseView::update(double seconds) {
    UiViewController::update(seconds);
    if (poiManager_)
        poiManager_->animate(seconds);
}

// The dirty flags are cleared after the drawing, not before: until then they make isAnimating()
// ask for the frame that shows the change.
void BaseView::draw(void* pass, std::shared_ptr<BackgroundTexture> background) {
    UiViewController::draw(pass, std::move(background));
    // The frame shows the label lists as they are now.
    if (poiManager_) {
        poiManager_->peakLabels().clearDirty();
        poiManager_->poiLabels().clearDirty();
    }
}

bool BaseView::hasRoomForDateTimeButton() const { return currentLayout().dateTimeRoom() > 0.0f; }

// Shows the button when a visible slider has a time or date model and the display has room for it.
// The alpha is set at once, so calling this during a fade of the button cuts that fade short.
void BaseView::updateDateTimeButton() {
    if (!dateTimeButton)
        return;
    const auto& model = slider ? slider->currentModel() : nullptr;
    const bool timeScale = model && (model->kind() == kTimeSlider || model->kind() == kDateSlider);
    const bool show = hasRoomForDateTimeButton() && slider && slider->isVisible() && timeScale;
    setAlphaNow(*dateTimeButton, show ? 1.0f : 0.0f);
}

// State 0 clears the selection and hides the sheets and binoculars but leaves slider, filter and
// menu alone. State 1 does the reverse: it puts those three away and keeps selection and sheets.
// Any other state does both.
void BaseView::setState(int state) {
    UiViewController::setState(state);
    if (state != 0) {
        // Without a model the slider no longer counts as a time or date slider, so
        // updateDateTimeButton() will not bring the button back while the slider fades out.
        if (slider)
            slider->setModel(nullptr);
        for (UiView* view : {static_cast<UiView*>(slider.get()),
                             static_cast<UiView*>(dateTimeButton.get()),
                             static_cast<UiView*>(markFilter.get())})
            if (view)
                view->hide(0.4f);
        closeMenu();
        if (state == 1)
            return;
    }
    if (poiManager_)
        poiManager_->clearSelection();
    for (UiView* sheet : {static_cast<UiView*>(peakInfoSheet.get()),
                          static_cast<UiView*>(viewpointInfoSheet.get())})
        if (sheet)
            sheet->hide(0.4f);
    if (binoculars)
        binoculars->hide(0.1f);
}

bool BaseView::isAnimating() const { return UiViewController::isAnimating() || labelsAnimating(); }

// True while a label list has changes not yet drawn, a label is fading in or out, or the band of
// peak labels has not come to rest. If one of these were left out, drawing could stop halfway
// through a movement.
bool BaseView::labelsAnimating() const {
    if (!poiManager_)
        return false;
    for (const UiVisiblePOIs* set :
         {static_cast<const UiVisiblePOIs*>(&poiManager_->peakLabels()),
          static_cast<const UiVisiblePOIs*>(&poiManager_->poiLabels())}) {
        if (set->isDirty())
            return true;
        for (const auto& [poi, entry] : set->activeMap())
            if (entry->fading())
                return true;
    }
    return !poiManager_->peakLabels().bandAtRest();
}

// Peak labels are asked first and win where both kinds lie under the point; amenities get their
// turn when no peak label is hit. Null means that neither layer has a label there.
std::shared_ptr<POI> BaseView::labelAt(PointF point, float tolerance, float width,
                                       float height) const {
    if (peakLabels_)
        if (auto poi = peakLabels_->labelAt(point, tolerance, width, height))
            return poi;
    return poiAmenities_ ? poiAmenities_->labelAt(point, tolerance, width, height) : nullptr;
}
