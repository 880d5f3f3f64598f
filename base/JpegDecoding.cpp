// JPEG through libjpeg-turbo, its errors turned into return values.
#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <new>

#include "base/ImageDecoders.h"

namespace {

/// A progressive file may hold any number of scans, each decoded over the
/// whole picture: a few kilobytes could keep the decoder busy for minutes.
constexpr int kMaxJpegScans = 500;

/// libjpeg's errors jump back to the decoding call instead of ending the
/// program. The error manager comes first: libjpeg hands it back as the
/// pointer to the whole.
struct JpegFailure {
    jpeg_error_mgr manager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    /// The data ran out: the source stands in an end marker from here on.
    bool endReached = false;
};

[[noreturn]] void failJpeg(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}

/// Warnings of damaged data the decoder gets past are ignored (many
/// cameras' files have a few stray bytes); a file that ends before its
/// picture does is refused: libjpeg would fill the rest with grey, a picture
/// the person never took. A picture in one scan is missing data when the
/// decoder runs out of it after the end of the file (a file that lacks only
/// its end marker is whole); one in several scans (progressive) is read
/// whole before its first row, and any early end cuts scans off.
void refuseIncompleteJpeg(j_common_ptr info, int level) {
    if (level != -1)
        return;
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    const int code = info->err->msg_code;
    bool incomplete = false;
    if (code == JWRN_JPEG_EOF) {
        failure->endReached = true;
        const auto decompress = reinterpret_cast<j_decompress_ptr>(info);
        incomplete = !info->is_decompressor || decompress->output_height == 0 ||
                     (jpeg_has_multiple_scans(decompress) &&
                      decompress->output_scanline < decompress->output_height);
    } else if (code == JWRN_HIT_MARKER) {
        incomplete = failure->endReached;
    }
    if (!incomplete)
        return;
    std::snprintf(failure->message, sizeof failure->message,
                  "the JPEG is incomplete: it ends early");
    std::longjmp(failure->jump, 1);
}

void limitJpegScans(j_common_ptr info) {
    if (!info->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) {
        auto* failure = reinterpret_cast<JpegFailure*>(info->err);
        std::snprintf(failure->message, sizeof failure->message, "more than %d scans",
                      kMaxJpegScans);
        std::longjmp(failure->jump, 1);
    }
}

/// The smallest scale n/8 that still gives at least the size asked (libjpeg
/// rounds a scaled side up); 8/8 when none is asked or none is enough.
unsigned scaleEighths(const jpeg_decompress_struct& info, int atLeastWidth, int atLeastHeight) {
    if (atLeastWidth <= 0 || atLeastHeight <= 0)
        return 8;
    for (unsigned n = 1; n < 8; ++n) {
        const unsigned w = (info.image_width * n + 7) / 8, h = (info.image_height * n + 7) / 8;
        if (w >= static_cast<unsigned>(atLeastWidth) && h >= static_cast<unsigned>(atLeastHeight))
            return n;
    }
    return 8;
}

/// Everything from setjmp to the last libjpeg call, with no local that has
/// a destructor: a long jump out of libjpeg must skip none. Reads the header
/// into `size`, and decodes into `image` when one is given.
bool runJpeg(jpeg_decompress_struct& info, JpegFailure& failure, std::span<const std::uint8_t> bytes,
             const ImageDecodeOptions& options, ImageSize& size, DecodedImage* image) {
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    failure.progress.progress_monitor = limitJpegScans;
    info.progress = &failure.progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    size = {static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    if (!image) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    if (static_cast<std::int64_t>(info.image_width) * info.image_height > options.maxPixels) {
        std::snprintf(failure.message, sizeof failure.message, "%ux%u is too large to decode",
                      info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    info.scale_num = scaleEighths(info, options.atLeastWidth, options.atLeastHeight);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
    try {
        image->rgba.assign(stride * info.output_height, 0);
    } catch (const std::bad_alloc&) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    image->width = static_cast<int>(info.output_width);
    image->height = static_cast<int>(info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->rgba.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool runJpegWithErrors(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options,
                       ImageSize& size, DecodedImage* image, std::string& error) {
    jpeg_decompress_struct info{};
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failJpeg;
    failure.manager.emit_message = refuseIncompleteJpeg;
    if (runJpeg(info, failure, bytes, options, size, image))
        return true;
    error = failure.message[0] ? failure.message : "the JPEG cannot be decoded";
    return false;
}

}  // namespace

std::optional<ImageSize> readJpegSize(std::span<const std::uint8_t> bytes, std::string& error) {
    ImageSize size;
    if (!runJpegWithErrors(bytes, ImageDecodeOptions{}, size, nullptr, error))
        return std::nullopt;
    return size;
}

DecodedImage decodeJpegImage(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options,
                             std::string& error) {
    DecodedImage image;
    ImageSize size;
    if (!runJpegWithErrors(bytes, options, size, &image, error))
        return {};
    return image;
}
