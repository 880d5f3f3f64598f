#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// An alert with a progress bar for work whose progress is known. The owner
/// presents it, sets the progress (0 to 1) as the work goes on and dismisses
/// it; without the no-cancel flag it has one preferred "cancel" action that
/// tells the delegate.
class ProgressAlertModel {
public:
    ProgressAlertModel(std::string title, std::string message, bool noCancel,
                       std::string cancelTitle = "Cancel");

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    /// The alert's actions: the cancel title, or none with the no-cancel flag.
    const std::vector<std::string>& actions() const { return actions_; }
    float progress() const { return progress_; }
    /// Clamped to 0..1.
    void setProgress(float progress);
    /// Space below the bar: 2 points with the cancel action, 12 without.
    float bottomMargin() const { return actions_.empty() ? 12.0f : 2.0f; }
    /// The cancel action chosen: the delegate is told.
    void cancelPressed();

    std::function<void()> alertControllerCancelled;

private:
    std::string title_, message_;
    std::vector<std::string> actions_;
    float progress_ = 0;
};

/// A button that shows a spinning indicator in place of its title while the
/// request it started runs; it stays usable meanwhile.
class LoadingButtonState {
public:
    explicit LoadingButtonState(std::string title = "") : title_(std::move(title)) {}
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool loading() const { return loading_; }
    const std::optional<std::string>& originalButtonText() const { return original_; }
    /// Keeps the title, shows none, starts the indicator.
    void showLoading();
    /// Puts the kept title back and stops the indicator.
    void hideLoading();

private:
    std::string title_;
    std::optional<std::string> original_;
    bool loading_ = false;
};
