/*
 * Turns the account screens' requests into asynchronous backend calls and reduces each answer to a
 * success flag and a message. The class keeps no state: each operation moves its callback into the
 * lambda given to the client, and the branches of that lambda report through it. A provider login
 * may need a second request, saveUser, before it reports. notifyLoggedIn is not called by the
 * login methods, so it has to be run separately after they succeed.
 */
#include "cloud/LoginController.h"

#include "base/PreferredLanguage.h"
#include "cloud/BackendClient.h"
#include "cloud/BackendController.h"
#include "cloud/CloudEngine.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudText.h"
#include "cloud/Validators.h"

using Json = nlohmann::json;

// Never returns an empty string, so signUp and logInWithProvider can store the result as a
// language without checking it.
std::string LoginController::deviceLanguage() {
    const std::string code = primaryLanguage(environmentLanguageTag());
    return code.empty() ? "en" : code;
}

void LoginController::userExists(BackendClient& client, const std::string& email, ExistsDone done) {
    client.callFunction("userExists", Json{{"email", Validators::trim(email)}},
                        [done = std::move(done)](const Json& result, std::optional<BackendError> error) {
                            if (error) {
                                // The last flag is only a filler on failure: it does not say that
                                // the account is missing, so a caller has to look at the first
                                // flag before it.
                                done(false, error->message, false);
                            } else if (!result.is_boolean()) {
                                // get<bool>() throws on any other JSON type, so an unexpected
                                // answer is turned into a failure first.
                                done(false, cloudText("backend_answer_invalid"), false);
                            } else {
                                done(true, "Success", result.get<bool>());
                            }
                        });
}

void LoginController::signUp(BackendClient& client, const std::string& email, const std::string& password,
                             const std::string& nickname, Done done) {
    BackendUser user;
    // The user name and the e-mail come from one normalised string, so typed capitals, outer
    // blanks or trailing dots do not make a second spelling of the same account.
    user.username = Validators::normalAddress(email);
    user.email = user.username;
    user.nickname = nickname;
    user.lang = deviceLanguage();
    client.signUp(user, password, [done = std::move(done)](std::optional<BackendError> error) {
        if (error) {
            done(false, error->message.empty() ? cloudText("backend_refused") : error->message);
            return;
        }
        cloudlog::debug("login successful");
        done(true, "");
    });
}

void LoginController::logIn(BackendClient& client, const std::string& email, const std::string& password,
                            Done done) {
    client.logIn(Validators::trim(email), password,
                 [done = std::move(done)](std::shared_ptr<BackendUser> user, std::optional<BackendError> error) {
                     if (!user && error && error->code == BackendError::kWrongLogin) {
                         // The backend answers a wrong password and an account
                         // locked after too many alike: the screen says what
                         // to do in either case.
                         done(false, cloudText("account_login_failed"));
                         return;
                     }
                     // The user object decides, not the error: a null user is a failure even when
                     // no error came with it.
                     if (!user) {
                         done(false, error && !error->message.empty() ? error->message : cloudText("backend_refused"));
                         return;
                     }
                     cloudlog::debug("login successful");
                     done(true, "");
                 });
}

void LoginController::userDelete(BackendClient& client, Done done) {
    client.callFunction("userDelete", Json::object(),
                        [done = std::move(done)](const Json&, std::optional<BackendError> error) {
                            if (error) {
                                done(false, error->message);
                            } else {
                                done(true, "Success");
                            }
                        });
}

void LoginController::requestPasswordReset(BackendClient& client, const std::string& email, Done done) {
    client.requestPasswordReset(Validators::trim(email),
                                [done = std::move(done)](std::optional<BackendError> error) {
                                    if (error) {
                                        done(false, error->message);
                                    } else {
                                        done(true, "");
                                    }
                                });
}

void LoginController::logInWithProvider(BackendClient& client, const std::string& authType,
                                        const std::map<std::string, std::string>& authData,
                                        const std::optional<ExternalProfile>& profile, Done done) {
    // The answer comes later: the client is captured by reference and has to live until then,
    // while the profile is copied because the caller's may be gone.
    client.logInWith(authType, authData,
                     [&client, profile, done = std::move(done)](std::shared_ptr<BackendUser> user,
                                                                std::optional<BackendError> error) {
                         if (error) {
                             done(false, cloudText("account_external_login_failed") + " " + error->message);
                             return;
                         }
                         // The record edited and saved below is the client's current user, so the
                         // returned one alone is not enough.
                         if (!user || !client.currentUser()) {
                             done(false, cloudText("backend_answer_invalid"));
                             return;
                         }
                         BackendUser& current = *client.currentUser();
                         // A profile without an e-mail still names the account
                         // and gives it a language.
                         if (!profile || !current.email.empty()) {
                             // The e-mail alone marks a record as complete: one that has it is not
                             // saved again, even if language or nickname is absent.
                             done(true, "Success");
                             return;
                         }
                         current.email = profile->email;
                         if (!current.lang) {
                             current.lang = deviceLanguage();
                         }
                         if (!current.nickname) {
                             current.nickname = profile->nickname;
                         }
                         // The callback is copied, as the captured one is const inside this
                         // lambda. A failed save reports failure although the login before it went
                         // through.
                         client.saveUser([done](std::optional<BackendError> saveError) {
                             if (saveError) {
                                 done(false, saveError->message);
                             } else {
                                 done(true, "Success");
                             }
                         });
                     });
}

void LoginController::notifyLoggedIn(BackendController* backend) {
    if (backend == nullptr) {
        return;
    }
    const auto user = backend->client().currentUser();
    // Must come before syncMarks, which would otherwise start on the state of the previous
    // account. Without a current user the id is empty.
    backend->engine().mark_cloudnewlyloggedin(user ? user->objectId : std::string());
    backend->syncMarks({});
}
