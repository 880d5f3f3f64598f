#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// What a screen controller asks of the overlay layer: questions with
/// buttons, the download progress pop-up, error dialogs, short messages and
/// value hints. The widget toolkit's dialogs and the pop-up controller stand
/// behind it in the application and the headless driver
/// (`WidgetScreenDialogs`); tests record the calls. Every call runs on the
/// engine thread.
class ScreenDialogs {
public:
    struct Button {
        std::string text;
        /// The button's style flag (0 plain, 1 preferred).
        int style = 0;
        std::function<void()> onClick;
    };

    virtual ~ScreenDialogs() = default;

    /// An alert with a title, a message and buttons in the given order; a
    /// click closes the alert first and then runs the button's action. With
    /// `closesOnOutsideTap` a tap beside the alert closes it too.
    virtual void presentAlert(const std::string& title, const std::string& message,
                              std::vector<Button> buttons, bool closesOnOutsideTap) = 0;
    /// Shows or updates the download progress pop-up.
    virtual void showProgress(std::uint64_t totalBytes, float fraction) = 0;
    virtual void hideProgress() = 0;
    /// The error dialog ("error" title, exclamation icon, "close").
    virtual void showError(const std::string& text) = 0;
    virtual void showMessage(const std::string& text, float seconds) = 0;
    /// A hint of a title and a value text.
    virtual void showHintValues(const std::string& title, const std::string& value,
                                float seconds) = 0;
    /// Hides every pop-up.
    virtual void hideAll() = 0;
};

/// Keeps the calls as text lines (e.g. "alert <title>|<message>|<button>,..",
/// " outside" appended when a tap beside the alert closes it).
/// Used by the tests; the buttons of the last alert can be clicked by their
/// text.
class RecordingDialogs : public ScreenDialogs {
public:
    void presentAlert(const std::string& title, const std::string& message,
                      std::vector<Button> buttons, bool closesOnOutsideTap) override;
    void showProgress(std::uint64_t totalBytes, float fraction) override;
    void hideProgress() override;
    void showError(const std::string& text) override;
    void showMessage(const std::string& text, float seconds) override;
    void showHintValues(const std::string& title, const std::string& value,
                        float seconds) override;
    void hideAll() override;

    /// Clicks the button of the open alert with that text; false without one.
    bool click(const std::string& buttonText);
    bool alertOpen() const { return !alertButtons_.empty(); }

    std::vector<std::string> lines;

private:
    std::vector<Button> alertButtons_;
};
