/*
 * Records the calls made to the overlay layer as text lines, in the order they arrive, and opens
 * no real dialog. An alert also leaves its buttons behind, so that click can find one by its text
 * and run its action as a user's tap would.
 */
#include "controllers/ScreenDialogs.h"

#include <fmt/format.h>

void RecordingDialogs::presentAlert(const std::string& title, const std::string& message,
                                    std::vector<Button> buttons, bool closesOnOutsideTap) {
    // Title "T", message "M", buttons "Yes" and "No" and closing on an outside tap give "alert
    // T|M|Yes,No outside".
    std::string line = "alert " + title + "|" + message + "|";
    for (std::size_t i = 0; i < buttons.size(); ++i)
        line += (i ? "," : "") + buttons[i].text;
    if (closesOnOutsideTap)
        line += " outside";
    lines.push_back(std::move(line));
    // Moved only after the loop has read the texts. The buttons of an earlier alert are replaced,
    // so only the latest can be clicked.
    alertButtons_ = std::move(buttons);
}

void RecordingDialogs::showProgress(std::uint64_t totalBytes, float fraction) {
    lines.push_back(fmt::format("progress {} {:.2f}", totalBytes, fraction));
}

void RecordingDialogs::hideProgress() { lines.push_back("progress hide"); }

void RecordingDialogs::showError(const std::string& text) { lines.push_back("error " + text); }

void RecordingDialogs::showMessage(const std::string& text, float seconds) {
    lines.push_back(fmt::format("message {} {:.1f}", text, seconds));
}

void RecordingDialogs::showHintValues(const std::string& title, const std::string& value,
                                      float seconds) {
    lines.push_back(fmt::format("hint {}|{} {:.1f}", title, value, seconds));
}

void RecordingDialogs::hideAll() { lines.push_back("hide all"); }

bool RecordingDialogs::click(const std::string& buttonText) {
    for (auto& button : alertButtons_) {
        if (button.text != buttonText)
            continue;
        // Taken out first, because clearing the list destroys the button. Clearing before the call
        // also lets the action present a new alert whose buttons then stay.
        auto action = std::move(button.onClick);
        alertButtons_.clear();  // the alert closes before the action runs
        if (action)
            action();
        return true;
    }
    return false;
}
