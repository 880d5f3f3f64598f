// A photo's EXIF date and position, read from a file.
#include <cstdint>

#include "FuzzSupport.h"
#include "core/PhotoExif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_photo.jpg");
    if (const auto date = readExifDateTime(file.path()))
        (void)date->toIsoString();
    (void)readExifLocation(file.path());
    return 0;
}
