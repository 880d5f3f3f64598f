/*
 * Signs a user in with Google through the system browser, using the authorization code flow with
 * PKCE. signIn listens on a loopback port, opens the browser and starts a thread; wait takes the
 * browser's redirect there, exchanges the code for a token and posts the outcome to the UI
 * scheduler. The redirect address, verifier and state made in signIn must reach wait unchanged,
 * since the answer and the exchange are checked against them. handleSignInResult then passes the
 * token and user id to the login controller.
 */
#include "cloud/GoogleSignIn.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "cloud/BackendClient.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudText.h"
#include "cloud/CurlOptions.h"
#include "cloud/CloudPlatform.h"
#include "shell/ProcessStarter.h"

using Json = nlohmann::json;

namespace {

// Base64 with '-' and '_' and without padding, so the result can stand in a URL as it is. A
// 32-byte digest gives 43 characters: ten full groups make 40, and the last two bytes make 3.
std::string base64Url(const unsigned char* data, std::size_t size) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const uint32_t n = (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (i + 1 < size) out += alphabet[(n >> 6) & 63];
        if (i + 2 < size) out += alphabet[n & 63];
    }
    return out;
}

// Takes both base64 alphabets and stops at padding; a character outside them gives none.
std::optional<std::string> base64UrlDecode(const std::string& text) {
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '-' || c == '+') value = 62;
        else if (c == '_' || c == '/') value = 63;
        else if (c == '=') break;
        else return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // A byte is emitted as soon as eight bits are there. For "TQ" the values 19 and 16 make
        // 1232 in 12 bits; shifting by 4 gives 77, "M", and the 4 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // A '%' without two hex digits after it is kept as it stands, so stoi never meets text
            // it would throw on.
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Names and values are decoded after the split, so an encoded '&' or '=' stays part of its value.
// A piece without '=' is skipped, and a repeated name keeps its last value.
std::map<std::string, std::string> parseQuery(const std::string& query) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start <= query.size()) {
        // With no further '&', find gives npos and min turns it into the end of the query. The
        // next start is then one past the end, which stops the loop.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            values[percentDecode(pair.substr(0, eq))] = percentDecode(pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return values;
}

