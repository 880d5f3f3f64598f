/*
 * Drives the first-start flow as a chain of callbacks. start leads through the "next" button to
 * goOn, which switches the location source on; each reported position arms a check, and an
 * accepted one becomes a download job whose question, progress and result come back through the
 * callback methods. Nothing moves by itself: update must be called regularly, since it steps both
 * timers and the waiting clock that decides how rough a position may be. The dialog pointers
 * double as state, so close, which clears them, makes late progress and position texts harmless
 * no-ops.
 */
#include "controllers/FirstStartupController.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "controllers/WidgetScreenDialogs.h"
#include "core/EngineSettings.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManager.h"
#include "ui/dialogs/LocationDownloadDialog.h"
#include "ui/dialogs/PopupController.h"
#include "ui/dialogs/StartupDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

namespace {

constexpr float kFadeOut = 0.4f;
/// A fix at least this close (metres) is taken at once: waiting cannot give
/// a better one (a fixed position, a settled receiver).
constexpr float kPreciseFix = 20.0f;

// A null or invalid position is never precise. A precise one skips both the delay before the check
// and the five-second minimum wait inside it.
bool isPrecise(const ViewPoint* position) {
    return position && position->isValid() && position->horizAccuracy() <= kPreciseFix;
}

/// Runs `action` on every click of the button.
template <typename Action>
void onClick(UiButton& button, Action action) {
    button.clickListeners += [action](const UiView::TouchEvent&) { action(); };
}

}  // namespace

// A null components pointer is replaced by an empty AppComponents, so the other methods can
// dereference components_ without a test; its members may still be null.
FirstStartupController::FirstStartupController(MainApp& main,
                                               std::shared_ptr<const AppComponents> components)
    : main_(main),
      components_(components ? std::move(components) : std::make_shared<const AppComponents>()) {
    // Bound once; close only disarms the calls, so a later run starts GPS and
    // checks positions again.
    startLocationCall_.observers += [this](bool) {
        if (auto* location = main_.locationController())
            location->start();
    };
    positionCheck_.observers += [this](bool) { checkPosition(); };
}

FirstStartupController::~FirstStartupController() = default;

bool FirstStartupController::present(std::shared_ptr<UiDialog> dialog) {
    return presentOnActiveScreen(main_, std::move(dialog));
}

// May be called again while the flow exists: the same introduction is shown once more instead of a
// second one being built. The flag is stored before that early return, so the next goOn uses the
// new value.
void FirstStartupController::start(bool positionAtOnce) {
    positionAtOnce_ = positionAtOnce;
    if (startup_) {
        if (!startup_->isVisible())
            present(startup_);
        active_ = true;
        return;
    }
    startup_ = std::make_shared<StartupDialog>();
    // The dialogs are dropped by close before the controller goes, and the
    // controller lives as long as the engine root: `this` stays valid.
    onClick(*startup_->cancelButton, [this] { askCancel(false); });
    onClick(*startup_->nextButton, [this] { goOn(); });
    present(startup_);
    active_ = true;
}

// Repeatable: the location dialog is built once and only presented again if it is hidden, but each
// call restarts the waiting clock and the location request.
void FirstStartupController::goOn() {
    if (startup_)
        startup_->hide(0.05f);
    if (!location_) {
        location_ = std::make_shared<LocationDownloadDialog>();
        auto cancel = location_->createButton(localizedString("cancel"), false);
        onClick(*cancel, [this] { askCancel(true); });
        location_->escapeButton = cancel;
        present(location_);
    } else if (!location_->isVisible()) {
        present(location_);
    }
    locationStepShown_ = true;
    active_ = true;
    // The clock has been running since start made the flow active; time spent on the introduction
    // must not loosen the accuracy limit.
    waitingSeconds_ = 0.0f;
    if (!positionAtOnce_) {
        startLocationCall_.arm(1.5, true);
        return;
    }
    // A delayed start armed by an earlier goOn would otherwise fire after this direct one.
    startLocationCall_.disarm();
    if (auto* location = main_.locationController())
        location->start();
}

// "No" has an empty action, so the flow carries on as it was. "Yes" queues the cancel command only
// from the location dialog, the step where a download can be under way, and then closes.
void FirstStartupController::askCancel(bool fromLocationDialog) {
    present(makeQuestionAlert(localizedString("download_installdata"),
                              localizedString("download_askcancel"),
                              {{localizedString("no"), 1, {}},
                               {localizedString("yes"), 0, [this, fromLocationDialog] {
                                    if (fromLocationDialog)
                                        main_.commandQueue().push("download cancel");
                                    close();
                                }}}));
}

// Can be called at any stage and more than once, since each dialog is tested before it is hidden.
// The last position, the waiting time and the location-step flag are kept.
void FirstStartupController::close() {
    startLocationCall_.disarm();
    positionCheck_.disarm();
    if (startup_)
        startup_->hide(kFadeOut);
    startup_.reset();
    if (location_)
        location_->hide(kFadeOut);
    location_.reset();
    active_ = false;
}

void FirstStartupController::setProgress(const std::string& text, float fraction) {
    if (!location_)
        return;
    location_->text->setText(localizedString("download_data") + "\n" + text);
    location_->setProgress(fraction);
}

// A null position is accepted too: the text then has no coordinate line, and the check it arms
// fails and arms itself again.
void FirstStartupController::onPosition(std::shared_ptr<ViewPoint> position) {
    if (location_) {
        position_ = std::move(position);
        std::string text = localizedString("retrieving_location_data");
        if (position_)
            text += "\n" + position_->latLng().toString(EngineSettings::coordinateFormat.get());
        location_->text->setText(text);
    }
    positionCheck_.arm(isPrecise(position_.get()) ? 0.0 : 1.0, true);
}

