/*
 * Runs the account screens: it checks what the user typed, sends the request through
 * LoginController or the backend client, and turns the answer into an alert or a change of screen.
 * A typical request sets a loading flag, clears it first thing in the callback, and then shows the
 * error or moves on. After a login, the rest of the program is notified before the screen
 * switches. The screens share no state with each other beyond the objects in their AccountContext.
 * Callbacks and alert actions mostly capture the model itself, so it must outlive the requests and
 * questions it starts.
 */
#include "cloud/AccountScreens.h"

#include "cloud/Alert.h"
#include "cloud/BackendClient.h"
#include "cloud/BackendController.h"
#include "cloud/CloudEngine.h"
#include "cloud/CloudLog.h"
#include "cloud/GoogleSignIn.h"
#include "cloud/Validators.h"
#include "cloud/CloudText.h"
#include "cloud/CloudPlatform.h"

namespace {

// Shared by the whole process: the first chooser that is constructed sets it, and nothing here
// sets it back.
bool externalTypesDone = false;

// The navigator finds screens by these strings, so a rename here must be matched in its
// implementation.
constexpr const char* kLoggedIn = "AccountLoggedinController";
constexpr const char* kNotLoggedIn = "AccountNotLoggedinController";

}  // namespace

// Common part.

void AccountScreenBase::showMessage(const std::string& message) {
    // Unlike showError this sets no title. The button carries an empty handler, so nothing further
    // happens when it is pressed.
    auto alert = std::make_shared<Alert>();
    alert->message = message;
    alert->actions.push_back(Alert::Action{cloudText("ok"), Alert::ActionStyle::Default, {}});
    context_.alerts.present(alert, true);
}

// A missing or empty password is told apart from an unacceptable one, so the user is asked to
// enter it in the first case and to change it in the second. After true, the optional is certain
// to hold a value, and callers dereference it on that ground.
bool AccountScreenBase::passwordAccepted(const std::optional<std::string>& typed) {
    if (!typed || typed->empty()) {
        showMessage(cloudText("account_password_enter"));
        return false;
    }
    if (!Validators::isAcceptablePassword(*typed)) {
        showMessage(cloudText("account_password_invalid"));
        return false;
    }
    return true;
}

// An empty message would still raise an alert, with just the title, so the password-reset
// callbacks test for that before calling.
void AccountScreenBase::showError(const std::string& message) {
    auto alert = std::make_shared<Alert>();
    alert->title = cloudText("error");
    alert->message = message;
    alert->actions.push_back(Alert::Action{cloudText("ok"), Alert::ActionStyle::Default, {}});
    context_.alerts.present(alert, true);
}

void AccountScreenBase::askYesNo(const std::string& title, const std::string& message, std::function<void()> onYes,
                                 bool noPreferred) {
    auto alert = std::make_shared<Alert>();
    alert->title = title;
    alert->message = message;
    // "no" first; where it is the preferred answer it takes Enter (the
    // cancel style of the alert component).
    alert->actions.push_back(Alert::Action{cloudText("no"),
                                           noPreferred ? Alert::ActionStyle::Cancel : Alert::ActionStyle::Default, {}});
    // Only this action carries a handler, so answering "no" leaves everything as it was. Work that
    // depends on the answer belongs inside onYes, not after the call.
    alert->actions.push_back(Alert::Action{cloudText("yes"), Alert::ActionStyle::Default, std::move(onYes)});
    context_.alerts.present(alert, true);
}

std::optional<std::string> AccountScreenBase::preparedEmail(const std::optional<std::string>& typed) {
    // The address is normalised before either check, so a field with nothing but blanks is
    // reported as missing rather than as invalid.
    const std::string prepared = typed ? Validators::normalAddress(*typed) : std::string();
    if (prepared.empty()) {
        showMessage(cloudText("account_email_enter"));
        return std::nullopt;
    }
    if (!Validators::isValidEmail(prepared)) {
        showMessage(cloudText("account_email_invalid"));
        return std::nullopt;
    }
    return prepared;
}

