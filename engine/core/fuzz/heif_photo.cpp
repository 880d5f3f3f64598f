// A HEIF photo (the box structure the EXIF reader walks to find the EXIF
// item): date, position and camera as from a JPEG. A date read must be
// written so that it reads back.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/PhotoExif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_photo.heic");
    if (const auto date = readExifDateTime(file.path())) {
        const auto back = DateTime::fromIsoString(date->toIsoString());
        if (!back || !(*back == *date))
            std::abort();
    }
    (void)readExifLocation(file.path());
    const ExifCameraInfo camera = readExifCameraInfo(file.path());
    if (camera.orientation < 1 || camera.orientation > 8 ||
        (camera.heading && !(*camera.heading >= 0.0 && *camera.heading <= 360.0)) ||
        (camera.focalLength35mm && !(*camera.focalLength35mm > 0.0)))
        std::abort();
    return 0;
}
