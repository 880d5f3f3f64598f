// Image bytes: sprite atlases and textures through the texture decoder, and
// photos (JPEG only, turned upright by their orientation). A decoded picture
// has the size its header claims and holds all its pixels.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "base/ImageDecoding.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/UprightPhoto.h"

namespace {

/// Keeps every decode below the fuzzer's allocation limit.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    if (size < 1)
        return 0;
    // The first byte is the photo's orientation code; the rest the file.
    const int orientation = data[0] % 10;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;

    const UprightPhoto photo = decodeUprightPhoto(bytes, length, orientation, kMaxPixels);
    if (!photo.empty()) {
        if (photo.width <= 0 || photo.height <= 0 ||
            static_cast<std::int64_t>(photo.width) * photo.height > kMaxPixels ||
            photo.rgba.size() != static_cast<std::size_t>(photo.width) * photo.height * 4)
            std::abort();
    }

    const auto stored = readImageSize(std::span<const std::uint8_t>(bytes, length));
    if (!stored || static_cast<std::int64_t>(stored->width) * stored->height > kMaxPixels)
        return 0;
    for (const auto format :
         {gfx::TextureFormat::R8, gfx::TextureFormat::RGBA8, gfx::TextureFormat::BGRA8}) {
        const auto image = BgfxUtils::decodeImage(bytes, length, format);
        if (!image)
            continue;
        const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
        const std::size_t bytesPerPixel = format == gfx::TextureFormat::R8 ? 1 : 4;
        if (image->width != stored->width || image->height != stored->height ||
            image->data.size() != pixels * bytesPerPixel)
            std::abort();
    }
    return 0;
}
