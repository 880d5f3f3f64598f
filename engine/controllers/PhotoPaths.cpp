#include "controllers/PhotoPaths.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

#include "render/panorama/SnapshotPanoramaRenderer.h"

namespace fs = std::filesystem;

namespace {

/// Absolute and resolved as far as the path exists (a file still to be
/// written resolves through its folder).
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        return std::nullopt;
    fs::path result = fs::weakly_canonical(absolute, error);
    if (error)
        return std::nullopt;
    return result;
}

}  // namespace

std::optional<std::string> confinedPhotoPath(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.empty()) {
        spdlog::warn("photopaths: refused empty path or folder");
        return std::nullopt;
    }
    const auto base = resolved(folder);
    const auto target = resolved(path);
    if (!base || !target) {
        spdlog::warn("photopaths: refused unreadable path {}", path);
        return std::nullopt;
    }
    // Inside means: the folder's components are a proper prefix of the
    // target's ("/photos-old" is not inside "/photos").
    auto b = base->begin(), t = target->begin();
    for (; b != base->end() && t != target->end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base->end())
            break;  // a trailing separator on the folder
        if (*b != *t) {
            spdlog::warn("photopaths: refused {} outside {}", path, folder);
            return std::nullopt;
        }
    }
    if (t == target->end() || (b != base->end() && !b->empty())) {
        spdlog::warn("photopaths: refused {} outside {}", path, folder);
        return std::nullopt;
    }
    return target->string();
}

std::optional<std::string> photoPathForName(const std::string& folder, std::string_view name) {
    const std::string clean = safeFileNamePart(name);
    if (clean.empty() || clean == ".") {
        spdlog::warn("photopaths: no file name left of \"{}\"", name);
        return std::nullopt;
    }
    return confinedPhotoPath(folder, folder + "/" + clean);
}
