/*
 * Builds the shell's paths from the XDG base folders and reserves new photo and export files. The
 * folder getters only join names and create nothing, while the photo paths create their folder on
 * the way. The two reserving methods try one name after another with `createExclusively` and
 * return a path at which an empty file already exists, so the caller has to write over it; an
 * empty string means that nothing was reserved.
 */
#include "shell/FileNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "shell/FileUtils.h"
#include "shell/UserDefaults.h"
#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

namespace {

/// Creates the file only when nothing is at the path; true when this call
/// created it.
bool createExclusively(const std::string& path) {
    // O_EXCL makes the check and the creation one atomic step, so two processes cannot both win a
    // name. On failure errno is left as open set it, and the callers read it to tell a taken name
    // from a real error.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::mutex& photoNumberLock() {
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    static std::mutex lock;
    return lock;
}

}  // namespace

std::string FileNames::applicationSupportDirectory() {
    return (fs::path(XdgDirectories::dataHome()) / "orvanta" / "support").string();
}

std::string FileNames::documentsDirectory() {
    return (fs::path(XdgDirectories::dataHome()) / "orvanta" / "documents").string();
}

std::string FileNames::cachesDirectory() {
    return (fs::path(XdgDirectories::cacheHome()) / "orvanta").string();
}

std::string FileNames::sharedContainerDirectory() {
    return (fs::path(XdgDirectories::dataHome()) / "orvanta" / "shared").string();
}

std::string FileNames::photosDirectory() {
    return (fs::path(documentsDirectory()) / "photos").string();
}

std::string FileNames::snapshotThumbnailFile() {
    FileUtils::createDirectory(photosDirectory());
    return (fs::path(photosDirectory()) / "snapshotthumb.png").string();
}

std::string FileNames::photoFile(long long n) { return photoFile(n, photosDirectory()); }

std::string FileNames::photoFile(long long n, const std::string& folder) {
    FileUtils::createDirectory(folder);
    char name[40];
    // The width is a minimum: 7 gives OV_00007.jpg, and 123456 gives OV_123456.jpg in full.
    std::snprintf(name, sizeof name, "OV_%05lld.jpg", n);
    return (fs::path(folder) / name).string();
}

std::string FileNames::favoritesFile() {
    return (fs::path(documentsDirectory()) / "favoritesearth.plist").string();
}

std::string FileNames::nextPhotoFile(UserDefaults& defaults) {
    return nextPhotoFile(defaults, photosDirectory());
}

std::string FileNames::nextPhotoFile(UserDefaults& defaults, const std::string& folder) {
    // Held from reading the number until it is stored, so threads do not start from the same
    // value.
    std::lock_guard<std::mutex> guard(photoNumberLock());
    long long n = defaults.integer("photoid", 0, kMaxPhotoId).value_or(0);
    // Ten thousand taken names in a row means the folder is not ours to
    // write; stop rather than loop.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // Counts up and wraps from kMaxPhotoId to 1, so 0 is never used in a name. With 41 stored
        // and OV_00042.jpg already there, the second attempt takes OV_00043.jpg and stores 43.
        n = n < kMaxPhotoId ? n + 1 : 1;
        const std::string path = photoFile(n, folder);
        if (createExclusively(path)) {
            defaults.setInteger("photoid", n);
            return path;
        }
        // Only a taken name is worth another try. A missing or unwritable folder would fail for
        // every number, so the search ends and the stored number stays as it was.
        if (errno != EEXIST) {
            spdlog::error("app: cannot create the photo file {}: {}", path,
                          std::strerror(errno));
            return {};
        }
    }
    return {};
}

std::string FileNames::temporaryExportFile(const std::string& extension) {
    return temporaryExportFile(extension, std::chrono::system_clock::now(),
                               XdgDirectories::tempDir());
}

std::string FileNames::temporaryExportFile(const std::string& extension,
                                           std::chrono::system_clock::time_point now,
                                           const std::string& folder) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would share a static one between
    // threads.
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    for (int copy = 1; copy < 1000; ++copy) {
        const std::string name = std::string(stamp) +
                                 (copy == 1 ? std::string() : "-" + std::to_string(copy)) + "." +
                                 extension;
        const std::string path = (fs::path(folder) / name).string();
        // The folder is not created here, so a missing one ends in the error branch below with an
        // empty result.
        if (createExclusively(path))
            return path;
        if (errno != EEXIST) {
            spdlog::error("app: cannot create {}: {}", path, std::strerror(errno));
            return {};
        }
    }
    return {};
}
