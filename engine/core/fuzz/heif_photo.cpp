// A HEIF photo: the box structure the EXIF reader walks to find the EXIF
// item, then date, position and camera as from a JPEG.
#include <cstdint>

#include "FuzzSupport.h"
#include "PhotoExifChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_photo.heic");
    fuzz::checkPhotoExif(file.path());
    return 0;
}
