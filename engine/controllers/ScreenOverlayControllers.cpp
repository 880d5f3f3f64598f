/*
 * Binds the pop-up and hint controllers to whichever screen the root holds at the moment of use.
 * Both factories store lambdas that ask the root again on each call and then narrow the controller
 * to its widget tree, so a change of screen needs no new binding. The lambdas keep the root by
 * reference and the components by shared pointer, so the root must outlive their use.
 */
#include "controllers/ScreenOverlayControllers.h"

#include "controllers/CameraControllerApp.h"
#include "controllers/FirstStartupController.h"
#include "controllers/ScreenController.h"
#include "core/Main.h"
#include "ui/dialogs/HintController.h"
#include "ui/views/BaseView.h"

BaseView* screenViewOf(BaseController* controller) {
    // The root's screens are any BaseController (live or photo, or another
    // kind in tests); only screen controllers have a widget tree.
    auto* screen = dynamic_cast<ScreenController*>(controller);
    return screen ? screen->screenView() : nullptr;
}

std::optional<PopupWidgets> popupWidgetsOf(BaseController* controller) {
    BaseView* tree = screenViewOf(controller);
    if (!tree)
        return std::nullopt;
    // Filled by position: the order here has to match the fields of PopupWidgets.
    return PopupWidgets{tree->hintLabel, tree->hintValues, tree->cameraAdjustmentHint,
                        tree->progressPopup, tree};
}

std::shared_ptr<HintController> makeHintController(
    Main& main, std::shared_ptr<const AppComponents> components) {
    // The root is still being built here: everything is looked up when asked.
    HintController::Engine engine = HintController::engineOf(main);
    // Missing components or a missing camera count as not being in demo mode.
    engine.demoMode = [components] {
        auto* camera = components ? components->camera : nullptr;
        return camera && camera->isDemoMode();
    };
    engine.activeView = [&main]() -> UiViewController* {
        return screenViewOf(main.activeController().get());
    };
    return std::make_shared<HintController>(std::move(engine));
}

std::shared_ptr<PopupController> makePopupController(
    Main& main, std::shared_ptr<const AppComponents> components) {
    // May return null; the callbacks below then report an inactive flow and drop progress and
    // close.
    auto firstStart = [components]() -> FirstStartupController* {
        return components ? components->firstStartup : nullptr;
    };
    PopupController::FirstStart flow{
        [firstStart] {
            auto* first = firstStart();
            return first && first->isActive();
        },
        [firstStart](const std::string& text, float fraction) {
            if (auto* first = firstStart())
                first->setProgress(text, fraction);
        },
        [firstStart] {
            if (auto* first = firstStart())
                first->close();
        }};
    // The three lookups have the same shape, so swapping them would still compile but address the
    // wrong screen's tree.
    return std::make_shared<PopupController>(
        [&main] { return popupWidgetsOf(main.activeController().get()); },
        [&main] { return popupWidgetsOf(main.liveController().get()); },
        [&main] { return popupWidgetsOf(main.snapshotController().get()); }, std::move(flow));
}
