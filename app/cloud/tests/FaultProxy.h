/*
 * Listens on a loopback port picked by the kernel and relays HTTP requests to a target address
 * through libcurl, with faults switched on from the test's thread. One thread accepts connections
 * and gives each its own thread, which reads requests in turn, counts them per path and settles
 * which fault applies before it answers. The nth rules and the counters share one mutex, while the
 * mode, the delay and the stop flag are atomics read without it. A rule counts only the matching
 * requests that come after it was set, so it has to be set before the step it should disturb.
 */
#pragma once

// A loopback HTTP proxy in front of the test backend that can misbehave on
// purpose: answer 500, answer too slowly, answer with a huge body, fail only
// the Nth request to one path, or answer it with a given body. Everything else is passed through.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace cloudtest {

class FaultProxy {
public:
    // A mode stays in force until it is changed, unlike the nth rules, which each hit one request.
    // Refuse closes the connection without an answer, Slow waits before it forwards, and Huge
    // answers with a JSON string of 1048576 characters.
    enum class Mode { Pass, Status500, Slow, Huge, Refuse };

    // The target needs a path after its host, because url(), forward() and handle() cut it at the
    // first slash from index 8 on.
    explicit FaultProxy(std::string target) : target_(std::move(target)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so bind picks a free one and getsockname below reads back which it
        // was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, when the socket is already listening: a client can connect as soon as the
        // constructor returns.
        thread_ = std::thread([this] { serve(); });
    }

