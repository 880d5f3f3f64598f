#include "base/DurableFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Records the failure of one step with the system's reason, which errno
/// keeps for the caller; always false.
bool failed(std::string* error, const std::string& what, const std::string& path, int code) {
    if (error)
        *error = what + " " + path + ": " + std::strerror(code);
    errno = code;
    return false;
}

/// Syncs a file or folder to the disk. A file system that cannot sync
/// (EINVAL, ENOTSUP) has nothing better to offer and is no failure.
int syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    return code;
}

/// Creates the new file beside `path` under a hidden name of its own.
int createBeside(const fs::path& path, bool ownerOnly, std::string& temporary) {
    // Short enough for any file system's name limit, whatever the target's.
    const std::string name = path.filename().string().substr(0, 200);
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != sizeof random)
            return -1;
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string suffix;
        for (const unsigned char c : random)
            suffix += kDigits[c % 36];
        temporary = (path.parent_path() / ("." + name + "." + suffix + ".part")).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              ownerOnly ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

/// The steps once the new file exists and `write` has filled it (false
/// with errno set when that failed).
bool finish(const std::string& path, const std::string& temporary, bool written, std::string* error) {
    const auto abandon = [&](const std::string& what, int code) {
        ::unlink(temporary.c_str());
        return failed(error, what, path, code);
    };
    if (!written)
        return abandon("cannot write", errno);
    if (const int code = syncPath(temporary, O_RDONLY))
        return abandon("cannot flush", code);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return abandon("cannot replace", errno);
    // The rename lasts once the folder's entry is on the disk.
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    if (const int code = syncPath(folder.string(), O_RDONLY | O_DIRECTORY); code != 0 && code != EACCES)
        return failed(error, "cannot sync the folder of", path, code);
    return true;
}

/// Checks the target and creates the new file; -1 (with `error` set) when
/// nothing may be written.
int begin(const std::string& path, const DurableWriteOptions& options, std::string& temporary,
          std::string* error) {
    if (path.empty() || fs::path(path).filename().empty()) {
        failed(error, "cannot write", path, EISDIR);
        return -1;
    }
    if (options.createFolders && fs::path(path).has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        failed(error, "cannot replace", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return -1;
    }
    const int fd = createBeside(path, options.ownerOnly, temporary);
    if (fd < 0)
        failed(error, "cannot create a file beside", path, errno);
    return fd;
}

}  // namespace

bool writeFileDurably(const std::string& path, std::string_view bytes, std::string* error,
                      const DurableWriteOptions& options) {
    std::string temporary;
    const int fd = begin(path, options, temporary, error);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes);
    const int code = errno;
    // close reports a failed write-back of the last bytes on some file systems.
    if (::close(fd) != 0 && written && errno != EINTR)
        written = false;
    else
        errno = code;
    return finish(path, temporary, written, error);
}

bool writeFileDurablyWith(const std::string& path,
                          const std::function<bool(const std::string& temporary)>& fill,
                          std::string* error, const DurableWriteOptions& options) {
    std::string temporary;
    const int fd = begin(path, options, temporary, error);
    if (fd < 0)
        return false;
    ::close(fd);
    errno = 0;
    bool written = false;
    try {
        written = fill(temporary);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (!written && errno == 0)
        errno = EIO;
    return finish(path, temporary, written, error);
}

bool copyFileDurably(const std::string& source, const std::string& path, std::string* error,
                     const DurableWriteOptions& options) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return failed(error, "cannot read", source, errno);
    struct stat info {};
    const int status = ::fstat(in, &info) != 0 ? errno
                       : S_ISREG(info.st_mode)  ? 0
                       : S_ISDIR(info.st_mode)  ? EISDIR
                                                : EINVAL;
    if (status != 0) {
        const int code = status;
        ::close(in);
        return failed(error, "cannot read", source, code);
    }
    std::string temporary;
    const int out = begin(path, options, temporary, error);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool written = true, readFailed = false;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readFailed = true;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out, {buffer.data(), static_cast<std::size_t>(n)})) {
            written = false;
            break;
        }
    }
    int code = errno;
    ::close(in);
    if (readFailed) {
        ::close(out);
        ::unlink(temporary.c_str());
        return failed(error, "cannot read", source, code);
    }
    if (::close(out) != 0 && written && errno != EINTR) {
        written = false;
        code = errno;
    }
    errno = code;
    return finish(path, temporary, written, error);
}