void AccountScreenBase::notifyLoggedIn() {
    // The backend controller may be null when the login comes before the main screen exists; it is
    // passed on as it stands.
    LoginController::notifyLoggedIn(context_.backend);
}

// Logged-out screen.

std::string AccountNotLoggedinModel::title() const { return cloudText("account"); }
std::string AccountNotLoggedinModel::question() const { return cloudText("account_why"); }
std::string AccountNotLoggedinModel::answer() const { return cloudText("account_why_answer"); }
std::string AccountNotLoggedinModel::loginButton() const { return cloudText("account_login"); }
std::string AccountNotLoggedinModel::remark() const { return cloudText("account_why_answer_remark"); }

// Chooser.

AccountLoginModel::AccountLoginModel(AccountContext context, GoogleSignIn* google, std::string privacyUrl)
    : AccountScreenBase(context), google_(google), privacyUrl_(std::move(privacyUrl)) {
    // The backend client accepts both external types without a delegate of
    // its own; a restored login is checked with the backend
    // (BackendClient::restoreSession), never taken on trust.
    externalTypesDone = true;
}

bool AccountLoginModel::externalTypesRegistered() {
    return externalTypesDone;
}

std::string AccountLoginModel::appleUnavailableReason() {
    return "Sign in with Apple needs Apple's system sign-in sheet, which this system does not have.";
}

AccountLoginModel::TermsText AccountLoginModel::termsText() const {
    TermsText terms;
    terms.text = cloudText("account_termsandconditions_signup");
    terms.url = privacyUrl_;
    const std::string phrase = cloudText("account_termsandconditions");
    // Searching for an empty string succeeds at position 0, which would give a link of no length
    // at the start of the sentence. A missing phrase is therefore treated as not found.
    const std::size_t at = phrase.empty() ? std::string::npos : terms.text.find(phrase);
    if (at != std::string::npos) {
        // The second number is a length, not an end position. For the sentence "Accept the terms"
        // and the phrase "terms" the pair is 11 and 5.
        terms.link = std::pair{at, phrase.size()};
    }
    return terms;
}

void AccountLoginModel::termsOfServicePressed() {
    if (privacyUrl_.rfind("https://", 0) == 0) {
        context_.navigator.openUrl(privacyUrl_);
    }
}

void AccountLoginModel::textDidChange(const std::optional<std::string>& text) {
    // The text is kept exactly as typed, because continueEmailPressed asks the backend with that
    // spelling; only the check for the button uses the normalised form.
    email_ = text;
    // As the address is checked when pressed: blanks around a pasted
    // address do not count.
    continueEnabled_ = Validators::isValidEmail(Validators::normalAddress(text.value_or("")));
}

void AccountLoginModel::continueEmailPressed() {
    // Serves only as a check: the normalised address is not sent. Its success also proves that
    // email_ holds a value, which the dereference further down needs.
    const auto prepared = preparedEmail(email_);
    if (!prepared) {
        return;
    }
    loading_ = true;
    // Asked as typed: an account kept in another spelling is found by it.
    const std::string typed = *email_;
    // The callback holds its own copy of the address, since email_ can change while the request is
    // under way. The next screen thus receives the address the answer belongs to.
    LoginController::userExists(context_.client, typed, [this, typed](bool ok, const std::string& message, bool exists) {
        loading_ = false;
        if (!ok) {
            showError(message);
            return;
        }
        context_.navigator.performSegue(exists ? kSegueToLogin : kSegueToRegister, typed);
    });
}

void AccountLoginModel::continueWithApple() {
    cloudlog::debug(appleUnavailableReason());
}

