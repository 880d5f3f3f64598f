#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cloud/AccountScreens.h"
#include "cloud/Feedback.h"
#include "shell/ScreenFramework.h"

/// The account screens drawn with Dear ImGui over their models: each view
/// shows the model's texts and fields and calls the model's actions; all
/// logic stays in the models.
namespace accountviews {

/// The storyboard names the account code navigates by.
constexpr const char* kNotLoggedIn = "AccountNotLoggedinController";
constexpr const char* kChooser = "AccountLoginController";
constexpr const char* kLoginEmail = "AccountLoginEmailController";
constexpr const char* kRegisterEmail = "AccountRegisterEmailController";
constexpr const char* kLoggedIn = "AccountLoggedinController";
constexpr const char* kEdit = "AccountEditController";

std::shared_ptr<Screen> notLoggedIn(std::function<void()> login);
std::shared_ptr<Screen> chooser(std::shared_ptr<AccountLoginModel> model);
std::shared_ptr<Screen> loginEmail(std::shared_ptr<AccountLoginEmailModel> model);
std::shared_ptr<Screen> registerEmail(std::shared_ptr<AccountRegisterEmailModel> model,
                                      std::function<void()> openTerms);
std::shared_ptr<Screen> loggedIn(std::shared_ptr<AccountLoggedinModel> model, std::function<void()> edit);
std::shared_ptr<Screen> edit(std::shared_ptr<AccountEditModel> model);
/// Shown in place of every account screen while no backend is configured.
std::shared_ptr<Screen> notConfigured(const std::string& settingsFile);

/// The feedback mail as the desktop's composer shows it before it goes to
/// the mail program (or into an .eml draft when there is none).
struct FeedbackDraft {
    std::string text;
    /// What the mail says of the current viewpoint (shown, not edited).
    std::string viewpoint;
    bool attachLog = false;
    bool logAvailable = false;
    /// Sends or saves the composed mail; the answer is shown as a toast.
    std::function<void(const std::string& text, bool attachLog)> send;
};
std::shared_ptr<Screen> feedback(std::shared_ptr<FeedbackDraft> draft);

}  // namespace accountviews
