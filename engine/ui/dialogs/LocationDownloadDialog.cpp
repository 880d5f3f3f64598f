/*
 * Shows a rotating symbol while a position is awaited, then swaps it for a progress bar. Both
 * widgets exist from construction, but the bar becomes a child only when setState receives
 * Downloading. Progress can therefore be reported before the swap, and setState carries that value
 * over.
 */
#include "ui/dialogs/LocationDownloadDialog.h"

#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "ui/data/ThemePalette.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr std::uint16_t kDialogViewId = 22;

}  // namespace

LocationDownloadDialog::LocationDownloadDialog(Anchor anchor)
    : UiAlertDialog({0, 0}, anchor, {320 * widgets::density(), 220 * widgets::density()},
                    "locationdownloaddialog", true, true) {
    const float d = widgets::density();
    title->setText(localizedString("download_installdata"));
    text->setText(localizedString("retrieving_location_data"));
    icon->spriteName = "save";
    icon->markDirty();

    gpsSprite = std::make_shared<UiSprite>(PointF{0, 0}, Centre, SizeF{40 * d, 40 * d}, "gps");
    gpsSprite->rotating = true;
    gpsSprite->scale = 1.5f;
    gpsSprite->color = &themePalette().accent;
    gpsSprite->setViewIds(kDialogViewId, kDialogViewId);
    addChild(gpsSprite);

    progressBar = std::make_shared<UiProgressBar>(PointF{0, 0}, Centre, SizeF{180 * d, 40 * d},
                                                  "locationdownloaddialog_progress");
    progressBar->setProgress(0);
    progressBar->fadeTo(true, 0.0f, 0.0f);
    progressBar->setViewIds(kDialogViewId, kDialogViewId);
    // state_ starts at 0, so this call passes the equality test and merely stores Locating.
    setState(Locating);
}

void LocationDownloadDialog::setState(int state) {
    if (state == state_)
        return;
    state_ = state;
    if (state != Downloading)
        return;
    // This removes only the child entry. The gpsSprite member keeps the object alive, so its
    // zIndex below and prepareText can still use it.
    std::erase(children, std::shared_ptr<UiView>(gpsSprite));
    // Showing from hidden empties the bar: keep what arrived while it was hidden.
    const float kept = progressBar->target;
    progressBar->show(0.25f);
    progressBar->target = kept;
    // Stopping the animation and giving it equal end points makes the bar appear at the kept
    // value: after 0.3 arrived early it opens at 0.3 and does not run up from 0.
    progressBar->fill.stop();
    progressBar->fill.setEndPoints(kept, kept);
    progressBar->setZIndex(gpsSprite->zIndex);
    addChild(progressBar);
    markDirty();
}

void LocationDownloadDialog::setProgress(float fraction) {
    // The finite test comes first because clamp passes NaN through. NaN and infinity both become
    // 0, while 1.2 becomes 1.
    progressBar->setProgress(std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f);
}

void LocationDownloadDialog::layout() {
    UiAlertDialog::layout();
    progressBar->setSize(
        {cappedWidth() - 82 * widgets::density(), progressBar->frame.size().height});
}

// Both widgets are centred whichever one is showing, so the bar is already in place at the swap.
void LocationDownloadDialog::prepareText(LabelTexture& labels, void* pass) {
    UiAlertDialog::prepareText(labels, pass);
    const float d = widgets::density();
    const PointF c = frame.centre();
    gpsSprite->setCentre({c.first + 24 * d, c.second});
    progressBar->setCentre({c.first + 32 * d, c.second});
}