void AccountLoginModel::continueWithGoogle() {
    // The chooser can be built without a Google sign-in, in which case pressing the button ends in
    // the general failure message.
    if (google_ == nullptr) {
        showError(cloudText("google_signin_failed"));
        return;
    }
    // Two steps follow one another: the sign-in delivers a result or an error, and
    // GoogleLoginController turns that pair into the backend login, whose outcome arrives in the
    // inner callback.
    google_->signIn([this](std::optional<GoogleSignInResult> result, std::optional<std::string> error) {
        GoogleLoginController::handleSignInResult(context_.client, result, error,
                                                  [this](bool ok, const std::string& message) {
                                                      if (!ok) {
                                                          showError(message);
                                                          return;
                                                      }
                                                      notifyLoggedIn();
                                                      // The switch goes through the UI queue instead of
                                                      // running inside the callback. It captures the
                                                      // navigator's address and not the model, so it still
                                                      // works if the model is gone by then; the navigator
                                                      // has to outlive the queued step.
                                                      context_.ui.post([navigator = &context_.navigator] {
                                                          navigator->switchTo(kLoggedIn);
                                                      });
                                                  });
    });
}

// E-mail login.

AccountLoginEmailModel::AccountLoginEmailModel(AccountContext context, std::string email)
    : AccountScreenBase(context), emailText(std::move(email)) {}

void AccountLoginEmailModel::textDidChange() {
    // Reads passwordText, so the view must store the new text there before calling this. A missing
    // password counts as empty.
    loginEnabled_ = Validators::isAcceptablePassword(passwordText.value_or(""));
}

void AccountLoginEmailModel::loginPressed() {
    // Checked again on pressing, independently of loginEnabled_, because the request below
    // dereferences the password.
    if (!passwordAccepted(passwordText))
        return;
    loading_ = true;
    LoginController::logIn(context_.client, emailText, *passwordText, [this](bool ok, const std::string& message) {
        loading_ = false;
        if (!ok) {
            showError(message);
            return;
        }
        notifyLoggedIn();
        // Comes last because switching pops the current screen, and nothing of this model is used
        // afterwards.
        context_.navigator.switchTo(kLoggedIn);
    });
}

void AccountLoginEmailModel::forgotPasswordPressed() {
    LoginController::requestPasswordReset(context_.client, emailText, [this](bool ok, const std::string& message) {
        if (ok) {
            showMessage(cloudText("account_check_emails"));
        } else if (!message.empty()) {
            // A failure without a text stays silent here, so the user sees neither an error nor
            // the request to check the mail.
            showError(message);
        }
    });
}

// Registration.

AccountRegisterEmailModel::AccountRegisterEmailModel(AccountContext context, std::string email, std::string privacyUrl)
    : AccountScreenBase(context), emailText(std::move(email)), privacyUrl_(std::move(privacyUrl)) {}

void AccountRegisterEmailModel::textDidChange() {
    registerEnabled_ = Validators::isAcceptablePassword(passwordText.value_or(""));
}

void AccountRegisterEmailModel::registerUser() {
    // The name is trimmed first, so blanks alone count as no name and the account is created
    // without surrounding blanks.
    const std::string name = Validators::trim(nameText.value_or(""));
    if (name.empty()) {
        showMessage(cloudText("account_nickname_enter"));
        return;
    }
    if (!passwordAccepted(passwordText))
        return;
    // Nothing is sent and no loading state is shown until the terms are accepted. The checked name
    // is copied into the handler, while the e-mail and password are read only when "yes" is
    // pressed; value_or covers a password that has been cleared by then.
    askYesNo(cloudText("account"), cloudText("account_termsandconditions_signup"), [this, name] {
        loading_ = true;
        LoginController::signUp(context_.client, emailText, passwordText.value_or(""), name,
                                [this](bool ok, const std::string& message) {
                                    loading_ = false;
                                    if (!ok) {
                                        showError(message);
                                        return;
                                    }
                                    notifyLoggedIn();
                                    context_.navigator.switchTo(kLoggedIn);
                                });
    });
}

// Logged-in screen.

