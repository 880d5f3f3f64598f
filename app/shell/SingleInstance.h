#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// One running application per user: the first start listens on a Unix
/// socket in $XDG_RUNTIME_DIR (mode 0600, in a folder only the user can
/// enter), a later start connects, hands over its link (one line) and exits.
/// The listener takes only connections from processes of its own user
/// (SO_PEERCRED) and lines of at most 8 KiB.
class SingleInstance {
public:
    enum class Role { Primary, HandedOver, Failed };

    /// `socketPath` empty: "orvanta/instance.socket" in $XDG_RUNTIME_DIR
    /// (or a private folder in the temporary directory without one).
    explicit SingleInstance(std::string socketPath = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Hands `link` to a running instance, or becomes the one that listens.
    /// `received` is called on the listener's thread for each line that
    /// arrives (the application wakes its loop there).
    Role start(const std::string& link, std::function<void()> received);

    /// The lines received since the last call (UI thread).
    std::vector<std::string> takeReceived();
    const std::string& socketPath() const { return path_; }
    const std::string& error() const { return error_; }

    static std::string defaultSocketPath();

    /// Sends one line to the listener at `path`; true when it acknowledged.
    static bool handOver(const std::string& path, const std::string& link, std::string& error);

private:
    void serve();
    void serveClient(int fd);

    std::string path_;
    std::string error_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
    std::function<void()> received_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};
