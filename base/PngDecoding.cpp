// PNG through libpng, its errors turned into return values.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/ImageDecoders.h"

namespace {

/// Ancillary chunks (text, colour profiles) are kept no larger than this
/// once inflated, so a small compressed chunk cannot ask for gigabytes.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8u << 20;

/// The bytes libpng reads from and the message of its last error.
struct PngSource {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    char message[200] = {};
};

void readPngBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->bytes.size() - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}

[[noreturn]] void failPng(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message);
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

/// Everything from setjmp to the last libpng call, with no local that has a
/// destructor: a long jump out of libpng must skip none. Converts every
/// colour type and depth to 8-bit RGBA, Adam7 interlacing included.
bool runPng(png_structp png, png_infop info, PngSource& source, const ImageDecodeOptions& options,
            DecodedImage& image) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &source, readPngBytes);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<std::int64_t>(width) * height > options.maxPixels) {
        std::snprintf(source.message, sizeof source.message, "%ux%u is too large to decode",
                      static_cast<unsigned>(width), static_cast<unsigned>(height));
        return false;
    }
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, small greys to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (png_get_rowbytes(png, info) != stride) {
        std::snprintf(source.message, sizeof source.message, "unexpected row layout");
        return false;
    }
    try {
        image.rgba.assign(stride * height, 0);
    } catch (const std::bad_alloc&) {
        std::snprintf(source.message, sizeof source.message, "out of memory");
        return false;
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // Each pass writes its own pixels into the rows the others wrote.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, image.rgba.data() + y * stride, nullptr);
    return true;
}

}  // namespace

std::optional<ImageSize> readPngSize(std::span<const std::uint8_t> bytes, std::string& error) {
    // The signature, then the IHDR chunk: length 13, type, width, height.
    auto bigEndian = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    if (bytes.size() < 24 || bigEndian(8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        error = "the PNG has no header";
        return std::nullopt;
    }
    const std::uint32_t width = bigEndian(16), height = bigEndian(20);
    // PNG sides are 1 .. 2^31 - 1.
    if (width == 0 || height == 0 || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) {
        error = "the PNG's header declares no valid size";
        return std::nullopt;
    }
    return ImageSize{static_cast<int>(width), static_cast<int>(height)};
}

DecodedImage decodePngImage(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options,
                            std::string& error) {
    PngSource source{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, failPng, ignorePngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    DecodedImage image;
    const bool decoded = info && runPng(png, info, source, options, image);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!decoded) {
        error = source.message[0] ? source.message : "the PNG cannot be decoded";
        return {};
    }
    return image;
}