AccountLoggedinModel::AccountLoggedinModel(AccountContext context) : AccountScreenBase(context) {
    // The labels are filled once, at construction, and do not follow later changes to the user.
    // Without a user both stay empty.
    if (const auto user = context_.client.currentUser()) {
        usernameLabel = user->nickname.value_or("");
        emailLabel = user->email;
    }
}

void AccountLoggedinModel::mymarksPressed() {
    context_.navigator.push("MarksViewController");
}

void AccountLoggedinModel::logoutPressed() {
    askYesNo(cloudText("account"), cloudText("account_question_logout"), [this] {
        // The session ends before the screen changes, so the logged-out screen does not appear
        // while a user is still logged in.
        context_.client.logOut();
        context_.navigator.switchTo(kNotLoggedIn);
    });
}

// Edit screen.

AccountEditModel::AccountEditModel(AccountContext context) : AccountScreenBase(context) {
    const auto user = context_.client.currentUser();
    if (!user) {
        return;
    }
    // An account counts as linked to an external sign-in when its username differs from its
    // e-mail; for a plain e-mail account the two are equal. The flag hides the e-mail field and
    // the password change, and makes savePressed leave the address alone.
    linked_ = user->email != user->username;
    nameText = user->nickname.value_or("");
    emailText = user->email;
}

void AccountEditModel::savePressed() {
    const auto user = context_.client.currentUser();
    if (!user) {
        return;
    }
    if (!linked_) {
        const auto email = preparedEmail(emailText);
        if (!email) {
            return;
        }
        if (*email != user->email) {
            // Both fields change together. If only the e-mail were replaced, it would differ from
            // the username, and the next edit screen would take the account for a linked one.
            user->email = *email;
            user->username = *email;
        }
    }
    const std::string name = Validators::trim(nameText.value_or(""));
    if (name.empty()) {
        showMessage(cloudText("account_nickname_enter"));
        return;
    }
    user->nickname = name;
    saveLoading_ = true;
    // No user is passed along: the edits reach the client because they were written through the
    // pointer that currentUser returned.
    context_.client.saveUser([this](std::optional<BackendError> error) {
        saveLoading_ = false;
        if (error) {
            showError(error->message);
            return;
        }
        context_.navigator.switchTo(kLoggedIn);
    });
}

void AccountEditModel::resetPasswordPressed() {
    const auto user = context_.client.currentUser();
    // Uses the stored address and not emailText, which may hold an edit that has not been saved.
    if (!user || user->email.empty()) {
        return;
    }
    // The account's own address as the backend keeps it (an account kept
    // in another form before is reached by that form only).
    context_.client.requestPasswordReset(user->email, [this](std::optional<BackendError> error) {
        if (!error) {
            // Turned off only after a success, so a failed request can be repeated. Nothing turns
            // it back on in this model; a newly opened edit screen starts with it enabled.
            changePasswordEnabled_ = false;
            showMessage(cloudText("account_check_emails"));
        } else if (!error->message.empty()) {
            showError(error->message);
        }
    });
}

void AccountEditModel::deleteAccountPressed() {
    // Deletion takes two confirmations, the second asked only from the "yes" of the first. Both
    // pass true for noPreferred, so Enter answers "no" each time.
    askYesNo(
        cloudText("account"), cloudText("account_question_delete"),
        [this] {
            askYesNo(
                cloudText("warning"), cloudText("account_question_delete2"),
                [this] {
                    deleteLoading_ = true;
                    LoginController::userDelete(context_.client, [this](bool ok, const std::string& message) {
                        deleteLoading_ = false;
                        // On failure the user stays logged in and on this screen; the steps below
                        // run only once the backend has confirmed the deletion.
                        if (!ok) {
                            showError(message);
                            return;
                        }
                        // The controller is optional in the context, so without one the engine is
                        // not told, but the logout and the switch still take place.
                        if (context_.backend != nullptr) {
                            context_.backend->engine().mark_cloudaccountdeleted();
                        }
                        context_.client.logOut();
                        context_.navigator.switchTo(kNotLoggedIn);
                    });
                },
                true);
        },
        true);
}
