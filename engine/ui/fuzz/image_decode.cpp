// Image bytes: sprite atlases and textures through the texture decoder, and
// photos (JPEG only, turned upright by their orientation). A decoded picture
// has the size it claims and holds all its pixels.
#include <cstdint>
#include <cstdlib>

#include <stb/stb_image.h>

#include "FuzzSupport.h"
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

    int w = 0, h = 0, channels = 0;
    if (length == 0 || !stbi_info_from_memory(bytes, static_cast<int>(length), &w, &h, &channels) ||
        static_cast<std::int64_t>(w) * h > kMaxPixels)
        return 0;
    for (const auto format :
         {gfx::TextureFormat::R8, gfx::TextureFormat::RGBA8, gfx::TextureFormat::BGRA8}) {
        const auto image = BgfxUtils::decodeImage(bytes, length, format);
        if (!image)
            continue;
        const std::size_t pixels = static_cast<std::size_t>(image->width) * image->height;
        const std::size_t bytesPerPixel = format == gfx::TextureFormat::R8 ? 1 : 4;
        if (image->width <= 0 || image->height <= 0 || image->data.size() != pixels * bytesPerPixel)
            std::abort();
    }
    return 0;
}
