/*
 * Wraps the file system calls so that failures come back as plain results instead of exceptions.
 * Each path operation tests its path with usable() before touching the disk, directly or through
 * exists(), and then uses the error_code overloads or the C calls. Directory creation and writing
 * also log why they failed. The size text at the end is pure arithmetic and touches no file.
 */
#include "core/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/DurableFile.h"
#include "core/DateTime.h"

namespace fs = std::filesystem;

namespace {

// The empty test must come first, since front() on an empty string is undefined. "/data/a" passes;
// "data/a" and "" do not.
bool usable(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

std::vector<std::string> FileManager::listFiles(const std::string& directory,
                                                const std::string& suffix) {
    std::vector<std::string> names;
    if (!usable(directory)) {
        return names;
    }
    std::error_code error;
    fs::directory_iterator it(directory, error);
    // A failed increment sets the error and ends the loop, so the names collected up to then are
    // still returned.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        // The length test guards the unsigned subtraction: a name shorter than the suffix would
        // wrap around and make compare() throw. For "a.ovt" and ".ovt" the comparison starts at 1
        // and covers 4 characters.
        if (suffix.empty() ||
            (name.size() >= suffix.size() &&
             name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool FileManager::exists(const std::string& path) {
    if (!usable(path)) {
        return false;
    }
    std::error_code error;
    return fs::exists(path, error);
}

bool FileManager::removeIfExists(const std::string& path) {
    if (!usable(path)) {
        return false;
    }
    // Tested first because remove() reports false when there was nothing to delete.
    if (!exists(path)) {
        return true;
    }
    return remove(path);
}

bool FileManager::remove(const std::string& path) {
    if (!usable(path)) {
        return false;
    }
    std::error_code error;
    const auto removed = fs::remove_all(path, error);
    // remove_all() returns the number of entries deleted, or the largest uintmax_t on error. A
    // count of 0 means the path did not exist, which counts as failure here.
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

bool FileManager::createDirectory(const std::string& path) {
    if (!usable(path)) {
        spdlog::error("filemanager: error creating directory: refusing the path '{}'", path);
        return false;
    }
    std::error_code error;
    fs::create_directories(path, error);
    if (error) {
        spdlog::error("filemanager: error creating directory: {}", error.message());
        return false;
    }
    // Success depends on what is at the path now, not on whether this call created it, so an
    // existing directory passes.
    if (!fs::is_directory(path, error)) {
        spdlog::error("filemanager: error creating directory: {}",
                      std::make_error_code(std::errc::not_a_directory).message());
        return false;
    }
    return true;
}

bool FileManager::writeFile(const std::string& path, const std::uint8_t* data, std::size_t length) {
    if (!usable(path)) {
        return false;
    }
    std::string error;
    if (!writeFileDurably(path, {reinterpret_cast<const char*>(data), length}, &error)) {
        spdlog::error("filemanager: {}", error);
        return false;
    }
    return true;
}

std::int64_t FileManager::fileSize(const std::string& path) {
    struct stat info {};
    if (!usable(path) || ::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_size;
}

std::shared_ptr<DateTime> FileManager::creationDate(const std::string& path) {
    if (!usable(path)) {
        return nullptr;
    }
    struct statx info {};
    // statx() can succeed without a birth time; only the returned mask tells whether stx_btime was
    // filled in.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_BTIME) == 0 || info.stx_btime.tv_sec <= 0) {
        return nullptr;
    }
    return std::make_shared<DateTime>(
        DateTime::TimePoint(std::chrono::seconds(info.stx_btime.tv_sec)));
}

bool FileManager::excludeFromBackup(const std::string& path) {
    return exists(path);
}

std::string formatFileSize(std::int64_t n) {
    const auto d = static_cast<double>(n);
    // The tests run from the largest threshold down, so the first match picks the unit and the
    // decimals. 1500000 gives "1.5MB", while 1000000 misses the MB limit by one and gives
    // "1000kB".
    if (n >= 1000000001) {
        return fmt::format("{0:.1f}GB", d / 1e9);
    }
    if (n >= 100000001) {
        return fmt::format("{0:.0f}MB", d / 1e6);
    }
    if (n >= 1000001) {
        return fmt::format("{0:.1f}MB", d / 1e6);
    }
    if (n >= 100001) {
        return fmt::format("{0:.0f}kB", d / 1000);
    }
    if (n >= 1001) {
        return fmt::format("{0:.1f}kB", d / 1000);
    }
    return fmt::format("{0}B", n);
}
