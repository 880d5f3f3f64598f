// A photo file of the photos folder or one picked for import, as the
// browser's thumbnail maker and the import decode it (orientation included).
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "devices/PhotoDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const std::span<const std::uint8_t> bytes(data, size);
    (void)photos::thumbnailOf(bytes);
    (void)photos::decodeJpeg(bytes, 64, 64);
    return 0;
}
