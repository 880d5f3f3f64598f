#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

class BackendClient;
class BackendController;

/// The sign-in logic behind the account screens. Every operation reports
/// once, on the UI thread, with a success flag and a message for the user.
class LoginController {
public:
    using Done = std::function<void(bool ok, const std::string& message)>;
    using ExistsDone = std::function<void(bool ok, const std::string& message, bool exists)>;

    /// A look-up, login or reset sends the address as typed, trimmed: the
    /// backend reads it in its one form, and an account kept in another
    /// spelling before the address rule by that spelling too. A sign-up
    /// sends the one form (Validators::normalAddress), as new accounts keep it.
    static void userExists(BackendClient& client, const std::string& email, ExistsDone done);
    /// Registers an e-mail account: user name and e-mail in their one form,
    /// the nickname as given, "lang" the device's language.
    static void signUp(BackendClient& client, const std::string& email, const std::string& password,
                       const std::string& nickname, Done done);
    /// A wrong address or password (or an account locked after too many)
    /// reports the text of "account_login_failed".
    static void logIn(BackendClient& client, const std::string& email, const std::string& password, Done done);
    static void userDelete(BackendClient& client, Done done);
    /// The password-reset mail for the account of a typed address.
    static void requestPasswordReset(BackendClient& client, const std::string& email, Done done);

    /// What an external provider's sign-in yields for the backend login.
    struct ExternalProfile {
        std::string email;  // empty when the provider gave none
        std::string nickname;
    };
    /// Logs in with "apple" or "google" and its data; then completes a record
    /// without an e-mail with the provider's e-mail (empty when it gave
    /// none), the device's language and the nickname (existing values are
    /// kept). `profile` none: no completion (an Apple sign-in without an
    /// e-mail passes none).
    static void logInWithProvider(BackendClient& client, const std::string& authType,
                                  const std::map<std::string, std::string>& authData,
                                  const std::optional<ExternalProfile>& profile, Done done);

    /// After every successful login: the engine forgets the marks of the
    /// previous account's synchronisation, then the marks synchronise.
    /// Nothing without a backend controller.
    static void notifyLoggedIn(BackendController* backend);

    /// The device's language code ("de" of "de_CH.UTF-8", by `environmentLanguageTag`), "en"
    /// when none.
    static std::string deviceLanguage();
};
