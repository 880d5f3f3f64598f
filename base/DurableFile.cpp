#include "base/DurableFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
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

/// Syncs the folder's entry of `path`, so that a rename there lasts.
bool syncFolderOf(const std::string& path, const std::string& shown, std::string* error) {
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    if (const int code = syncPath(folder.string(), O_RDONLY | O_DIRECTORY); code != 0 && code != EACCES)
        return failed(error, "cannot sync the folder of", shown, code);
    return true;
}

/// One replacement under way: the file the caller named (`shown`, in every
/// message), the file the bytes replace (the same, or the one a link there
/// leads to), the new file beside it and the mode it takes at the end.
struct Replacement {
    std::string shown;
    std::string target;
    std::string temporary;
    std::optional<mode_t> keptMode;
    /// The replaced file's owner and group (or, for a move, the moved
    /// file's), which the new file takes where the program may set them.
    std::optional<std::pair<uid_t, gid_t>> keptOwner;
};

/// Gives the new file the owner and group it keeps: both where the program
/// may (as root, or its own), else the group alone where the program is in
/// it, else the new file stays the program's.
void keepOwner(const Replacement& r) {
    if (!r.keptOwner)
        return;
    const auto [uid, gid] = *r.keptOwner;
    if (::chown(r.temporary.c_str(), uid, gid) == 0 ||
        ::chown(r.temporary.c_str(), static_cast<uid_t>(-1), gid) == 0)
        return;
    // Neither: the new file stays the program's, as any file it writes.
}

/// Makes a new entry beside `target` under a hidden name of its own:
/// `make` tries a name and answers false with errno EEXIST when it is taken.
/// False with errno set when no name could be had.
bool makeBeside(const fs::path& target, std::string& temporary,
                const std::function<bool(const std::string& name)>& make) {
    // Short enough for any file system's name limit, whatever the target's.
    const std::string name = target.filename().string().substr(0, 200);
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != sizeof random)
            return false;
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        std::string suffix;
        for (const unsigned char c : random)
            suffix += kDigits[c % 36];
        temporary = (target.parent_path() / ("." + name + "." + suffix + ".part")).string();
        if (make(temporary))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

/// Creates the new file beside `target` under a hidden name of its own.
int createBeside(const fs::path& target, mode_t mode, std::string& temporary) {
    int fd = -1;
    makeBeside(target, temporary, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        return fd >= 0;
    });
    return fd;
}

/// The file a link at `path` leads to, followed by the kernel (with its
/// rules for links in folders others may write), so that the link stays
/// and leads to the new file. False with errno set when it leads nowhere.
bool linkedFile(const std::string& path, std::string& target) {
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    char resolved[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), resolved, sizeof resolved);
    const int code = errno;
    ::close(fd);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof resolved) {
        errno = n < 0 ? code : ENAMETOOLONG;
        return false;
    }
    target.assign(resolved, static_cast<std::size_t>(n));
    return true;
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
bool finish(const Replacement& r, bool written, std::string* error) {
    const auto abandon = [&](const std::string& what, int code) {
        ::unlink(r.temporary.c_str());
        return failed(error, what, r.shown, code);
    };
    if (!written)
        return abandon("cannot write", errno);
    // The replaced file's owner and permissions stay (the owner first: a
    // change of owner clears the set-id bits): a private file stays private.
    keepOwner(r);
    if (r.keptMode && ::chmod(r.temporary.c_str(), *r.keptMode) != 0)
        return abandon("cannot keep the permissions of", errno);
    if (const int code = syncPath(r.temporary, O_RDONLY))
        return abandon("cannot flush", code);
    if (::rename(r.temporary.c_str(), r.target.c_str()) != 0)
        return abandon("cannot replace", errno);
    return syncFolderOf(r.target, r.shown, error);
}

/// Finds the file that `path` names (written through a link), checks that
/// only a regular file (or nothing) is there and notes its mode; false
/// (with `error` set) when nothing may be written.
bool locate(const std::string& path, const DurableWriteOptions& options, Replacement& r, std::string* error) {
    r.shown = r.target = path;
    if (path.empty() || fs::path(path).filename().empty())
        return failed(error, "cannot write", path, EISDIR);
    if (options.createFolders && fs::path(path).has_parent_path()) {
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return true;  // nothing there yet, or a folder the creation reports
    if (S_ISLNK(info.st_mode) && (!linkedFile(path, r.target) || ::stat(r.target.c_str(), &info) != 0))
        return failed(error, "cannot write through the link", path, errno);
    if (!S_ISREG(info.st_mode))
        return failed(error, "cannot replace", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (!options.ownerOnly)
        r.keptMode = info.st_mode & 0777;
    r.keptOwner = std::make_pair(info.st_uid, info.st_gid);
    return true;
}

/// Checks the target and creates the new file; -1 (with `error` set) when
/// nothing may be written.
int begin(const std::string& path, const DurableWriteOptions& options, Replacement& r, std::string* error) {
    if (!locate(path, options, r, error))
        return -1;
    // Private until the end: the file it replaces may have been.
    const int fd = createBeside(r.target, options.ownerOnly || r.keptMode ? 0600 : 0666, r.temporary);
    if (fd < 0)
        failed(error, "cannot create a file beside", path, errno);
    return fd;
}

/// Copies `source` over `path`; a move (`asMove`) gives the copy the
/// source's mode and times, as a rename would have kept them.
bool copyInto(const std::string& source, const std::string& path, std::string* error,
              const DurableWriteOptions& options, bool asMove) {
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
    Replacement r;
    const int out = begin(path, options, r, error);
    if (out < 0) {
        ::close(in);
        return false;
    }
    if (asMove) {
        r.keptMode = info.st_mode & 0777;
        r.keptOwner = std::make_pair(info.st_uid, info.st_gid);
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
        ::unlink(r.temporary.c_str());
        return failed(error, "cannot read", source, code);
    }
    if (written && asMove) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(out, times) != 0) {
            written = false;
            code = errno;
        }
    }
    if (::close(out) != 0 && written && errno != EINTR) {
        written = false;
        code = errno;
    }
    errno = code;
    return finish(r, written, error);
}

}  // namespace

