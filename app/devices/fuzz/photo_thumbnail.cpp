// A photo file of the photos folder or one picked for import, as the
// browser's thumbnail maker and the import decode it (orientation included).
#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "base/ImageDecoding.h"
#include "devices/PhotoDecoding.h"

namespace {

/// The decoders' own limit lies far above the fuzzer's allocation limit:
/// larger pictures are left to the size check the decoders share.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const std::span<const std::uint8_t> bytes(data, size);
    const auto stored = readImageSize(bytes);
    if (stored && static_cast<std::int64_t>(stored->width) * stored->height > kMaxPixels)
        return 0;
    (void)photos::thumbnailOf(bytes);
    (void)photos::decodeJpeg(bytes, 64, 64);
    return 0;
}
