#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud/LoginController.h"

class BackendClient;
class UiScheduler;

/// What a Google sign-in yields.
struct GoogleSignInResult {
    struct Profile {
        std::optional<std::string> email;
        std::string name;
    };
    std::optional<std::string> idToken;
    std::optional<std::string> userId;
    std::optional<Profile> profile;
};

/// Google sign-in for an installed application: the system browser shows
/// Google's consent page, which sends its answer to a one-time listener on
/// the loopback address; the code is exchanged for the ID token with PKCE
/// (the verifier never leaves this process before the exchange).
class GoogleSignIn {
public:
    struct Config {
        std::string clientId;      // a setting
        std::string clientSecret;  // a setting; Google's desktop clients have one that is not secret
        std::string authUrl = "https://accounts.google.com/o/oauth2/v2/auth";
        std::string tokenUrl = "https://oauth2.googleapis.com/token";
        std::chrono::seconds wait{300};  // how long the browser may take
        std::string loginHint;
    };
    using Opener = std::function<bool(const std::string& url)>;
    using Done = std::function<void(std::optional<GoogleSignInResult> result, std::optional<std::string> error)>;

    GoogleSignIn(Config config, UiScheduler& ui, Opener opener = &openInBrowser);
    /// Ends a sign-in still waiting for the browser (its completion does not run).
    ~GoogleSignIn();
    GoogleSignIn(const GoogleSignIn&) = delete;
    GoogleSignIn& operator=(const GoogleSignIn&) = delete;

    /// Starts the sign-in; `done` runs once on the UI thread. A sign-in
    /// already running is refused with an error.
    void signIn(Done done);
    bool running() const { return running_; }

    /// Opens the address in the desktop's browser (xdg-open, argv).
    static bool openInBrowser(const std::string& url);
    static std::string codeVerifier();
    static std::string codeChallenge(const std::string& verifier);
    /// The claims of a JSON web token (not verified: the backend does that).
    static std::optional<nlohmann::json> decodeTokenClaims(const std::string& token);
    static std::string formEncode(const std::string& text);

private:
    void wait(int listener, std::string redirect, std::string verifier, std::string state, Done done);

    Config config_;
    UiScheduler& ui_;
    Opener opener_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

/// Turns a Google sign-in into a login of the backend.
class GoogleLoginController {
public:
    static void handleSignInResult(BackendClient& client, const std::optional<GoogleSignInResult>& result,
                                   const std::optional<std::string>& error, LoginController::Done done);
};
