/*
 * Turns a stored JPEG into upright RGBA pixels. loadUprightPhoto() reads the file and its EXIF
 * orientation, decodeUprightPhoto() checks the format and decodes, and orientUpright() copies each
 * pixel to its upright place. Failure at any stage gives an empty photo rather than an exception
 * of its own; the file loader also logs it.
 */
#include "ui/texture/UprightPhoto.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

#include "core/PhotoExif.h"

bool exifOrientationSwapsSides(int orientation) noexcept {
    return orientation >= 5 && orientation <= 8;
}

UprightPhoto orientUpright(const std::uint8_t* rgba, std::size_t size, int width, int height,
                           int orientation) {
    UprightPhoto out;
    if (!rgba || width <= 0 || height <= 0)
        return out;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // The division comes first so that w * h * 4 cannot wrap round and let a short buffer pass; h
    // is above 0 here.
    if (w > std::numeric_limits<std::size_t>::max() / 4 / h || size < w * h * 4)
        return out;
    const bool swap = exifOrientationSwapsSides(orientation);
    out.width = swap ? height : width;
    out.height = swap ? width : height;
    out.rgba.resize(w * h * 4);
    // Rows of the result are as long as its own width, which is the stored height when the sides
    // swap.
    const std::size_t outWidth = static_cast<std::size_t>(out.width);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            // Where the stored pixel (x, y) shows on the upright picture.
            std::size_t tx = x, ty = y;
            switch (orientation) {
                case 2: tx = w - 1 - x; break;
                case 3: tx = w - 1 - x; ty = h - 1 - y; break;
                case 4: ty = h - 1 - y; break;
                case 5: tx = y; ty = x; break;
                // For a stored 3 x 2 picture the result is 2 x 3: pixel (0, 0) goes to (1, 0), the
                // top right, and (2, 1) goes to (0, 2), the bottom left.
                case 6: tx = h - 1 - y; ty = x; break;
                case 7: tx = h - 1 - y; ty = w - 1 - x; break;
                case 8: tx = y; ty = w - 1 - x; break;
                default: break;
            }
            std::copy_n(rgba + (y * w + x) * 4, 4, out.rgba.data() + (ty * outWidth + tx) * 4);
        }
    }
    return out;
}

UprightPhoto decodeUprightPhoto(const std::uint8_t* bytes, std::size_t size, int orientation,
                                std::int64_t maxPixels) {
    if (!bytes)
        return {};
    // JPEG only: the decoder would take a PNG as well, whatever the file is called.
    const std::span<const std::uint8_t> encoded(bytes, size);
    if (imageFormatOf(encoded) != ImageFormat::Jpeg)
        return {};
    ImageDecodeOptions options;
    options.maxPixels = maxPixels;
    const DecodedImage pixels = decodeImage(encoded, options);
    if (pixels.empty())
        return {};
    return orientUpright(pixels.rgba.data(), pixels.rgba.size(), pixels.width, pixels.height,
                         orientation);
}

UprightPhoto loadUprightPhoto(const std::string& path, std::int64_t maxPixels) {
    std::string error;
    const std::vector<std::uint8_t> bytes = readImageFile(path, &error);
    if (bytes.empty()) {
        spdlog::error("photo: {}", error);
        return {};
    }
    // The orientation is read through the path, not from the bytes already in memory.
    UprightPhoto photo = decodeUprightPhoto(bytes.data(), bytes.size(),
                                            readExifCameraInfo(path).orientation, maxPixels);
    if (photo.empty())
        spdlog::error("photo: '{}' is no JPEG photo that can be decoded", path);
    return photo;
}
