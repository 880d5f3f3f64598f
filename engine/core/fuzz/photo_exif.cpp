// A photo's EXIF date, position and camera (lens, heading, orientation),
// read from a file. A date read must be written so that it reads back (a
// sidecar keeps it on every save).
#include <cstdlib>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/PhotoExif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_photo.jpg");
    if (const auto date = readExifDateTime(file.path())) {
        const auto back = DateTime::fromIsoString(date->toIsoString());
        if (!back || !(*back == *date))
            std::abort();
    }
    (void)readExifLocation(file.path());
    (void)readExifCameraInfo(file.path());
    return 0;
}
