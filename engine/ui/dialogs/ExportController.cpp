/*
 * Connects the export dialog to the snapshot screen behind it. Opening the dialog first brings the
 * screen in line with the remembered settings, then fills in the dialog, and then attaches
 * listeners that carry later changes to the screen. Saving or sharing stores the dialog's choice,
 * restores the screen, hides the dialog and passes the settings on. Most parts of the screen may
 * be absent, and their steps are then skipped.
 */
#include "ui/dialogs/ExportController.h"

#include <spdlog/spdlog.h>

#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiViewController.h"

namespace {

constexpr float kShow = 0.25f;
constexpr float kHide = 0.4f;

void showOrHide(const std::shared_ptr<UiView>& view, bool on) {
    if (!view)
        return;
    if (on)
        view->show(kShow);
    else
        view->hide(kHide);
}

/// Sets a checked flag with its state and redraw, without listeners.
void setChecked(UiButton& button, bool on) {
    // Returning early avoids a needless state change and redraw when the flag already matches.
    if (button.checked == on)
        return;
    button.checked = on;
    button.setState(on ? 1 : 0);
    button.markDirty();
}

}  // namespace

ExportController::ExportController(ExportScreen screen) : screen_(std::move(screen)) {}

void ExportController::showDialog(int portraitImage) {
    if (screen_.exportButton)
        screen_.exportButton->setState(0);
    // A new dialog for each opening means the listeners are attached once per dialog and cannot
    // pile up.
    dialog_ = std::make_shared<ExportDialog>(PointF{0, 0}, UiView::parseAnchor("cc"));
    prepareViews();
    // The dialog gets the remembered settings before anything listens, so
    // setting them previews nothing twice.
    applyConfigToDialog();
    attachListeners();
    dialog_->closeMode = UiDialog::OutsideTap;
    dialog_->setPortraitImage(portraitImage);
    if (screen_.dialogs)
        screen_.dialogs->presentDialog(dialog_, kShow);
}

void ExportController::prepareViews() {
    showOrHide(screen_.peakLabels, config_.labels);
    // Contours follow the screen's own toggle instead of the last export, since that toggle can
    // change between dialogs. Without a toggle they are off.
    config_.contours = screen_.silhouette && screen_.silhouette->checked;
    if (screen_.setMarkerMode)
        screen_.setMarkerMode(1);
    showOrHide(screen_.viewpointMarker, config_.viewpoint);
}

void ExportController::applyConfigToDialog() {
    const auto toggle = [](UiButton& box, bool on) {
        if (box.checked == on)
            return;
        setChecked(box, on);
        // Unlike `setChecked` alone, this notifies listeners already on the box; the controller's
        // own are not attached yet.
        box.toggleListeners.fire(on);
    };
    toggle(*dialog_->labelsBox, config_.labels);
    toggle(*dialog_->contoursBox, config_.contours);
    toggle(*dialog_->viewpointBox, config_.viewpoint);
    setChecked(*dialog_->format4x3, config_.format == ExportConfig::F4_3);
    setChecked(*dialog_->format16x9, config_.format == ExportConfig::F16_9);
}

void ExportController::attachListeners() {
    ExportDialog& d = *dialog_;
    // The listeners capture `this`, so the controller must outlive the dialog's use of them.
    d.labelsBox->toggleListeners.add([this](bool on) { showOrHide(screen_.peakLabels, on); });
    d.contoursBox->toggleListeners.add([this](bool on) {
        UiToggleButton* silhouette = screen_.silhouette.get();
        // Stopping when the values agree avoids firing the screen's toggle for nothing. Flag and
        // state are set before firing, so its listeners see the new value.
        if (!silhouette || silhouette->checked == on)
            return;
        silhouette->checked = on;
        silhouette->setState(on ? 1 : 0);
        silhouette->toggleListeners.fire(on);
        silhouette->markDirty();
    });
    d.viewpointBox->toggleListeners.add(
        [this](bool on) { showOrHide(screen_.viewpointMarker, on); });
    // The two format buttons act as one choice.
    UiToggleButton* four = d.format4x3.get();
    UiToggleButton* sixteen = d.format16x9.get();
    // Forcing the tapped button on means a second tap cannot leave both off. `setChecked` fires no
    // listeners, so the two handlers do not trigger each other. Raw pointers avoid a button owning
    // itself through its own listener.
    four->toggleListeners.add([four, sixteen](bool) {
        setChecked(*four, true);
        setChecked(*sixteen, false);
    });
    sixteen->toggleListeners.add([four, sixteen](bool) {
        setChecked(*four, false);
        setChecked(*sixteen, true);
    });
    d.save->clickListeners.add([this](const UiView::TouchEvent&) { onExport(ExportConfig::Save); });
    d.share->clickListeners.add(
        [this](const UiView::TouchEvent&) { onExport(ExportConfig::Share); });
    d.closeListeners.add([this](bool) { restoreViews(); });
}

void ExportController::onExport(ExportConfig::Action action) {
    // There is no dialog before the first `showDialog`.
    if (!dialog_)
        return;
    // Kept as a member so that the next dialog starts from these settings.
    config_ = dialog_->choice(action);
    spdlog::debug("export: {}", config_.toString());
    restoreViews();
    dialog_->hide(kHide);
    if (screen_.exportImage)
        screen_.exportImage(config_);
}

void ExportController::restoreViews() {
    // Labels and marker are shown whatever the settings say; `prepareViews` hides them again at
    // the next opening if they were switched off.
    if (screen_.peakLabels)
        screen_.peakLabels->show(kShow);
    if (screen_.setMarkerMode)
        screen_.setMarkerMode(0);
    if (screen_.viewpointMarker)
        screen_.viewpointMarker->show(kShow);
}