std::string randomText(std::size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
    return base64Url(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

}  // namespace

GoogleSignIn::GoogleSignIn(Config config, UiScheduler& ui, Opener opener)
    : config_(std::move(config)), ui_(ui), opener_(std::move(opener)) {}

GoogleSignIn::~GoogleSignIn() {
    // The browser loop looks at this flag on each turn. A token exchange already under way runs to
    // its end or time limit before the join returns.
    cancel_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool GoogleSignIn::openInBrowser(const std::string& url) {
    return process::run({"xdg-open", url}) == 0;
}

std::string GoogleSignIn::codeVerifier() {
    return randomText(48);  // 64 characters of the unreserved set
}

// The challenge goes out in the browser's URL while the verifier is held back until the token
// exchange, where the server hashes it and compares the two.
std::string GoogleSignIn::codeChallenge(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return base64Url(digest, sizeof digest);
}

// Decodes the middle of the token's dot-separated parts and reads nothing of the others. In
// "aa.bb.cc" the dots are at 2 and 5, so substr(3, 2) gives "bb". Missing dots, bad base64 or
// anything but a JSON object gives none.
std::optional<Json> GoogleSignIn::decodeTokenClaims(const std::string& token) {
    const std::size_t first = token.find('.');
    const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
    if (second == std::string::npos) {
        return std::nullopt;
    }
    const auto payload = base64UrlDecode(token.substr(first + 1, second - first - 1));
    if (!payload) {
        return std::nullopt;
    }
    // The false makes malformed JSON a discarded value instead of an exception; is_object then
    // turns it away.
    Json claims = Json::parse(*payload, nullptr, false);
    if (!claims.is_object()) {
        return std::nullopt;
    }
    return claims;
}

std::string GoogleSignIn::formEncode(const std::string& text) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    // Works on bytes, so a UTF-8 character becomes several escapes. It must be unsigned: a
    // negative char would break both the isalnum call and the index into hex. ':' is 0x3A and
    // becomes "%3A".
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void GoogleSignIn::signIn(Done done) {
    if (running_) {
        ui_.post([done = std::move(done)] { done(std::nullopt, "A Google sign-in is already running."); });
        return;
    }
    // A finished attempt leaves its thread joinable, and assigning a new thread over it would
    // terminate the program. running_ is cleared by the thread's last post, so this join is short.
    if (thread_.joinable()) {
        thread_.join();
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is 0 in the bind, so the system picks a free one, and getsockname reads it back for
    // the redirect address. Listening starts before the browser opens, so an early answer waits in
    // the backlog until the thread accepts it.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) ::close(listener);
        ui_.post([done = std::move(done)] { done(std::nullopt, "The sign-in cannot listen for the browser."); });
        return;
    }
    const std::string redirect = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const std::string verifier = codeVerifier();
    const std::string state = randomText(16);
    std::string url = config_.authUrl + "?response_type=code&scope=" + formEncode("openid email profile") +
                      "&client_id=" + formEncode(config_.clientId) + "&redirect_uri=" + formEncode(redirect) +
                      "&code_challenge=" + codeChallenge(verifier) + "&code_challenge_method=S256&state=" + state;
    if (!config_.loginHint.empty()) {
        url += "&login_hint=" + formEncode(config_.loginHint);
    }
    if (!opener_(url)) {
        ::close(listener);
        ui_.post([done = std::move(done)] { done(std::nullopt, "The browser cannot be opened."); });
        return;
    }
    running_ = true;
    cancel_ = false;
    // From here the thread owns the listener and closes it; on the earlier returns signIn closes
    // it itself.
    thread_ = std::thread([this, listener, redirect, verifier, state, done = std::move(done)]() mutable {
        wait(listener, redirect, verifier, state, std::move(done));
    });
}

void GoogleSignIn::wait(int listener, std::string redirect, std::string verifier, std::string state, Done done) {
    std::optional<std::string> code;
    std::string error;
    const auto end = std::chrono::steady_clock::now() + config_.wait;
    while (!code && error.empty()) {
        if (cancel_ || std::chrono::steady_clock::now() > end) {
            error = cancel_ ? "The Google sign-in was cancelled." : "The Google sign-in timed out.";
            break;
        }
        pollfd fd{listener, POLLIN, 0};
        // The short poll lets the loop notice cancel_ and the deadline about ten times a second
        // while no browser connects.
        if (::poll(&fd, 1, 100) <= 0) {
            continue;
        }
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::string request;
        char buffer[4096];
        // Only the request line matters, so reading stops at the first line break. The size check
        // and the two-second poll end a request that never sends one.
        while (request.find("\r\n") == std::string::npos && request.size() < 16384) {
            pollfd in{client, POLLIN, 0};
            if (::poll(&in, 1, 2000) <= 0) break;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // "GET /?code=...&state=... HTTP/1.1"
        const std::string line = request.substr(0, request.find("\r\n"));
        const std::size_t space = line.find(' ');
        // For "GET /?code=a HTTP/1.1" this is "/?code=a". Without a second space the length comes
        // out huge, and substr takes the rest of the line.
        const std::string target = space == std::string::npos ? "" : line.substr(space + 1, line.find(' ', space + 1) - space - 1);
        const std::size_t question = target.find('?');
        const auto query = parseQuery(question == std::string::npos ? "" : target.substr(question + 1));
        // Browsers may also ask for other things, such as an icon. Those get a 404 and the loop
        // goes on waiting, without ending the sign-in.
        const bool ours = target.rfind("/?", 0) == 0 && (query.count("code") || query.count("error"));
        const std::string page = ours ? "<html><body>Sign-in finished. You can close this window and return to Orvanta.</body></html>"
                                      : "<html><body>Not found.</body></html>";
        const std::string answer = std::string(ours ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                   "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(page.size()) + "\r\n\r\n" + page;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
        if (!ours) {
            continue;
        }
        // The state is compared before anything else in the answer is used, so a code is taken
        // only from a redirect that belongs to this sign-in.
        if (query.count("state") == 0 || query.at("state") != state) {
            error = "The answer to the Google sign-in is not for this sign-in.";
        } else if (query.count("error")) {
            error = "Google sign-in: " + query.at("error");
        } else {
            code = query.at("code");
        }
    }
    ::close(listener);

    std::optional<GoogleSignInResult> result;
    if (code) {
        // The redirect address must equal the one sent to the browser, though no further redirect
        // happens. The secret is left out when the configuration has none.
        const std::string form = "grant_type=authorization_code&code=" + formEncode(*code) + "&client_id=" +
                                 formEncode(config_.clientId) +
                                 (config_.clientSecret.empty() ? "" : "&client_secret=" + formEncode(config_.clientSecret)) +
                                 "&redirect_uri=" + formEncode(redirect) + "&code_verifier=" + formEncode(verifier);
        initCurlOnce();
        CURL* curl = curl_easy_init();
        std::string body;
        CurlBody<std::string> sink{&body, std::size_t{1} << 20};
        curl_easy_setopt(curl, CURLOPT_URL, config_.tokenUrl.c_str());
        // libcurl keeps this pointer without copying the text, so `form` has to live until the
        // transfer is done.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
        collectCurlBody(curl, sink);
        setCurlOptions(curl, 10, 30);
        const CURLcode status = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const Json answer = Json::parse(body, nullptr, false);
        if (status != CURLE_OK) {
            error = std::string("The Google token exchange failed: ") + curl_easy_strerror(status);
        } else if (!answer.is_object() || !answer.contains("id_token") || !answer["id_token"].is_string()) {
            error = "The Google token exchange was refused.";
        } else {
            GoogleSignInResult made;
            made.idToken = answer["id_token"].get<std::string>();
            // Claims that cannot be decoded leave the user id and profile unset; the token is
            // still returned, and handleSignInResult turns the result down for its missing id.
            if (const auto claims = decodeTokenClaims(*made.idToken)) {
                if (claims->contains("sub") && (*claims)["sub"].is_string()) {
                    made.userId = (*claims)["sub"].get<std::string>();
                }
                GoogleSignInResult::Profile profile;
                if (claims->contains("email") && (*claims)["email"].is_string()) {
                    profile.email = (*claims)["email"].get<std::string>();
                }
                if (claims->contains("name") && (*claims)["name"].is_string()) {
                    profile.name = (*claims)["name"].get<std::string>();
                }
                made.profile = profile;
            }
            result = std::move(made);
        }
    }
    std::weak_ptr<const bool> alive = alive_;
    const bool cancelled = cancel_;
    ui_.post([this, alive, cancelled, result, error, done = std::move(done)] {
        // The posted call can run after the object is gone, so alive is tested before `this` is
        // touched.
        if (alive.expired()) {
            return;
        }
        running_ = false;
        // A cancelled sign-in frees running_ for the next one but does not call done. Otherwise
        // done gets either a result or an error, never both.
        if (cancelled) {
            return;
        }
        done(result, error.empty() ? std::nullopt : std::optional<std::string>(error));
    });
}

void GoogleLoginController::handleSignInResult(BackendClient& client, const std::optional<GoogleSignInResult>& result,
                                               const std::optional<std::string>& error, LoginController::Done done) {
    // What went wrong is the sign-in's own words, for the log.
    if (error) {
        cloudlog::info("google sign-in: " + *error);
        done(false, cloudText("google_signin_failed"));
        return;
    }
    // The login needs both values: the token as proof and the id to name the account. The user
    // sees the same translated message as for other failures; the log tells them apart.
    if (!result || !result->idToken || !result->userId) {
        cloudlog::info("google sign-in: no token or user id");
        done(false, cloudText("google_signin_failed"));
        return;
    }
    std::optional<LoginController::ExternalProfile> profile;
    if (result->profile) {
        // A missing email is passed on as an empty string, while a missing name stays unset.
        profile = LoginController::ExternalProfile{result->profile->email.value_or(""), result->profile->name};
    }
    LoginController::logInWithProvider(client, "google", {{"id_token", *result->idToken}, {"id", *result->userId}},
                                       profile, std::move(done));
}
