#pragma once

#include <memory>
#include <string>

class AlertPresenter;
class CloudEngine;

/// The prompt for the engine's hidden-mode words: one text field; what the
/// user confirms goes to the engine unchanged.
class CheatCode {
public:
    /// `engine` none (no main screen yet): confirming does nothing.
    static void presentCheatCodePrompt(AlertPresenter& presenter, CloudEngine* engine);
    static void submit(const std::shared_ptr<std::string>& text, CloudEngine* engine);
};
