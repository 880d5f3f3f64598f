/*
 * Runs a countdown that ends in a single check, which may push the command that displays a hint.
 * The engine is reached only through callbacks, and a missing one has a defined meaning at its
 * call. Presenting a hint dialog is a separate path that neither reads nor changes the countdown
 * or the repeat time.
 */
#include "ui/dialogs/HintController.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "core/Localization.h"
#include "core/Main.h"
#include "core/Stopwatch.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiViewController.h"

HintController::HintController(Engine engine) : engine_(std::move(engine)) {}

// The callbacks capture main by reference, so the result must not outlive it. demoMode, now and
// activeView stay empty for the caller to fill; until activeView is set, showHintDialog returns
// null.
HintController::Engine HintController::engineOf(Main& main) {
    Engine engine;
    engine.liveActive = [&main] { return main.isLiveActive(); };
    engine.cameraCapturing = [&main] {
        CameraControllerInterface* camera = main.cameraController();
        return camera && camera->isCapturing();
    };
    engine.pushCommand = [&main](const std::string& command) { main.commandQueue().push(command); };
    return engine;
}

double HintController::now() const {
    if (engine_.now)
        return engine_.now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HintController::arm(float seconds) {
    elapsed_ = 0;
    delay_ = static_cast<double>(seconds);
    armed_ = true;
}

void HintController::update(double seconds) {
    if (!armed_)
        return;
    elapsed_ += seconds;
    if (elapsed_ > delay_) {
        // Disarmed before the check, so an arm call made during the check is not lost.
        armed_ = false;
        checkHint();
    }
}

// A missing liveActive blocks the hint, while a missing camera or demo callback does not. A
// blocked check leaves lastShown_ alone and is not retried until the next arm.
void HintController::checkHint() {
    if (!engine_.liveActive || !engine_.liveActive())
        return;
    if (engine_.cameraCapturing && engine_.cameraCapturing())
        return;
    if (engine_.demoMode && engine_.demoMode())
        return;
    const double t = now();
    // shownOnce_ is needed because the clock can start near zero: at 100 seconds the first hint
    // would otherwise look repeated. After a hint at 1000, one at 1899 is refused and one at 1900
    // is shown.
    if (!shownOnce_ || t - lastShown_ >= kRepeatSeconds) {
        shownOnce_ = true;
        lastShown_ = t;
        spdlog::debug("hintcontroller: display hint");
        if (engine_.pushCommand)
            engine_.pushCommand("display hint");
        return;
    }
    spdlog::debug("hintcontroller: already displayed hint {} ago.", formatDuration(t - lastShown_));
}

std::shared_ptr<UiAlertDialog> HintController::showHintDialog(const HintRecord& hint) {
    UiViewController* view = engine_.activeView ? engine_.activeView() : nullptr;
    if (!view) {
        spdlog::debug("hintcontroller: no active screen for the hint dialog");
        return nullptr;
    }
    auto dialog = std::make_shared<UiAlertDialog>(
        localizedString(hint.titleKey), localizedString(hint.textKey), hint.iconName, true);
    dialog->closeMode = UiDialog::OutsideTap;
    dialog->addButton(localizedString("close"), true);
    view->presentDialog(dialog, 0.25f);
    return dialog;
}
