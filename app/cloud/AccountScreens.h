#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/LoginController.h"

class AlertPresenter;
class BackendClient;
class BackendController;
class GoogleSignIn;
class UiScheduler;

/// Where the account screens lead: the desktop shell's screen stack.
class AccountNavigator {
public:
    virtual ~AccountNavigator() = default;
    /// Pops to the root (the side menu) and pushes the named screen.
    virtual void switchTo(const std::string& screen) = 0;
    /// Pushes the named screen over the current one.
    virtual void push(const std::string& screen) = 0;
    /// The chooser's transitions to the e-mail login or registration, with
    /// the address as typed.
    virtual void performSegue(const std::string& segue, const std::string& email) = 0;
    /// Opens an address in the browser.
    virtual void openUrl(const std::string& url) = 0;
};

/// What every account screen needs: the backend, the backend controller
/// (none until the main screen exists), the alerts, the screen stack and
/// the UI queue.
struct AccountContext {
    BackendClient& client;
    BackendController* backend;
    AlertPresenter& alerts;
    AccountNavigator& navigator;
    UiScheduler& ui;
};

/// The common part of the account screens: the message and error alerts,
/// and the step after every login.
class AccountScreenBase {
public:
    explicit AccountScreenBase(AccountContext context) : context_(context) {}
    virtual ~AccountScreenBase() = default;

    void showMessage(const std::string& message);
    void showError(const std::string& message);
    void notifyLoggedIn();
    /// The typed address in its one form (Validators::normalAddress); none, with the message
    /// shown, when it is missing or not an address.
    std::optional<std::string> preparedEmail(const std::optional<std::string>& typed);
    /// Whether the typed password may be sent; when not, the reason is shown.
    bool passwordAccepted(const std::optional<std::string>& typed);
    /// A title, a message and "no"/"yes" (yes runs `onYes`).
    void askYesNo(const std::string& title, const std::string& message, std::function<void()> onYes,
                  bool noPreferred = false);

protected:
    AccountContext context_;
};

/// The screen texts of the logged-out screen (keys of the string tables).
struct AccountNotLoggedinModel {
    std::string title() const;
    std::string question() const;
    std::string answer() const;
    std::string loginButton() const;
    std::string remark() const;
};

/// The sign-in chooser: e-mail, Google, and (hidden here) Apple.
class AccountLoginModel : public AccountScreenBase {
public:
    static constexpr const char* kSegueToLogin = "segueFromAccountToLogin";
    static constexpr const char* kSegueToRegister = "segueFromAccountToRegister";

    AccountLoginModel(AccountContext context, GoogleSignIn* google, std::string privacyUrl);

    void textDidChange(const std::optional<std::string>& text);
    void continueEmailPressed();
    void continueWithGoogle();
    void continueWithApple();
    void termsOfServicePressed();

    const std::optional<std::string>& emailText() const { return email_; }
    bool continueEmailEnabled() const { return continueEnabled_; }
    bool continueEmailLoading() const { return loading_; }
    /// Sign in with Apple has no desktop counterpart: its button is hidden.
    bool continueAppleVisible() const { return false; }
    static std::string appleUnavailableReason();
    /// The terms sentence with the range of its link phrase (byte offsets;
    /// none when the sentence does not hold the phrase).
    struct TermsText {
        std::string text;
        std::optional<std::pair<std::size_t, std::size_t>> link;
        std::string url;
    };
    TermsText termsText() const;
    /// Whether the external sign-in types were registered in this run.
    static bool externalTypesRegistered();

private:
    GoogleSignIn* google_;
    std::string privacyUrl_;
    std::optional<std::string> email_;
    bool continueEnabled_ = false;
    bool loading_ = false;
};

/// The password login of an existing e-mail account.
class AccountLoginEmailModel : public AccountScreenBase {
public:
    AccountLoginEmailModel(AccountContext context, std::string email);

    std::string emailText;
    std::optional<std::string> passwordText;

    void textDidChange();
    void loginPressed();
    void forgotPasswordPressed();
    bool loginEnabled() const { return loginEnabled_; }
    bool loginLoading() const { return loading_; }

private:
    bool loginEnabled_ = false;
    bool loading_ = false;
};

/// The registration of a new e-mail account.
class AccountRegisterEmailModel : public AccountScreenBase {
public:
    AccountRegisterEmailModel(AccountContext context, std::string email, std::string privacyUrl);

    std::string emailText;
    std::optional<std::string> nameText;
    std::optional<std::string> passwordText;

    void textDidChange();
    void registerUser();
    bool registerEnabled() const { return registerEnabled_; }
    bool registerLoading() const { return loading_; }

private:
    std::string privacyUrl_;
    bool registerEnabled_ = false;
    bool loading_ = false;
};

/// The logged-in screen: who is logged in, the marks, logging out.
class AccountLoggedinModel : public AccountScreenBase {
public:
    explicit AccountLoggedinModel(AccountContext context);
    std::string usernameLabel;
    std::string emailLabel;
    void mymarksPressed();
    void logoutPressed();
};

/// The edit screen: name, e-mail, password-reset mail, deletion.
class AccountEditModel : public AccountScreenBase {
public:
    explicit AccountEditModel(AccountContext context);

    std::optional<std::string> nameText;
    std::optional<std::string> emailText;
    bool islinkedwithauth() const { return linked_; }
    bool emailFieldHidden() const { return linked_; }
    bool changePasswordHidden() const { return linked_; }
    bool changePasswordEnabled() const { return changePasswordEnabled_; }
    bool saveLoading() const { return saveLoading_; }
    bool deleteLoading() const { return deleteLoading_; }

    void savePressed();
    void resetPasswordPressed();
    void deleteAccountPressed();

private:
    bool linked_ = false;
    bool changePasswordEnabled_ = true;
    bool saveLoading_ = false;
    bool deleteLoading_ = false;
};
