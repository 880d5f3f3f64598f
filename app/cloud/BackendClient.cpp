/*
 * Sends JSON requests to the backend one at a time and keeps the login session that goes with
 * them. A public call builds a body and queues a Job; the worker thread takes it in run, perform
 * turns the transfer into an Answer, and a closure posted to the UI scheduler acts on it. The
 * mutex guards only the queue, the open count and the stop flag. User, token and handlers have no
 * lock, so the public calls that touch them belong on the UI thread. The token is mirrored in the
 * session file, and logouts that failed to get through wait in a second file beside it.
 */
#include "cloud/BackendClient.h"
#include "cloud/CurlOptions.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "cloud/BackendErrorText.h"
#include "cloud/BackendJson.h"
#include "cloud/CloudText.h"
#include "cloud/CloudLog.h"
#include "base/DurableFile.h"
#include "base/Utf8Text.h"
#include "cloud/CloudPlatform.h"
#include "shell/WebAddress.h"

using Json = nlohmann::json;

// Id, user name and e-mail fall back to an empty text, while nickname and lang stay unset when
// absent, so that saveUser can leave them out of its body.
BackendUser BackendUser::fromJson(const Json& json) {
    BackendUser user;
    user.objectId = backendjson::textMember(json, "objectId").value_or("");
    user.username = backendjson::textMember(json, "username").value_or("");
    user.email = backendjson::textMember(json, "email").value_or("");
    user.nickname = backendjson::textMember(json, "nickname");
    user.lang = backendjson::textMember(json, "lang");
    return user;
}

namespace {

/// An error whose text for the person is filled in on the UI thread.
BackendError failure(int code, std::string detail, long status = 0) {
    return BackendError{code, std::string(), status, std::move(detail)};
}

}  // namespace

// One request with its own copies of everything the worker needs, so the worker never reads the
// session state of the UI thread. An empty sessionToken means that no session header is sent.
struct BackendClient::Job {
    std::string method;
    std::string path;
    std::string body;
    std::string sessionToken;
    std::function<void(Answer&)> onUiThread;
};

// What perform found out: either json holds the object received or error is set. Completions get
// it by reference, and sessionOf may still turn it into an error.
struct BackendClient::Answer {
    Json json;
    std::optional<BackendError> error;
    /// Whether the backend answered; none when nothing was sent.
    std::optional<bool> answered;
};

BackendClient::BackendClient(BackendConfig config, UiScheduler& ui) : config_(std::move(config)), ui_(ui) {
    initCurlOnce();
    while (!config_.serverUrl.empty() && config_.serverUrl.back() == '/') {
        config_.serverUrl.pop_back();
    }
    // Started last, because run uses the queue, the mutex and the trimmed address at once.
    worker_ = std::thread([this] { run(); });
}

BackendClient::~BackendClient() {
    {
        // The flag is set under the lock so that the worker cannot miss it between testing its
        // condition and going to sleep. Clearing the queue drops the waiting jobs without running
        // their completions.
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // A transfer under way is not interrupted, so this can block until it ends or times out.
    worker_.join();
}

std::size_t BackendClient::pending() const {
    std::lock_guard lock(mutex_);
    // Counts a request from queueing until its completion starts on the UI thread, so one already
    // answered but not yet acted on is included.
    return open_;
}

void BackendClient::enqueue(std::string method, std::string path, std::string body, bool withSession,
                            std::function<void(Answer&)> onUiThread) {
    // The token is taken now, not when the request is sent. A logout or a new login meanwhile does
    // not change the requests already queued.
    enqueueWithToken(std::move(method), std::move(path), std::move(body), withSession ? sessionToken_ : "",
                     std::move(onUiThread));
}

void BackendClient::enqueueWithToken(std::string method, std::string path, std::string body, std::string token,
                                     std::function<void(Answer&)> onUiThread) {
    auto job = std::make_unique<Job>();
    job->method = std::move(method);
    job->path = std::move(path);
    job->body = std::move(body);
    job->sessionToken = std::move(token);
    job->onUiThread = std::move(onUiThread);
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++open_;
    }
    wake_.notify_one();
}

