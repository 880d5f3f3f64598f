#pragma once

// Fixture photo folders for the controller tests: small real JPEGs whose
// EXIF fields are written by exiftool (an outside tool), with sidecars.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "controllers/SnapshotMetadata.h"
#include "core/ViewPoint.h"

namespace fixtures {

inline bool haveExiftool() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

/// A temporary folder, removed with the object.
class PhotoFolder {
public:
    explicit PhotoFolder(const std::string& tag) {
        static int counter = 0;
        // Absolute even when TMPDIR is relative: the engine refuses base
        // folders that are not, and tests hand these folders to it as such.
        path_ = std::filesystem::absolute(std::filesystem::temp_directory_path() /
                                          ("orvanta-" + tag + "-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(counter++)));
        std::filesystem::create_directories(path_);
    }
    ~PhotoFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    PhotoFolder(const PhotoFolder&) = delete;
    PhotoFolder& operator=(const PhotoFolder&) = delete;

    std::string path() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    /// A plain grey JPEG of the size, no metadata.
    std::string jpeg(const std::string& name, int width = 16, int height = 12) const {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3), 128);
        const std::string path = file(name);
        stbi_write_jpg(path.c_str(), width, height, 3, pixels.data(), 80);
        return path;
    }

    /// Queues exiftool arguments for one file (e.g. "-EXIF:DateTimeOriginal=2023:08:02
    /// 10:00:00"); `runExiftool` writes them all in one exiftool process.
    void tag(const std::string& name, const std::vector<std::string>& arguments) {
        for (const auto& argument : arguments)
            args_ += argument + "\n";
        args_ += "-overwrite_original\n" + file(name) + "\n-execute\n";
    }

    bool runExiftool() {
        if (args_.empty())
            return true;
        const std::string argfile = file(".exiftool-args");
        std::ofstream(argfile) << args_;
        args_.clear();
        const bool ok =
            std::system(("exiftool -q -q -@ '" + argfile + "' >/dev/null 2>&1").c_str()) == 0;
        std::filesystem::remove(argfile);
        return ok;
    }

    /// Writes a sidecar beside the photo with the viewpoint and date.
    void sidecar(const std::string& imageName, std::shared_ptr<ViewPoint> viewpoint,
                 std::shared_ptr<DateTime> date = nullptr) const {
        writeSidecarFile(SnapshotMetadata(std::move(viewpoint), {}, {}, std::move(date)),
                         sidecarPathFor(file(imageName)));
    }

    void text(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
    }

private:
    std::filesystem::path path_;
    std::string args_;
};

inline std::shared_ptr<ViewPoint> named(const std::string& name, double lat = 47.1, double lng = 9.5) {
    return std::make_shared<ViewPoint>(LatLng(lat, lng), name, 1);
}

inline std::shared_ptr<ViewPoint> unnamed(double lat = 47.1, double lng = 9.5) {
    return std::make_shared<ViewPoint>("", 1, lat, lng);
}

inline std::shared_ptr<DateTime> isoDate(const std::string& text) {
    return DateTime::fromIsoString(text);
}

}  // namespace fixtures
