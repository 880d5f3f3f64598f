/*
 * Makes sure one process per user serves a Unix socket, and lets later starts pass their link to
 * it. start() first tries handOver(); if nobody answers, it binds the socket itself and runs
 * serve() on a thread. That thread reads one line per connection, queues it under the mutex,
 * replies "ok" and calls the callback, after which takeReceived() empties the queue. Both ends
 * check that the other process has the same user id. The destructor wakes the thread through a
 * pipe and joins it before closing the descriptors.
 */
#include "shell/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLine = 8192;
constexpr int kReplyTimeoutMs = 3000;

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well, so a path exactly as long as sun_path is already too
    // long.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

/// The folder exists (made 0700 when not), belongs to us and nobody else
/// may enter it.
bool privateFolder(const std::string& folder, std::string& error) {
    // An existing entry is no error yet; the check below decides whether it can be used. mkdir
    // makes a single level, so the parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // lstat does not follow symbolic links, so a link to a folder fails the directory test. A mode
    // of 0755 leaves 055 under the mask and is refused.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        error = folder + " is not a private folder of this user";
        return false;
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // send may take just part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// Reads up to a newline within the time-out; false on time-out, error or
/// a line of more than kMaxLine bytes (the newline not counted). Never
/// reads more than the longest line and its newline.
bool readLine(int fd, std::string& line, int timeoutMs) {
    line.clear();
    char buffer[512];
    while (line.size() <= kMaxLine) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Leaves room for one byte beyond the limit, the newline of a longest line. With 8000
        // bytes read, 193 more are allowed.
        const std::size_t room = std::min(sizeof buffer, kMaxLine + 1 - line.size());
        const ssize_t n = ::recv(fd, buffer, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        line.append(buffer, static_cast<std::size_t>(n));
        // Bytes after the newline in the same chunk are dropped, so a connection carries one line.
        if (const std::size_t end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return true;
        }
    }
    return false;
}

}  // namespace

std::string SingleInstance::defaultSocketPath() {
    // Without a runtime folder the base is a folder in the temporary directory whose name ends in
    // the user id, so users do not collide. That base may not exist yet, which is why start()
    // makes two levels.
    std::string base = XdgDirectories::runtimeDir();
    if (base.empty())
        base = XdgDirectories::tempDir() + "/orvanta-" + std::to_string(::getuid());
    return base + "/orvanta/instance.socket";
}

SingleInstance::SingleInstance(std::string socketPath)
    : path_(socketPath.empty() ? defaultSocketPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    // The thread polls these descriptors, so it has to end before they are closed. serve() reacts
    // to the pipe becoming readable and does not look at the byte.
    if (thread_.joinable()) {
        const char stop = 'q';
        (void)!::write(wakePipe_[1], &stop, 1);
        thread_.join();
    }
    // listenFd_ is set just in the process that became Primary, so one that handed its link over
    // does not delete the running instance's socket file.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
    for (int fd : wakePipe_)
        if (fd >= 0)
            ::close(fd);
}

bool SingleInstance::handOver(const std::string& path, const std::string& link,
                              std::string& error) {
    sockaddr_un address{};
    if (!makeAddress(path, address)) {
        error = "socket path too long";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The listener must be ours too: a socket another user put there gets
    // no link.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        error = "the listening process belongs to another user";
        ::close(fd);
        return false;
    }
    std::string reply;
    // The reply is what proves the link was queued; a connection that merely accepts the bytes
    // does not count as success.
    const bool ok = writeAll(fd, link + "\n") && readLine(fd, reply, kReplyTimeoutMs) &&
                    reply == "ok";
    if (!ok)
        error = "no answer from the running instance";
    ::close(fd);
    return ok;
}

// Tries up to three times to hand over or take the socket. As Primary, the caller still has its
// own link to deal with: it is not queued, so takeReceived() will not return it.
SingleInstance::Role SingleInstance::start(const std::string& link,
                                           std::function<void()> received) {
    // A newline would end the line early on the other side, and readLine() there refuses anything
    // longer than kMaxLine.
    if (link.find('\n') != std::string::npos || link.size() > kMaxLine) {
        error_ = "the link is not one line of at most 8 KiB";
        return Role::Failed;
    }
    const fs::path socket(path_);
    // The outer folder may be shared as long as it is a directory; the inner one, which holds the
    // socket, must be private.
    if (!privateFolder(socket.parent_path().parent_path().string(), error_) &&
        !fs::is_directory(socket.parent_path().parent_path()))
        return Role::Failed;
    if (!privateFolder(socket.parent_path().string(), error_))
        return Role::Failed;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string handOverError;
        if (handOver(path_, link, handOverError))
            return Role::HandedOver;
        sockaddr_un address{};
        if (!makeAddress(path_, address)) {
            error_ = "socket path too long: " + path_;
            return Role::Failed;
        }
        // Nobody answers: a socket file left by a crashed run is removed.
        struct stat info {};
        if (::lstat(path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            ::unlink(path_.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        // The mask makes bind create the socket file without group or other access from the start.
        // It applies to the whole process, so it is restored at once.
        const mode_t old = ::umask(077);
        const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::umask(old);
        if (bound != 0) {
            ::close(fd);
            if (errno == EADDRINUSE)
                continue;  // another start won the race: hand over to it
            error_ = "cannot listen on " + path_ + ": " + std::strerror(errno);
            return Role::Failed;
        }
        ::chmod(path_.c_str(), 0600);
        if (::listen(fd, 8) != 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
            error_ = std::strerror(errno);
            ::close(fd);
            return Role::Failed;
        }
        // serve() reads these members without a lock, so they must be set before the thread
        // starts.
        listenFd_ = fd;
        received_ = std::move(received);
        thread_ = std::thread([this] { serve(); });
        return Role::Primary;
    }
    error_ = "cannot reach or replace the running instance at " + path_;
    return Role::Failed;
}

void SingleInstance::serve() {
    while (true) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The pipe is looked at before the listener, so a stop request wins over a waiting
        // connection.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serveClient(client);
        ::close(client);
    }
}

void SingleInstance::serveClient(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        spdlog::warn("app: refused a link from user {}", peer.uid);
        return;
    }
    std::string line;
    // A client that sends no complete line is dropped without a reply or a callback, so its
    // handOver() reports failure.
    if (!readLine(fd, line, kReplyTimeoutMs))
        return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(line);
    }
    // The line is queued before "ok" goes out, as the sender takes the reply to mean that its link
    // has arrived.
    writeAll(fd, "ok\n");
    // Runs on the listener thread with the mutex already released, so the callback may call
    // takeReceived() without a deadlock.
    if (received_)
        received_();
}

std::vector<std::string> SingleInstance::takeReceived() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> lines;
    // Swapping empties the queue in one step and keeps the order of arrival. If one call collects
    // several lines, a later one may find none.
    lines.swap(lines_);
    return lines;
}