void BackendClient::run() {
    // One handle serves all requests in turn, which lets libcurl reuse an open connection.
    CURL* curl = curl_easy_init();
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // Tested before the queue, so stopping wins over any work still waiting.
            if (stop_) {
                break;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so the UI thread can go on queueing during a slow transfer.
        auto answer = std::make_shared<Answer>(perform(curl, *job));
        // The closure may run after the client is gone. The weak pointer expires with alive_, and
        // testing it is enough only if the client is destroyed on the thread that runs the
        // closures.
        std::weak_ptr<const bool> alive = alive_;
        // Shared pointers keep the closure copyable, which a captured unique_ptr would not.
        std::shared_ptr<Job> shared(std::move(job));
        // The answer is judged and acted on on the UI thread only.
        ui_.post([this, alive, shared, answer] {
            if (alive.expired()) {
                return;
            }
            {
                std::lock_guard lock(mutex_);
                --open_;
            }
            // The person reads the tables' text; the backend's words go to the log.
            if (answer->error) {
                answer->error->message = backendErrorText(*answer->error);
                cloudlog::info("backend: " + shared->method + " " + shared->path + ": error " +
                               std::to_string(answer->error->code) + ": " + answer->error->detail);
            }
            // Left out when perform refused the address, since nothing was sent and nothing is
            // known about the backend's reach.
            if (answer->answered && reached_) {
                reached_(*answer->answered);
            }
            // Only a refusal of the token still in use ends the session. If a request sent with
            // token A is refused after a login brought token B, B stays.
            if (answer->error && answer->error->code == BackendError::kInvalidSession &&
                !shared->sessionToken.empty() && shared->sessionToken == sessionToken_) {
                cloudlog::error("backend: the session is no longer valid; logged out");
                forgetSession();
            }
            // Comes last, so the completion already sees the error text filled in and a refused
            // session forgotten.
            shared->onUiThread(*answer);
        });
    }
    curl_easy_cleanup(curl);
}

BackendClient::Answer BackendClient::perform(void* handle, const Job& job) const {
    CURL* curl = static_cast<CURL*>(handle);
    Answer answer;
    std::string body;
    CurlBody<std::string> sink{&body, config_.maxAnswerBytes};
    // The session token goes only to an address the one server check allows
    // (https, or plain http on loopback), refused before any connection.
    if (!isAllowedServerAddress(config_.serverUrl)) {
        answer.error = failure(BackendError::kAddressRefused,
                               "the backend address is not allowed: it must be https (plain http only on "
                               "loopback) and carry no user name");
        return answer;
    }
    const std::string url = config_.serverUrl + job.path;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("X-Parse-Application-Id: " + config_.appId).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    if (!job.sessionToken.empty()) {
        headers = curl_slist_append(headers, ("X-Parse-Session-Token: " + job.sessionToken).c_str());
    }
    // Clears the options of the previous request but keeps the handle's open connections.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, job.method.c_str());
    if (job.method != "GET") {
        // libcurl does not copy this body; it stays valid because the job outlives the transfer.
        // Setting it would make the request a POST, and CURLOPT_CUSTOMREQUEST puts the job's own
        // method, such as PUT, in its place.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(job.body.size()));
    }
    collectCurlBody(curl, sink);
    // The first of the two times is capped at 10 seconds: a timeout of 30 gives 10 and 30, a
    // timeout of 5 gives 5 and 5.
    setCurlOptions(curl, std::min(config_.timeoutSeconds, 10L), config_.timeoutSeconds);
    const CURLcode code = curl_easy_perform(curl);
    // The list must live until the transfer is over, so it is freed only here, ahead of all the
    // returns below.
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The status stays 0 when no HTTP response came. A transfer that breaks off after the status
    // line counts as answered, although its error is kConnectionFailed.
    answer.answered = status != 0;

    // Tested before the transfer's result, so an answer over the limit is reported as too large
    // even when libcurl returns an error as well.
    if (sink.exceeded) {
        answer.error = failure(BackendError::kAnswerTooLarge, "the answer is larger than " +
                                                                  std::to_string(config_.maxAnswerBytes) + " bytes");
        return answer;
    }
    if (code != CURLE_OK) {
        answer.error = failure(BackendError::kConnectionFailed, curl_easy_strerror(code));
        return answer;
    }
    // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
    // is_object tests below.
    Json json = Json::parse(body, nullptr, false);
    // The backend's own code goes before the HTTP status: a 404 with {"code": 101} gives error 101
    // with status 404. An integer "code" at the top level makes the answer an error under any
    // status, even 200.
    if (json.is_object() && json.contains("code") && json["code"].is_number_integer()) {
        answer.error = failure(json["code"].get<int>(), backendjson::textMember(json, "error").value_or(""), status);
        return answer;
    }
    // An HTML page sent with status 502 ends here as kHttpStatus; the same page with status 200
    // becomes kInvalidAnswer below.
    if (status >= 400) {
        answer.error = failure(BackendError::kHttpStatus, "HTTP status " + std::to_string(status), status);
        return answer;
    }
    if (json.is_discarded() || !json.is_object()) {
        answer.error = failure(BackendError::kInvalidAnswer, "the answer is not valid JSON", status);
        return answer;
    }
    answer.json = std::move(json);
    return answer;
}

