/*
 * Wraps file operations so that they report by return value and log instead of throwing filesystem
 * errors, and formats byte counts through one shared helper, `sized`.
 */
#include "shell/FileUtils.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/DurableFile.h"

namespace fs = std::filesystem;

bool FileUtils::deleteFile(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and is removed itself.
    if (!fs::exists(fs::symlink_status(path, error)))
        return true;
    // remove also returns false without an error when the file vanished since the check; that
    // counts as success.
    if (!fs::remove(path, error) && error) {
        spdlog::error("app: cannot delete {}: {}", path, error.message());
        return false;
    }
    return true;
}

bool FileUtils::moveFile(const std::string& source, const std::string& destination) {
    std::string reason;
    if (!moveFileDurably(source, destination, &reason)) {
        spdlog::error("app: {}", reason);
        return false;
    }
    // A reason can come with a successful move too; it is then only a warning.
    if (!reason.empty())
        spdlog::warn("app: {}", reason);
    return true;
}

bool FileUtils::createDirectory(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error))
        return true;
    fs::create_directories(path, error);
    if (error) {
        spdlog::error("app: cannot create {}: {}", path, error.message());
        return false;
    }
    spdlog::info("app: dir created {}", path);
    return true;
}

namespace {

std::string sized(long long n, bool rounded) {
    char buffer[48];
    const float value = static_cast<float>(n);
    const char* unit = nullptr;
    float scaled = 0.0f;
    // Upper limits are inclusive: 1000 gives "1000B" and 1001 gives "1.0kB". Negative counts also
    // take this branch and print as plain bytes.
    if (n <= 1000) {
        std::snprintf(buffer, sizeof buffer, "%lldB", n);
        return buffer;
    }
    if (n <= 1000000) {
        unit = "kB";
        scaled = value / 1000.0f;
    } else if (n <= 1000000000) {
        unit = "MB";
        scaled = value / 1000000.0f;
    } else {
        unit = "GB";
        scaled = value / 1000000000.0f;
    }
    // In the default rounding mode exact halves go to the even digit, so rounded 1500 and 2500
    // both give "2kB".
    std::snprintf(buffer, sizeof buffer, rounded ? "%.0f%s" : "%.1f%s", scaled, unit);
    return buffer;
}

}  // namespace

std::string Formatter::byteSize(long long bytes) { return sized(bytes, false); }
std::string Formatter::byteSizeRounded(long long bytes) { return sized(bytes, true); }
