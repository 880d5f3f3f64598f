// A photo's EXIF date, position and camera (lens, heading, orientation),
// read from a file.
#include <cstdint>

#include "FuzzSupport.h"
#include "PhotoExifChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_photo.jpg");
    fuzz::checkPhotoExif(file.path());
    return 0;
}
