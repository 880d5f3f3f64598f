// A shared photo's bytes as the hand-over reads its metadata: date, GPS
// position and direction, then the link built from them.
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "share/HandOverLink.h"
#include "share/SharedPhoto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const SharedPhotoInfo info = readSharedPhotoInfo(std::span(data, size));
    (void)handOverLink(info);
    return 0;
}
