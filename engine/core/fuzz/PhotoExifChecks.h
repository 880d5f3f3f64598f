#pragma once

// What every photo's EXIF reading must hold, whatever the container (JPEG,
// HEIF): a date read is written so that it reads back (a sidecar keeps it on
// every save), and the camera's fields are in their ranges.

#include <cstdlib>
#include <string>

#include "core/PhotoExif.h"

namespace fuzz {

inline void checkPhotoExif(const std::string& path) {
    if (const auto date = readExifDateTime(path)) {
        const auto back = DateTime::fromIsoString(date->toIsoString());
        if (!back || !(*back == *date))
            std::abort();
    }
    (void)readExifLocation(path);
    const ExifCameraInfo camera = readExifCameraInfo(path);
    if (camera.orientation < 1 || camera.orientation > 8 ||
        (camera.heading && !(*camera.heading >= 0.0 && *camera.heading <= 360.0)) ||
        (camera.focalLength35mm && !(*camera.focalLength35mm > 0.0)))
        std::abort();
}

}  // namespace fuzz
