#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controllers/AppComponents.h"
#include "controllers/ScreenDialogs.h"

class Main;
class UiAlertDialog;
class UiDialog;

/// A question of the titled alert form, its height fitted to the text and
/// without an icon, with the buttons in the given order (style 1 bold). A
/// click closes the alert first, then runs the button's action. Enter
/// presses the bold button, Escape the first one without an action.
std::shared_ptr<UiAlertDialog> makeQuestionAlert(const std::string& title,
                                                 const std::string& message,
                                                 std::vector<ScreenDialogs::Button> buttons);

/// Presents a dialog on the tree of the screen that is active now, fading in
/// over 0.25 s; false (and nothing shown) without an active screen.
bool presentOnActiveScreen(Main& main, std::shared_ptr<UiDialog> dialog);

/// The application's dialogs of a screen controller: questions become alert
/// dialogs on the active screen's widget tree; progress, messages, value
/// hints and the error dialog go through the root's pop-up controller.
/// Without an active screen or pop-up controller a call does nothing.
class WidgetScreenDialogs final : public ScreenDialogs {
public:
    WidgetScreenDialogs(Main& main, std::shared_ptr<const AppComponents> components)
        : main_(main),
          components_(components ? std::move(components)
                                 : std::make_shared<const AppComponents>()) {}

    void presentAlert(const std::string& title, const std::string& message,
                      std::vector<Button> buttons, bool closesOnOutsideTap) override;
    void showProgress(std::uint64_t totalBytes, float fraction) override;
    void hideProgress() override;
    void showError(const std::string& text) override;
    void showMessage(const std::string& text, float seconds) override;
    void showHintValues(const std::string& title, const std::string& value,
                        float seconds) override;
    void hideAll() override;

    /// The alert presented last; empty before the first.
    std::shared_ptr<UiAlertDialog> lastAlert() const { return lastAlert_.lock(); }

private:
    Main& main_;
    std::shared_ptr<const AppComponents> components_;
    std::weak_ptr<UiAlertDialog> lastAlert_;
};
