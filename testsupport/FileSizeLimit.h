#pragma once

#include <sys/resource.h>

#include <csignal>

/// A full disk for this process, as long as the object lives: every write
/// that would make a file longer than `bytes` fails (EFBIG) instead of
/// growing it, as it does when the disk is full. Works unprivileged and for
/// root alike, without a file system of its own.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        active_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        active_ = active_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        if (active_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    /// False when the limit could not be set: the test has nothing to show.
    bool active() const { return active_; }

private:
    void (*handler_)(int);
    rlimit saved_{};
    bool active_ = false;
};