    // The flag must be set before the join, as it is what ends serve(). The listener is closed
    // after the join, so the accept loop never polls a closed descriptor.
    ~FaultProxy() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    /// The base URL in front of the target's mount point.
    std::string url() const {
        const auto path = target_.substr(target_.find('/', 8));
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Open connections take up the new mode too, since handle() reads it again for each request.
    void setMode(Mode mode) { mode_ = mode; }
    /// Fails (500) the `nth` request (1-based) whose path ends with `suffix`,
    /// counted from now.
    void failNth(const std::string& suffix, int nth) {
        // Suffix, position and counter change under one lock, so a request is counted against
        // either the old rule or the new one. An empty suffix switches the rule off.
        std::lock_guard lock(mutex_);
        failSuffix_ = suffix;
        failAt_ = nth;
        seen_ = 0;
    }
    /// How many requests reached the proxy per path suffix after the mount.
    int count(const std::string& path) {
        // The key is the path without the mount and must match exactly, including a query string.
        // Asking for an unseen path adds an entry of 0.
        std::lock_guard lock(mutex_);
        return counts_[path];
    }
    void setSlowDelay(std::chrono::milliseconds delay) { slowDelay_ = delay; }
    /// Delays the answer of the `nth` request (1-based, from now) whose path
    /// ends with `suffix`, after the backend has acted on it.
    void slowNth(const std::string& suffix, int nth) {
        std::lock_guard lock(mutex_);
        slowSuffix_ = suffix;
        slowAt_ = nth;
        slowSeen_ = 0;
    }
    /// Runs `hook` (on the proxy's thread) before the `nth` request whose
    /// path ends with `suffix` is passed on.
    void beforeNth(const std::string& suffix, int nth, std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        hookSuffix_ = suffix;
        hookAt_ = nth;
        hookSeen_ = 0;
        hook_ = std::move(hook);
    }

    /// Answers the `nth` request (1-based, from now) whose path ends with
    /// `suffix` with `body` (status 200) instead of passing it on.
    void answerNth(const std::string& suffix, int nth, std::string body) {
        // This rule wins over failNth() and over any mode but Refuse. The request still counts in
        // counts_.
        std::lock_guard lock(mutex_);
        answerSuffix_ = suffix;
        answerAt_ = nth;
        answerSeen_ = 0;
        answerBody_ = std::move(body);
    }

private:
    void serve() {
        while (!stop_) {
            // Waiting in steps of 50 ms instead of blocking in accept lets the loop notice stop_
            // and the destructor's join return.
            pollfd fd{listener_, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) {
                continue;
            }
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::thread([this, client] { handle(client); }).detach();
        }
    }

    // Returns false when the peer closes, a read fails, or stop is set during the wait for the
    // head. On success head ends before the blank line, without a trailing line break.
    static bool readRequest(int fd, std::string& head, std::string& body, const std::atomic<bool>& stop) {
        std::string data;
        char buffer[8192];
        for (;;) {
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                head = data.substr(0, end);
                std::size_t length = 0;
                const auto at = lowerCopy(head).find("content-length:");
                // The lower-case copy has the same length, so the position also fits head. The
                // name with its colon takes 15 characters, and stoul skips the blank:
                // "Content-Length: 12" gives 12.
                if (at != std::string::npos) {
                    length = std::stoul(head.substr(at + 15));
                }
                body = data.substr(end + 4);
                // Part of the body may have come along with the head: with a length of 100 and 40
                // bytes here, 60 more are read.
                while (body.size() < length) {
                    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0) return false;
                    body.append(buffer, static_cast<std::size_t>(n));
                }
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) == 0) {
                if (stop) return false;
                continue;
            }
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }

    static std::string lowerCopy(std::string text) {
        // tolower is undefined for negative values other than EOF, hence the detour over unsigned
        // char.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    static void send(int fd, int status, const std::string& body) {
        const std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        const std::string all = head + body;
        std::size_t sent = 0;
        // One call may take only part of the bytes. MSG_NOSIGNAL makes a closed peer an error here
        // instead of a SIGPIPE that would end the test process.
        while (sent < all.size()) {
            const ssize_t n = ::send(fd, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
        // Any return value other than the full byte count would make curl abort the transfer.
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }

    // Returns the backend's status, or 0 when curl got no answer. fullPath still contains the
    // mount, so only the origin is taken from the target.
    int forward(const std::string& method, const std::string& fullPath, const std::string& head,
                const std::string& body, std::string& answer) {
        const std::string origin = target_.substr(0, target_.find('/', 8));
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos) {
            const std::size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            // Host and Content-Length are left out because curl writes its own for the new
            // connection.
            if (lowerCopy(line).starts_with("x-parse-") || lowerCopy(line).starts_with("content-type:")) {
                headers = curl_slist_append(headers, line.c_str());
            }
            at = next;
        }
        const std::string url = origin + fullPath;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (method != "GET") {
            // curl does not copy this buffer, so body has to live until the transfer is done. The
            // explicit size keeps a body with zero bytes whole.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK) {
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return static_cast<int>(status);
    }

    void handle(int fd) {
        std::string head, body;
        while (!stop_ && readRequest(fd, head, body, stop_)) {
            const auto firstSpace = head.find(' ');
            const std::string method = head.substr(0, firstSpace);
            const std::string fullPath = head.substr(firstSpace + 1, head.find(' ', firstSpace + 1) - firstSpace - 1);
            const std::string mount = target_.substr(target_.find('/', 8));
            // With the mount "/parse", "/parse/login" becomes "/login", the form that count() and
            // the suffix rules compare.
            const std::string path = fullPath.substr(mount.size());
            bool failThis = false;
            bool slowThis = false;
            std::function<void()> hook;
            std::optional<std::string> fixedAnswer;
            {
                std::lock_guard lock(mutex_);
                ++counts_[path];
                // The counter moves only for matching paths, as && stops before it otherwise. With
                // nth 2 the first match makes seen_ 1, the second fires, and later ones pass.
                if (!failSuffix_.empty() && path.ends_with(failSuffix_) && ++seen_ == failAt_) {
                    failThis = true;
                }
                if (!slowSuffix_.empty() && path.ends_with(slowSuffix_) && ++slowSeen_ == slowAt_) {
                    slowThis = true;
                }
                if (!hookSuffix_.empty() && path.ends_with(hookSuffix_) && ++hookSeen_ == hookAt_) {
                    hook = hook_;
                }
                if (!answerSuffix_.empty() && path.ends_with(answerSuffix_) && ++answerSeen_ == answerAt_) {
                    fixedAnswer = answerBody_;
                }
            }
            // Called outside the lock, so the hook may itself set rules or call count().
            if (hook) {
                hook();
            }
            // Read after the hook, so a hook can set the mode for this very request, and read
            // once, so one request never mixes two modes.
            const Mode mode = mode_;
            if (mode == Mode::Refuse) {
                break;
            }
            if (fixedAnswer) {
                send(fd, 200, *fixedAnswer);
                continue;
            }
            if (mode == Mode::Status500 || failThis) {
                send(fd, 500, "<html>Internal Server Error</html>");
                continue;
            }
            std::string answer;
            // -1 means not forwarded yet, 0 means forwarded without an answer; the check below
            // thus never forwards a request twice.
            int status = -1;
            if (slowThis) {
                status = forward(method, fullPath, head, body, answer);
            }
            if (mode == Mode::Slow || slowThis) {
                const auto end = std::chrono::steady_clock::now() + slowDelay_.load();
                // Short sleeps let a long delay end early once stop_ is set.
                while (!stop_ && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            if (mode == Mode::Huge) {
                send(fd, 200, "{\"result\":\"" + std::string(1u << 20, 'x') + "\"}");
                continue;
            }
            if (status < 0) {
                status = forward(method, fullPath, head, body, answer);
            }
            if (status == 0) {
                break;  // the backend is away: so is the proxy's answer
            }
            send(fd, status, answer);
        }
        close(fd);
    }

    std::string target_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::Pass};
    std::atomic<std::chrono::milliseconds> slowDelay_{std::chrono::milliseconds(3000)};
    // Guards counts_ and the fields of the four nth rules.
    std::mutex mutex_;
    std::map<std::string, int> counts_;
    std::string failSuffix_;
    int failAt_ = 0;
    int seen_ = 0;
    std::string slowSuffix_;
    int slowAt_ = 0;
    int slowSeen_ = 0;
    std::string hookSuffix_;
    int hookAt_ = 0;
    int hookSeen_ = 0;
    std::function<void()> hook_;
    std::string answerSuffix_;
    int answerAt_ = 0;
    int answerSeen_ = 0;
    std::string answerBody_;
    std::thread thread_;
};

}  // namespace cloudtest
