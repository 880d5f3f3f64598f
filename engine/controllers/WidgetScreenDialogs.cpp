/*
 * Turns a controller's requests for questions, progress and messages into widgets. Questions are
 * built as alerts and presented on the active screen's tree, while the rest is handed to the
 * pop-up controller. That pointer is looked up and tested at each call, so a request without one
 * is dropped quietly.
 */
#include "controllers/WidgetScreenDialogs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "controllers/ScreenOverlayControllers.h"
#include "core/Main.h"
#include "ui/dialogs/PopupController.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"

namespace {

constexpr float kFadeIn = 0.25f;

}  // namespace

std::shared_ptr<UiAlertDialog> makeQuestionAlert(const std::string& title,
                                                 const std::string& message,
                                                 std::vector<ScreenDialogs::Button> buttons) {
    auto alert = std::make_shared<UiAlertDialog>(title, message, "", true);
    // The buttons come by value so that each action can be moved into its listener.
    for (auto& button : buttons) {
        // addButton's own handler closes the alert; the action runs after it.
        auto widget = alert->addButton(button.text, button.style == 1);
        // With "Delete" carrying an action and "Cancel" none, Escape goes to "Cancel".
        // escapeButton counts as expired until the first such button fills it, so later ones do
        // not replace it.
        if (button.onClick)
            widget->clickListeners +=
                [action = std::move(button.onClick)](const UiView::TouchEvent&) { action(); };
        // Escape takes the first answer that only closes the question; a
        // question whose every answer acts waits for one.
        else if (alert->escapeButton.expired())
            alert->escapeButton = widget;
    }
    return alert;
}

bool presentOnActiveScreen(Main& main, std::shared_ptr<UiDialog> dialog) {
    BaseView* tree = screenViewOf(main.activeController().get());
    if (!tree) {
        spdlog::debug("dialogs: no active screen for the dialog");
        return false;
    }
    tree->presentDialog(std::move(dialog), kFadeIn);
    return true;
}

void WidgetScreenDialogs::presentAlert(const std::string& title, const std::string& message,
                                       std::vector<Button> buttons, bool closesOnOutsideTap) {
    auto alert = makeQuestionAlert(title, message, std::move(buttons));
    if (closesOnOutsideTap)
        alert->closeMode = UiDialog::OutsideTap;
    // An alert that found no screen is not remembered, and lastAlert_ keeps its former value. The
    // weak pointer does not prolong the alert's life.
    if (presentOnActiveScreen(main_, alert))
        lastAlert_ = alert;
}

void WidgetScreenDialogs::showProgress(std::uint64_t totalBytes, float fraction) {
    // The pop-up controller takes a signed count. Capping at 2^63 - 1 first keeps a larger total,
    // such as 2^64 - 1, from turning into -1 in the cast.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (auto* popups = components_->popups)
        popups->showProgress(static_cast<std::int64_t>(std::min(totalBytes, kMax)), fraction);
}

void WidgetScreenDialogs::hideProgress() {
    if (auto* popups = components_->popups)
        popups->hideProgress();
}

void WidgetScreenDialogs::showError(const std::string& text) {
    if (auto* popups = components_->popups)
        popups->showError(text);
}

void WidgetScreenDialogs::showMessage(const std::string& text, float seconds) {
    if (auto* popups = components_->popups)
        popups->showMessage(text, seconds);
}

void WidgetScreenDialogs::showHintValues(const std::string& title, const std::string& value,
                                         float seconds) {
    if (auto* popups = components_->popups)
        popups->showHintValues(title, value, seconds);
}

void WidgetScreenDialogs::hideAll() {
    if (auto* popups = components_->popups)
        popups->hideAll();
}