// The timers step before the clock, so a check that fires in this call sees the waiting time
// without these seconds.
void FirstStartupController::update(double seconds) {
    startLocationCall_.step(seconds);
    positionCheck_.step(seconds);
    if (active_)
        waitingSeconds_ += static_cast<float>(seconds);
}

// The limits are strict: at exactly 8 s the accuracy must still be 100 m, just after it 400 m.
float FirstStartupController::acceptedAccuracy(float waitingSeconds) {
    if (waitingSeconds > 45.0f)
        return 15000.0f;
    if (waitingSeconds > 30.0f)
        return 1500.0f;
    if (waitingSeconds > 8.0f)
        return 400.0f;
    return 100.0f;
}

// Polls once a second until the position passes. The same position can pass later because the
// limit grows: one accurate to 1000 m is refused up to 30 s and accepted after that.
void FirstStartupController::checkPosition() {
    const float t = waitingSeconds_;
    // A position accurate to 60 m is refused at 3 s, being neither precise nor past the minimum
    // wait, and accepted at 6 s. isPrecise handles null itself, so it may run before the position_
    // test.
    const bool good = (t > 5.0f || isPrecise(position_.get())) && position_ &&
                      position_->isValid() && position_->horizAccuracy() <= acceptedAccuracy(t);
    if (!good) {
        positionCheck_.arm(1.0, true);
        return;
    }
    spdlog::debug("firststartup: found current position, start loading data");
    if (auto* location = main_.locationController())
        location->stop();
    // Once startDownload has set the Downloading state, another good position stops here and adds
    // no second job.
    if (!location_ || location_->state() != LocationDownloadDialog::Locating || !position_)
        return;
    auto manager = main_.mercatorTileManager();
    auto downloads = components_->downloads();
    if (!manager || !downloads) {
        spdlog::error("firststartup: no tile manager or download controller");
        return;
    }
    const auto areas = MercatorTileManager::offlineAreasAround(position_->latLng(), 1);
    const auto tiles = manager->tilesForAreas(areas);
    downloads->addMercatorTileDownloadJob(manager, tiles, areas, this, position_, false);
}

// Zero bytes becomes an empty size text, which leaves the brackets out of the question.
void FirstStartupController::onDownloadQuestion(std::uint64_t bytes) {
    spdlog::info("firststartup: download question, {} bytes", bytes);
    askToDownload(bytes != 0 ? formatFileSize(static_cast<std::int64_t>(bytes)) : std::string());
}

void FirstStartupController::onDownloadQuestionSizeUnknown(const std::string& reason) {
    spdlog::info("firststartup: download question, size unknown: {}", reason);
    askToDownload(localizedString("download_size_unknown") + ": " + reason);
}

void FirstStartupController::askToDownload(const std::string& size) {
    std::string text = localizedString("download_activity_download_files_question");
    if (!size.empty())
        text += " (" + size + ")";
    // The question stands alone: the location step behind it is over, and
    // its dialog comes back with the download's progress.
    if (location_)
        location_->hide(kFadeOut);
    present(makeQuestionAlert(localizedString("download_installdata"), text,
                              {{localizedString("no"), 0, [this] { close(); }},
                               {localizedString("yes"), 1, [this] { startDownload(); }}}));
}

void FirstStartupController::startDownload() {
    if (location_) {
        location_->setState(LocationDownloadDialog::Downloading);
        location_->text->setText(localizedString("download_data"));
        present(location_);
    }
    if (auto downloads = components_->downloads())
        downloads->startDownload();
}

void FirstStartupController::onDownloadProgress(std::uint64_t, std::uint64_t bytesTotal,
                                                float fraction) {
    // The pop-up controller hands the progress back to this flow while it
    // is active.
    if (auto* popups = components_->popups) {
        popups->showProgress(static_cast<std::int64_t>(bytesTotal), fraction);
        return;
    }
    // Only this path without a pop-up controller clamps: a fraction of 0 is shown as 0.01 in both
    // text and bar.
    fraction = std::clamp(fraction, 0.01f, 1.0f);
    setProgress(PopupController::progressText(static_cast<std::int64_t>(bytesTotal), true, fraction),
                fraction);
}

// This method closes the flow itself only when there is no pop-up controller. Without a viewpoint
// the download ends with the current view unchanged.
void FirstStartupController::onDownloadFinished(int, int, std::shared_ptr<ViewPoint> viewpoint) {
    if (auto* popups = components_->popups)
        popups->hideProgress();
    else
        close();
    if (!viewpoint)
        return;
    if (auto active = main_.activeController())
        active->loadViewpoint(std::move(viewpoint), true, 0);
}

void FirstStartupController::onDownloadFailed(const std::string& text, bool canRetry) {
    spdlog::error("firststartup: download failed: {}", text);
    // The flow ends here; a retry reports to it still, on the screen's own
    // progress.
    close();
    std::vector<ScreenDialogs::Button> buttons;
    buttons.push_back({localizedString("close"), 0, {}});
    // The download controller is looked up when "retry" is clicked, not now, as it may be absent
    // by then.
    if (canRetry)
        buttons.push_back({localizedString("retry"), 1, [this] {
                               if (auto* downloads = components_->downloads())
                                   downloads->retryDownload();
                           }});
    present(makeQuestionAlert(localizedString("download_failed_title"), text, std::move(buttons)));
}

// Without a pop-up controller, messages and errors alike go only to the log.
void FirstStartupController::onDownloadMessage(const std::string& text, bool isError) {
    auto* popups = components_->popups;
    if (!popups) {
        spdlog::info("firststartup: {}", text);
        return;
    }
    if (isError)
        popups->showError(text);
    else
        popups->showMessage(text, 2.5f);
}
