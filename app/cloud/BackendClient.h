#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/BackendUser.h"

class UiScheduler;

/// What went wrong with a backend call: the backend's error code (101 wrong
/// login, 202 name taken, 209 session no longer valid, 141 a cloud
/// function's refusal ...) or one of the client's own below, the text shown
/// to the user (from the locale tables, backendErrorText) and the backend's
/// or the transfer's own words, which go to the log only.
struct BackendError {
    static constexpr int kConnectionFailed = 100;  // no answer (also a time-out)
    static constexpr int kInvalidAnswer = 107;     // an answer that is not the expected JSON
    static constexpr int kAddressRefused = -3;     // a server address the client does not send to
    static constexpr int kAnswerTooLarge = -2;     // longer than the set bound
    static constexpr int kHttpStatus = -1;         // an HTTP error without the backend's error body
    static constexpr int kInvalidSession = 209;
    static constexpr int kWrongLogin = 101;  // also an object that is not there

    int code = 0;
    std::string message;
    long httpStatus = 0;  // 0: no answer
    std::string detail;
};

struct BackendConfig {
    /// The backend's application id (a setting; see CloudSettings).
    std::string appId;
    /// The server's mount point, e.g. "https://host/parse"; plain HTTP only
    /// for loopback addresses.
    std::string serverUrl;
    /// Seconds one request may take in all.
    long timeoutSeconds = 30;
    /// Longest answer read; a longer one is refused as an error.
    std::size_t maxAnswerBytes = 16u << 20;
    /// The owner-only file that keeps the session token between runs; empty:
    /// the session lasts for this run only.
    std::filesystem::path sessionFile;
};

/// The backend's REST protocol over libcurl. Requests run one after another
/// on a thread of their own; every completion is posted to the UI thread's
/// scheduler, and the current user is read and changed on that thread only.
/// The session token lives in memory and in the owner-only session file,
/// never in the settings or the log.
class BackendClient {
public:
    using Json = nlohmann::json;
    using Done = std::function<void(std::optional<BackendError>)>;
    using ResultDone = std::function<void(const Json& result, std::optional<BackendError>)>;
    using UserDone = std::function<void(std::shared_ptr<BackendUser>, std::optional<BackendError>)>;

    BackendClient(BackendConfig config, UiScheduler& ui);
    /// Waits for the request on the network; completions not yet run are
    /// dropped.
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    const BackendConfig& config() const noexcept { return config_; }

    /// The logged-in user, or none.
    std::shared_ptr<BackendUser> currentUser() const { return currentUser_; }
    /// A stored session the backend has not confirmed yet (it could not be
    /// reached when asked).
    bool hasUnconfirmedSession() const { return !sessionToken_.empty() && !currentUser_; }

    /// Reads the session file and asks the backend who its token belongs to;
    /// the user becomes current only when the backend confirms the session.
    /// A session the backend refuses is forgotten (file removed).
    void restoreSession(Done done);
    /// Registers the user (user name, e-mail, password and its fields); the
    /// new user is current on success.
    void signUp(const BackendUser& user, const std::string& password, Done done);
    void logIn(const std::string& username, const std::string& password, UserDone done);
    /// Logs in (or registers) through an external provider's data, e.g.
    /// "google" with {"id", "id_token"}.
    void logInWith(const std::string& authType, const std::map<std::string, std::string>& authData,
                   UserDone done);
    /// Writes the current user's user name, e-mail and fields.
    void saveUser(Done done);
    void requestPasswordReset(const std::string& email, Done done);
    /// Immediate: the current user and the session file are gone when this
    /// returns; the backend is told in the background. When the backend
    /// cannot be reached, the ended session is kept (owner-only file next to
    /// the session file) and ended by `retryLogouts`.
    void logOut();
    /// Tells the backend again of the logouts it could not be told of (those
    /// not on their way already).
    void retryLogouts();
    /// Logouts the backend has not been told of yet.
    bool hasPendingLogouts() const { return !pendingLogouts().empty(); }
    /// Called on the UI thread whenever the current session ends here: a
    /// logout, or a session the backend no longer takes.
    void setLoggedOutHandler(std::function<void()> handler) { loggedOut_ = std::move(handler); }
    /// Called on the UI thread for every request sent, before its own
    /// completion: whether the backend answered it (any HTTP answer, an
    /// error too) or could not be reached (no connection, no answer in time).
    void setReachHandler(std::function<void(bool answered)> handler) { reached_ = std::move(handler); }
    /// Calls a cloud function; `result` is the function's result member.
    void callFunction(const std::string& name, const Json& params, ResultDone done);

    /// Requests queued or on the network.
    std::size_t pending() const;

private:
    struct Job;
    struct Answer;

    void enqueue(std::string method, std::string path, std::string body, bool withSession,
                 std::function<void(Answer&)> onUiThread);
    void enqueueWithToken(std::string method, std::string path, std::string body, std::string token,
                          std::function<void(Answer&)> onUiThread);
    void run();
    Answer perform(void* curl, const Job& job) const;
    /// The session token of a login answer; none (and the answer an error)
    /// when it has none.
    static std::optional<std::string> sessionOf(Answer& answer);
    void adoptSession(std::shared_ptr<BackendUser> user);
    void forgetSession();
    std::optional<std::string> readSessionFile() const;
    void writeSessionFile(const std::string& token) const;
    /// Ends a session on the backend; kept for a retry when unreachable.
    void sendLogout(const std::string& token);
    std::filesystem::path logoutFile() const;
    std::vector<std::string> pendingLogouts() const;
    void setPendingLogouts(const std::vector<std::string>& tokens) const;

    BackendConfig config_;
    UiScheduler& ui_;
    std::shared_ptr<BackendUser> currentUser_;  // UI thread
    std::string sessionToken_;                  // UI thread
    std::function<void()> loggedOut_;          // UI thread
    std::function<void(bool)> reached_;        // UI thread
    std::vector<std::string> logoutsOnTheWay_;  // UI thread
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::size_t open_ = 0;
    bool stop_ = false;
    std::thread worker_;
};
