/*
 * Encodes pixels as PNG or JPEG in memory through stb_image_write. The writer hands its output to
 * append, which collects it in the string the encoder returns, and PNG data is compressed by
 * zlibDeflate on the way.
 */
#include "base/ImageEncoding.h"

#include <zlib.h>

#include <cstdlib>

namespace {

/// The PNG's deflate stream from zlib: faster than the writer's own and a
/// smaller file for the same pixels.
unsigned char* zlibDeflate(unsigned char* data, int length, int* outLength, int /*quality*/) {
    // The worst-case size, so compress2 has room for any input; it then overwrites `size` with the
    // length really used.
    uLongf size = compressBound(static_cast<uLong>(length));
    // Must come from malloc, because the writer releases the buffer with free.
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out && compress2(out, &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK) {
        std::free(out);
        out = nullptr;
    }
    *outLength = out ? static_cast<int>(size) : 0;
    return out;
}

}  // namespace

// The writer compiled here, for this file alone, with zlib's deflate.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
// Has to be defined before the include below, which compiles the writer with it.
#define STBIW_ZLIB_COMPRESS zlibDeflate
#include <stb/stb_image_write.h>

namespace {

void append(void* out, void* data, int size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool encodable(const std::uint8_t* pixels, int width, int height, int channels) {
    return pixels && width > 0 && height > 0 && channels >= 1 && channels <= 4;
}

}  // namespace

std::string encodePng(const std::uint8_t* pixels, int width, int height, int channels, int rowBytes) {
    std::string png;
    // Rows may be padded but not overlap: 100 RGBA pixels need at least 400 bytes a row.
    if (!encodable(pixels, width, height, channels) || rowBytes < width * channels ||
        stbi_write_png_to_func(append, &png, width, height, channels, pixels, rowBytes) == 0)
        png.clear();
    return png;
}

std::string encodeJpeg(const std::uint8_t* pixels, int width, int height, int channels, int quality) {
    std::string jpeg;
    if (!encodable(pixels, width, height, channels) ||
        stbi_write_jpg_to_func(append, &jpeg, width, height, channels, pixels, quality) == 0)
        jpeg.clear();
    return jpeg;
}