std::optional<std::string> BackendClient::sessionOf(Answer& answer) {
    auto token = backendjson::textMember(answer.json, "sessionToken");
    if (!answer.error && !token) {
        // This runs inside a completion, after run has filled in the error texts, so the message
        // has to be set here. An error that is already there is kept.
        answer.error = BackendError{BackendError::kInvalidAnswer, cloudText("backend_answer_invalid"), 0,
                                    "the answer has no session"};
    }
    return answer.error ? std::nullopt : token;
}

// Expects sessionToken_ to be set already, as that member is what goes into the file. A failed
// write is only logged, and the login still holds for this run.
void BackendClient::adoptSession(std::shared_ptr<BackendUser> user) {
    currentUser_ = std::move(user);
    writeSessionFile(sessionToken_);
}

void BackendClient::forgetSession() {
    // Noted before the token is cleared, so the handler runs once for a session and not again when
    // there is none left.
    const bool hadSession = !sessionToken_.empty();
    currentUser_.reset();
    sessionToken_.clear();
    if (!config_.sessionFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(config_.sessionFile, ignored);
    }
    // Called after user, token and file are dealt with, so the handler finds the client logged
    // out.
    if (hadSession && loggedOut_) {
        loggedOut_();
    }
}

std::optional<std::string> BackendClient::readSessionFile() const {
    if (config_.sessionFile.empty()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(config_.sessionFile.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // A token that others could read or swap is not used.
    if ((info.st_mode & 077) != 0 || info.st_uid != ::geteuid()) {
        cloudlog::error("backend: the session file is readable by others; ignored");
        return std::nullopt;
    }
    std::ifstream in(config_.sessionFile);
    std::string token;
    std::getline(in, token);
    // Only the first line counts; getline strips the newline that writeSessionFile adds.
    if (token.empty() || token.size() > 256) {
        return std::nullopt;
    }
    return token;
}

void BackendClient::writeSessionFile(const std::string& token) const {
    if (config_.sessionFile.empty()) {
        return;
    }
    std::string error;
    if (!writeFileDurably(config_.sessionFile.string(), token + "\n", &error,
                          {.ownerOnly = true, .createFolders = true})) {
        cloudlog::error("backend: cannot write the session file (" + error + ")");
    }
}

// A session file "session" gives "session.ended" in the same folder. Without a session file the
// path is empty, and ended sessions are not kept for a retry.
std::filesystem::path BackendClient::logoutFile() const {
    return config_.sessionFile.empty() ? std::filesystem::path()
                                       : std::filesystem::path(config_.sessionFile.string() + ".ended");
}

std::vector<std::string> BackendClient::pendingLogouts() const {
    std::vector<std::string> tokens;
    const auto path = logoutFile();
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || (info.st_mode & 077) != 0 ||
        info.st_uid != ::geteuid()) {
        return tokens;
    }
    std::ifstream in(path);
    std::string token;
    // Reads at most 32 tokens; blank or overlong lines are skipped and do not count towards that
    // number.
    while (std::getline(in, token) && tokens.size() < 32) {
        if (!token.empty() && token.size() <= 256) {
            tokens.push_back(token);
        }
    }
    return tokens;
}

void BackendClient::setPendingLogouts(const std::vector<std::string>& tokens) const {
    const auto path = logoutFile();
    if (path.empty()) {
        return;
    }
    // An empty list removes the file, so none is left behind once every logout is settled.
    if (tokens.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    std::string text;
    for (const auto& token : tokens) {
        text += token + "\n";
    }
    std::string error;
    if (!writeFileDurably(path.string(), text, &error, {.ownerOnly = true, .createFolders = true})) {
        cloudlog::error("backend: cannot keep the ended session for a later logout (" + error + ")");
    }
}

void BackendClient::sendLogout(const std::string& token) {
    // A token already queued or being sent is not sent twice, for instance when retryLogouts runs
    // again before the first answer is in.
    if (std::find(logoutsOnTheWay_.begin(), logoutsOnTheWay_.end(), token) != logoutsOnTheWay_.end()) {
        return;
    }
    logoutsOnTheWay_.push_back(token);
    enqueueWithToken("POST", "/logout", "{}", token, [this, token](Answer& answer) {
        // Taken off the list first, whatever the answer, so that a later retry can send the token
        // again.
        std::erase(logoutsOnTheWay_, token);
        // The file is read afresh at this point, which keeps tokens that other logouts added while
        // this one was on its way. Erasing before the push_back below stops the same token from
        // being listed twice.
        auto pending = pendingLogouts();
        std::erase(pending, token);
        // Unreachable (or a failing server): the session would stay valid;
        // told again later (the backend controller retries). Anything else
        // ended it.
        const bool tryAgain = answer.error && (answer.error->code == BackendError::kConnectionFailed ||
                                               answer.error->code == BackendError::kHttpStatus);
        if (tryAgain) {
            pending.push_back(token);
        }
        setPendingLogouts(pending);
    });
}

void BackendClient::retryLogouts() {
    // Goes through a copy of the list. Sending only queues requests, and each completion later
    // updates the file for its own token.
    for (const auto& token : pendingLogouts()) {
        sendLogout(token);
    }
}

void BackendClient::restoreSession(Done done) {
    const auto token = readSessionFile();
    if (!token) {
        // Posted rather than called, so done never runs inside restoreSession itself. No request
        // is made, and pending() does not count it.
        ui_.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // Set before enqueue, which copies it into the request. With no user yet,
    // hasUnconfirmedSession() is true until the backend confirms the token.
    sessionToken_ = *token;
    enqueue("GET", "/users/me", "", true, [this, asked = *token, done = std::move(done)](Answer& answer) {
        // A login, a logout or a refusal meanwhile: this answer is old.
        if (sessionToken_ != asked) {
            done(answer.error);
            return;
        }
        if (answer.error) {
            // Refused sessions are forgotten; a backend out of reach keeps the
            // token for the next attempt but logs nobody in.
            if (answer.error->code != BackendError::kInvalidSession) {
                currentUser_.reset();
            }
            done(answer.error);
            return;
        }
        currentUser_ = std::make_shared<BackendUser>(BackendUser::fromJson(answer.json));
        done(std::nullopt);
    });
}

void BackendClient::signUp(const BackendUser& user, const std::string& password, Done done) {
    Json body{{"username", user.username}, {"email", user.email}, {"password", password}};
    if (user.nickname) {
        body["nickname"] = *user.nickname;
    }
    if (user.lang) {
        body["lang"] = *user.lang;
    }
    // The answer has to supply only the id and the token; the other fields of the new user come
    // from this copy of the request.
    auto created = std::make_shared<BackendUser>(user);
    enqueue("POST", "/users", jsonText(body), false, [this, created, done = std::move(done)](Answer& answer) {
        const auto token = sessionOf(answer);
        if (answer.error) {
            done(answer.error);
            return;
        }
        created->objectId = backendjson::textMember(answer.json, "objectId").value_or("");
        // The token is present here, because sessionOf reports an answer without one as an error.
        // It has to be stored before adoptSession writes it out.
        sessionToken_ = *token;
        adoptSession(created);
        done(std::nullopt);
    });
}

void BackendClient::logIn(const std::string& username, const std::string& password, UserDone done) {
    const Json body{{"username", username}, {"password", password}};
    enqueue("POST", "/login", jsonText(body), false, [this, done = std::move(done)](Answer& answer) {
        const auto token = sessionOf(answer);
        if (answer.error) {
            done(nullptr, answer.error);
            return;
        }
        sessionToken_ = *token;
        adoptSession(std::make_shared<BackendUser>(BackendUser::fromJson(answer.json)));
        // Passes on the same object that currentUser() returns, so changes the caller makes to it
        // are what saveUser sends.
        done(currentUser_, std::nullopt);
    });
}

void BackendClient::logInWith(const std::string& authType, const std::map<std::string, std::string>& authData,
                              UserDone done) {
    // Starts as an object so that an empty map gives {} and not null. For "google" the body
    // becomes {"authData": {"google": {"id": ..., "id_token": ...}}}.
    Json data = Json::object();
    for (const auto& [key, value] : authData) {
        data[key] = value;
    }
    const Json body{{"authData", {{authType, data}}}};
    enqueue("POST", "/users", jsonText(body), false, [this, done = std::move(done)](Answer& answer) {
        const auto token = sessionOf(answer);
        if (answer.error) {
            done(nullptr, answer.error);
            return;
        }
        // The login answer may leave fields out: ask for the whole record.
        sessionToken_ = *token;
        // Kept before the second request, which needs the token. If that request fails for another
        // reason than a refused session, the token stays and restoreSession can ask again.
        writeSessionFile(sessionToken_);
        enqueue("GET", "/users/me", "", true, [this, done](Answer& me) {
            if (me.error) {
                done(nullptr, me.error);
                return;
            }
            currentUser_ = std::make_shared<BackendUser>(BackendUser::fromJson(me.json));
            done(currentUser_, std::nullopt);
        });
    });
}

void BackendClient::saveUser(Done done) {
    // A session not yet confirmed has no current user and is turned away here too. The error is
    // posted, so done never runs before saveUser returns.
    if (!currentUser_) {
        ui_.post([done = std::move(done)] {
            done(BackendError{BackendError::kInvalidSession, cloudText("backend_session_invalid"), 0,
                              "nobody is logged in"});
        });
        return;
    }
    const BackendUser& user = *currentUser_;
    Json body{{"username", user.username}, {"email", user.email}};
    // An unset field is left out of the body altogether instead of being sent as empty or null.
    if (user.nickname) {
        body["nickname"] = *user.nickname;
    }
    if (user.lang) {
        body["lang"] = *user.lang;
    }
    enqueue("PUT", "/users/" + user.objectId, jsonText(body), true,
            [done = std::move(done)](Answer& answer) { done(answer.error); });
}

void BackendClient::requestPasswordReset(const std::string& email, Done done) {
    const Json body{{"email", email}};
    enqueue("POST", "/requestPasswordReset", jsonText(body), false,
            [done = std::move(done)](Answer& answer) { done(answer.error); });
}

void BackendClient::logOut() {
    if (!sessionToken_.empty()) {
        // Must come before forgetSession, which clears the token. The queued request carries its
        // own copy, so the local logout need not wait for the backend.
        sendLogout(sessionToken_);
    }
    forgetSession();
}

void BackendClient::callFunction(const std::string& name, const Json& params, ResultDone done) {
    // The session token goes along when there is one; without a login the call is sent with no
    // session header.
    enqueue("POST", "/functions/" + name, jsonText(params), true, [done = std::move(done)](Answer& answer) {
        if (answer.error) {
            done(Json(), answer.error);
            return;
        }
        const auto it = answer.json.find("result");
        // An answer without "result" is still a success and hands over a null value, so callers
        // have to expect null.
        done(it == answer.json.end() ? Json() : *it, std::nullopt);
    });
}
