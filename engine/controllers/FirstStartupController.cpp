#include "controllers/FirstStartupController.h"

#include <spdlog/spdlog.h>

#include "controllers/ScreenController.h"
#include "controllers/ScreenDialogs.h"
#include "core/EngineSettings.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManager.h"

namespace {

std::shared_ptr<DownloadController> downloadsOf(MainApp& main) {
    return std::dynamic_pointer_cast<DownloadController>(main.ensureDownloadController());
}

}  // namespace

FirstStartupController::FirstStartupController(MainApp& main) : main_(main) {
    // Bound once; close only disarms the calls, so a later run starts GPS and
    // checks positions again.
    startLocationCall_.observers += [this](bool) {
        if (auto* location = main_.locationController())
            location->start();
    };
    positionCheck_.observers += [this](bool) { checkPosition(); };
}

void FirstStartupController::start() {
    if (intro_.exists) {
        intro_.visible = true;
        active_ = true;
        return;
    }
    intro_ = DialogModel{true, true, 1, localizedString("startup_intro"), 0.0f};
    active_ = true;
}

void FirstStartupController::goOn() {
    intro_.visible = false;
    if (!location_.exists)
        location_ = DialogModel{true, true, 1, localizedString("retrieving_location_data"), 0.0f};
    else
        location_.visible = true;
    locationStepShown_ = true;
    active_ = true;
    waitingSeconds_ = 0.0f;
    startLocationCall_.arm(1.5, true);
}

void FirstStartupController::askCancel(bool fromLocationDialog) {
    auto yes = [this, fromLocationDialog] {
        if (fromLocationDialog)
            main_.commandQueue().push("download cancel");
        close();
    };
    if (!dialogs_) {
        spdlog::debug("firststartup: cancel asked without dialogs");
        return;
    }
    dialogs_->presentAlert(localizedString("download_installdata"),
                           localizedString("download_askcancel"),
                           {{localizedString("no"), 1, {}}, {localizedString("yes"), 0, yes}});
}

void FirstStartupController::close() {
    startLocationCall_.disarm();
    positionCheck_.disarm();
    intro_ = DialogModel{};
    location_ = DialogModel{};
    active_ = false;
}

void FirstStartupController::setProgress(const std::string& text, float fraction) {
    if (!location_.exists)
        return;
    location_.text = localizedString("download_data") + "\n" + text;
    location_.progress = fraction;
}

void FirstStartupController::onPosition(std::shared_ptr<ViewPoint> position) {
    if (location_.exists) {
        position_ = std::move(position);
        location_.text = localizedString("retrieving_location_data");
        if (position_)
            location_.text +=
                "\n" + position_->latLng().toString(EngineSettings::coordinateFormat.get());
    }
    positionCheck_.arm(1.0, true);
}

void FirstStartupController::update(double seconds) {
    startLocationCall_.step(seconds);
    positionCheck_.step(seconds);
    if (active_)
        waitingSeconds_ += static_cast<float>(seconds);
}

float FirstStartupController::acceptedAccuracy(float waitingSeconds) {
    if (waitingSeconds > 45.0f)
        return 15000.0f;
    if (waitingSeconds > 30.0f)
        return 1500.0f;
    if (waitingSeconds > 8.0f)
        return 400.0f;
    return 100.0f;
}

void FirstStartupController::checkPosition() {
    const float t = waitingSeconds_;
    const bool good = t > 5.0f && position_ && position_->isValid() &&
                      position_->horizAccuracy() <= acceptedAccuracy(t);
    if (!good) {
        positionCheck_.arm(1.0, true);
        return;
    }
    spdlog::debug("firststartup: found current position, start loading data");
    if (auto* location = main_.locationController())
        location->stop();
    if (!location_.exists || location_.state != 1 || !position_)
        return;
    auto manager = main_.mercatorTileManager();
    auto downloads = downloadsOf(main_);
    if (!manager || !downloads) {
        spdlog::error("firststartup: no tile manager or download controller");
        return;
    }
    const auto areas = MercatorTileManager::offlineAreasAround(position_->latLng(), 1);
    const auto tiles = manager->tilesForAreas(areas);
    downloads->addMercatorTileDownloadJob(manager, tiles, areas, this, position_, false);
}

void FirstStartupController::onDownloadQuestion(std::uint64_t bytes) {
    std::string text = localizedString("download_activity_download_files_question");
    if (bytes != 0)
        text += " (" + formatFileSize(static_cast<std::int64_t>(bytes)) + ")";
    spdlog::info("firststartup: download question, {} bytes", bytes);
    if (!dialogs_)
        return;
    dialogs_->presentAlert(localizedString("download_installdata"), text,
                           {{localizedString("no"), 0, [this] { close(); }},
                            {localizedString("yes"), 1, [this] { startDownload(); }}});
}

void FirstStartupController::startDownload() {
    if (location_.exists) {
        location_.state = 2;
        location_.text = localizedString("download_data");
    }
    if (auto downloads = downloadsOf(main_))
        downloads->startDownload();
}

void FirstStartupController::onDownloadProgress(std::uint64_t, std::uint64_t bytesTotal,
                                                float fraction) {
    setProgress(formatFileSize(static_cast<std::int64_t>(bytesTotal)) +
                    fmt::format(" {:.0f}%", fraction * 100.0f),
                fraction);
}

void FirstStartupController::onDownloadFinished(int, int, std::shared_ptr<ViewPoint> viewpoint) {
    close();
    if (!viewpoint)
        return;
    if (auto active = main_.activeController())
        active->loadViewpoint(std::move(viewpoint), true, 0);
}

void FirstStartupController::onDownloadMessage(const std::string& text, bool isError) {
    if (!dialogs_)
        return;
    if (isError)
        dialogs_->showError(text);
    else
        dialogs_->showMessage(text, 2.5f);
}