bool writeFileDurably(const std::string& path, std::string_view bytes, std::string* error,
                      const DurableWriteOptions& options) {
    Replacement r;
    const int fd = begin(path, options, r, error);
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes);
    const int code = errno;
    // close reports a failed write-back of the last bytes on some file systems.
    if (::close(fd) != 0 && written && errno != EINTR)
        written = false;
    else
        errno = code;
    return finish(r, written, error);
}

bool writeFileDurablyWith(const std::string& path,
                          const std::function<bool(const std::string& temporary)>& fill,
                          std::string* error, const DurableWriteOptions& options) {
    Replacement r;
    const int fd = begin(path, options, r, error);
    if (fd < 0)
        return false;
    ::close(fd);
    errno = 0;
    bool written = false;
    try {
        written = fill(r.temporary);
    } catch (...) {
        ::unlink(r.temporary.c_str());
        throw;
    }
    if (!written && errno == 0)
        errno = EIO;
    return finish(r, written, error);
}

bool copyFileDurably(const std::string& source, const std::string& path, std::string* error,
                     const DurableWriteOptions& options) {
    return copyInto(source, path, error, options, false);
}

namespace {

/// The folder entry a path names: its folder resolved, its own name kept
/// (a link at the end is not followed).
fs::path entryOf(const std::string& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    return fs::weakly_canonical(absolute.parent_path(), ignored) / absolute.filename();
}

/// Removes the source of a move whose file is at `path` now; one that
/// cannot be removed is said in `error`, though the move succeeded.
bool removeMovedSource(const std::string& source, const std::string& path, std::string* error) {
    if (::unlink(source.c_str()) != 0)
        failed(error, "copied to " + path + " but cannot remove", source, errno);
    else
        syncFolderOf(source, source, nullptr);
    return true;
}

/// Moves the link at `source` to `target` on another file system: a link
/// of the same text made beside the target, renamed over it, then the
/// source removed.
bool moveLinkAcross(const std::string& source, const Replacement& r, const std::string& path,
                    std::string* error) {
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t n = ::readlink(source.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) >= text.size())
        return failed(error, "cannot read the link", source, n < 0 ? errno : ENAMETOOLONG);
    const std::string leadsTo(text.data(), static_cast<std::size_t>(n));
    std::string temporary;
    if (!makeBeside(r.target, temporary, [&](const std::string& name) {
            return ::symlink(leadsTo.c_str(), name.c_str()) == 0;
        }))
        return failed(error, "cannot create a link beside", path, errno);
    if (::rename(temporary.c_str(), r.target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return failed(error, "cannot replace", path, code);
    }
    return syncFolderOf(r.target, path, error) && removeMovedSource(source, path, error);
}

}  // namespace

bool moveFileDurably(const std::string& source, const std::string& path, std::string* error) {
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0)
        return failed(error, "cannot move", source, errno);
    // A link is moved as the link, not the file it leads to.
    const bool link = S_ISLNK(info.st_mode);
    if (!S_ISREG(info.st_mode) && !link)
        return failed(error, "cannot move", source, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    Replacement r;
    if (!locate(path, {}, r, error))
        return false;
    // The source and the file it would replace are one: a rename would
    // answer success and move nothing. Another name of the same file (a
    // hard link) already is the moved file, so the source's name goes; the
    // file onto itself, or a link onto the file it leads to (which would be
    // lost), is refused.
    struct stat there {
    }, followed{};
    if (::lstat(r.target.c_str(), &there) == 0) {
        const bool sameEntry = entryOf(source) == entryOf(r.target);
        const bool sameFile = there.st_dev == info.st_dev && there.st_ino == info.st_ino;
        const bool leadsThere = link && ::stat(source.c_str(), &followed) == 0 &&
                                followed.st_dev == there.st_dev && followed.st_ino == there.st_ino;
        if ((sameFile && sameEntry) || leadsThere) {
            if (error)
                *error = "cannot move " + source + " to " + path + ": it is the same file";
            errno = EINVAL;
            return false;
        }
        if (sameFile) {
            if (::unlink(source.c_str()) != 0)
                return failed(error, "cannot move " + source + " to", path, errno);
            return syncFolderOf(source, source, error);
        }
    }
    const bool sameFolder = fs::path(source).parent_path() == fs::path(r.target).parent_path();
    // The bytes are on the disk before the name replaces the old file.
    if (!link) {
        if (const int code = syncPath(source, O_RDONLY); code != 0 && code != EACCES)
            return failed(error, "cannot flush", source, code);
    }
    if (::rename(source.c_str(), r.target.c_str()) == 0)
        return syncFolderOf(r.target, path, error) && (sameFolder || syncFolderOf(source, source, error));
    if (errno != EXDEV)
        return failed(error, "cannot move " + source + " to", path, errno);
    if (link)
        return moveLinkAcross(source, r, path, error);
    // Another file system: copied (room needed there), then removed here.
    return copyInto(source, path, error, {}, true) && removeMovedSource(source, path, error);
}
