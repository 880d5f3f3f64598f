/*
 * Routes short messages, read-outs, progress and errors to the widgets of whichever screen is
 * active at the time of the call. The message, the hint values and the adjustment hint pass
 * through replaceLastPopup, so showing one hides the one before it. Progress and errors stay
 * outside that exchange. While the first-start flow is active, it receives the progress calls and
 * the screen's own progress pop-up is left alone.
 */
#include "ui/dialogs/PopupController.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "core/FileManager.h"
#include "core/Localization.h"
#include "ui/dialogs/UiHintValuesLabel.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressPopup.h"
#include "ui/widgets/UiViewController.h"

namespace {

constexpr float kFadeIn = 0.25f;
constexpr float kFadeOut = 0.4f;

}  // namespace

PopupController::PopupController(Lookup active, Lookup live, Lookup snapshot,
                                 FirstStart firstStart)
    : active_(std::move(active)),
      live_(std::move(live)),
      snapshot_(std::move(snapshot)),
      firstStart_(std::move(firstStart)) {}

// Holding a shared pointer lets the old pop-up be hidden even after its screen has released it.
// The same widget shown again is not hidden first, so a new text can replace the old one without a
// gap.
void PopupController::replaceLastPopup(const std::shared_ptr<UiView>& next) {
    // A new pop-up replaces the last one at once, whichever screen it is on.
    if (lastPopup_ && lastPopup_ != next)
        lastPopup_->hide(0.0f);
    lastPopup_ = next;
}

void PopupController::showMessage(const std::string& text, float seconds) {
    const auto widgets = active_ ? active_() : std::nullopt;
    // The widget is checked before replaceLastPopup runs, so a screen without it leaves the
    // previous pop-up showing. The other show methods for hints keep this order too.
    if (!widgets || !widgets->hint)
        return;
    replaceLastPopup(widgets->hint);
    widgets->hint->showText(text, seconds, kFadeIn);
}

void PopupController::showHintValues(const std::string& first, const std::string& second,
                                     float seconds) {
    const auto widgets = active_ ? active_() : std::nullopt;
    if (!widgets || !widgets->hintValues)
        return;
    replaceLastPopup(widgets->hintValues);
    widgets->hintValues->show(first, second, seconds, kFadeIn);
}

void PopupController::showImageAdjustmentHint(const std::string& text, bool singleDirection,
                                              bool still) {
    const auto widgets = active_ ? active_() : std::nullopt;
    if (!widgets || !widgets->adjustment)
        return;
    replaceLastPopup(widgets->adjustment);
    widgets->adjustment->show(text, singleDirection, still, kFadeIn);
}

void PopupController::hideImageAdjustmentHint() {
    const auto widgets = active_ ? active_() : std::nullopt;
    if (widgets && widgets->adjustment)
        widgets->adjustment->hide(kFadeOut);
}

// The progress pop-up is not touched here; hideProgress ends it.
void PopupController::hideAll() {
    const auto widgets = active_ ? active_() : std::nullopt;
    if (!widgets)
        return;
    if (widgets->hintValues)
        widgets->hintValues->hide(kFadeOut);
    if (widgets->hint)
        widgets->hint->hide(kFadeOut);
    if (widgets->adjustment)
        widgets->adjustment->hide(kFadeOut);
}

// The percentage is cut off and not rounded, so 0.456 reads 45%. Zero or negative byte counts give
// an empty string even when a percentage is asked for.
std::string PopupController::progressText(std::int64_t bytes, bool withPercent, float fraction) {
    if (bytes <= 0)
        return {};
    const std::string size = formatFileSize(bytes);
    if (!withPercent)
        return "(" + size + ")";
    return size + " (" + std::to_string(static_cast<int>(fraction * 100)) + "%)";
}

// The "%@" form is tried first and such a pattern never reaches the formatter, so braces in it
// stay literal. Only the first "%@" is replaced: "Loading %@" with "5 MB (45%)" gives "Loading 5
// MB (45%)".
std::string PopupController::downloadText(const std::string& pattern, const std::string& size) {
    // The translations mark the size with "%@"; a "{}" pattern works too.
    if (const auto slot = pattern.find("%@"); slot != std::string::npos)
        return std::string(pattern).replace(slot, 2, size);
    // The pattern comes from a translation; a broken one must not take the
    // UI thread down.
    try {
        // The pattern is known only at run time, so fmt::runtime skips the compile-time check and
        // a malformed pattern throws instead.
        return fmt::format(fmt::runtime(pattern), size);
    } catch (const fmt::format_error& error) {
        spdlog::warn("popupcontroller: bad pattern \"{}\": {}", pattern, error.what());
        return size;
    }
}

// The lower bound keeps a sliver of the bar visible from the start: a fraction of 0 is passed on
// as 0.01. The clamped value feeds both the text and the bar, so the two agree.
void PopupController::showProgress(std::int64_t bytes, float fraction) {
    fraction = std::clamp(fraction, 0.01f, 1.0f);
    if (firstStart_.active && firstStart_.active()) {
        if (firstStart_.setProgress)
            firstStart_.setProgress(progressText(bytes, true, fraction), fraction);
        return;
    }
    const auto widgets = active_ ? active_() : std::nullopt;
    if (!widgets || !widgets->progress)
        return;
    UiProgressPopup& progress = *widgets->progress;
    // Progress arrives repeatedly, so the fade-in is requested only when the pop-up is not yet
    // visible.
    if (!progress.isVisible())
        progress.show(kFadeIn);
    // A count of 0 bytes means that no size can be shown yet, and the preparation text takes its
    // place.
    progress.setText(bytes != 0 ? downloadText(localizedString("download_data_arg"),
                                               progressText(bytes, true, fraction))
                                : localizedString("download_data_preparation"));
    progress.setProgress(fraction);
}

void PopupController::hideProgress() {
    if (firstStart_.active && firstStart_.active()) {
        if (firstStart_.close)
            firstStart_.close();
        return;
    }
    // Both screens are visited instead of the active one, so a bar opened on one of them also goes
    // away after the user has switched to the other.
    for (const Lookup& screen : {live_, snapshot_}) {
        const auto widgets = screen ? screen() : std::nullopt;
        // A bar still moving hides once it has caught up.
        if (widgets && widgets->progress)
            widgets->progress->hideWhenIdle(false, kFadeOut);
    }
}

// Without an active screen or a controller to present the dialog, the error text is dropped.
void PopupController::showError(const std::string& text) {
    const auto widgets = active_ ? active_() : std::nullopt;
    if (!widgets || !widgets->dialogs)
        return;
    widgets->dialogs->presentDialog(makeErrorDialog(text), kFadeIn);
}
