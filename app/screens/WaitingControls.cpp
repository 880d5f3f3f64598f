/*
 * Holds the state of two waiting controls: an alert whose progress stays within 0 to 1, and a
 * button whose title showLoading sets aside and hideLoading puts back, called in turn.
 */
#include "WaitingControls.h"

#include <algorithm>

ProgressAlertModel::ProgressAlertModel(std::string title, std::string message, bool noCancel,
                                       std::string cancelTitle)
    : title_(std::move(title)), message_(std::move(message)) {
    if (!noCancel)
        actions_.push_back(std::move(cancelTitle));
}

void ProgressAlertModel::setProgress(float progress) {
    progress_ = std::clamp(progress, 0.0f, 1.0f);
}

void ProgressAlertModel::cancelPressed() {
    // With the no-cancel flag actions_ is empty, so the callback never runs.
    if (!actions_.empty() && alertControllerCancelled)
        alertControllerCancelled();
}

void LoadingButtonState::showLoading() {
    original_ = title_.empty() ? std::nullopt : std::optional<std::string>(title_);
    title_.clear();
    loading_ = true;
}

void LoadingButtonState::hideLoading() {
    title_ = original_.value_or("");
    loading_ = false;
}
