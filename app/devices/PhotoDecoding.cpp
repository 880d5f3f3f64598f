/*
 * Turns encoded photo bytes into upright RGBA pixels and into thumbnails small enough to list. A
 * full photo goes through loadUpright: read, decode, then turn by the EXIF code. A thumbnail goes
 * through thumbnailOf, which works out the wanted size before decoding, keeps to the stored axes
 * while it decodes and resamples, and turns the pixels last. No state is kept between calls.
 * Failure travels as an empty image, so each step tests for one before going on.
 */
#include "devices/PhotoDecoding.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/DurableFile.h"
#include "base/ImageDecoding.h"
#include "devices/SnapshotFiles.h"

namespace photos {
namespace {

RgbaImage rgbaImageOf(DecodedImage&& decoded) {
    RgbaImage image;
    image.width = decoded.width;
    image.height = decoded.height;
    image.pixels = std::move(decoded.rgba);
    return image;
}

}  // namespace

// Falls back to 1, "already upright", whenever the code cannot be had, so callers can pass the
// result straight to orientUpright without a check of their own.
int exifOrientation(std::span<const std::uint8_t> bytes) {
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (!image.get())
            return 1;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        // findKey only looks the tag up; indexing the data with the key would add an entry when
        // the tag is absent.
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found == exif.end() || found->count() < 1)
            return 1;
        const long value = found->toLong(0);
        // EXIF defines the codes 1 to 8. A 0 or a 9 in the file counts as no orientation.
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    } catch (const std::exception&) {
        // Exiv2 reports unreadable metadata by throwing. The pixels may still decode, so the photo
        // is shown as stored instead of being refused.
        return 1;
    }
}

// Walks the output pixels and fetches for each the source pixel that belongs there, so the output
// has no gaps. Example: a 4 x 3 image with code 6 becomes 3 x 4, and output (0, 0) takes source
// (0, 2): the bottom left corner moves to the top left, a quarter turn clockwise.
RgbaImage orientUpright(const RgbaImage& image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.empty())
        return image;
    const int w = image.width, h = image.height;
    // Codes 5 to 8 exchange rows and columns, so width and height change places; the number of
    // pixels stays the same.
    const bool swap = orientation >= 5;
    RgbaImage out;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    out.pixels.resize(image.pixels.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // (sx, sy) is the source position for output (x, y). In the swapped cases x runs over
            // the source height and y over its width, which keeps both inside the source.
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            default: break;
            }
            // The source row is w pixels long and the output row out.width; the two differ when
            // the axes are swapped.
            const auto* from = &image.pixels[(static_cast<std::size_t>(sy) * w + sx) * 4];
            std::copy(from, from + 4, &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4]);
        }
    }
    return out;
}

// Chooses one of two filters for the whole image by the scale: averaging when either axis shrinks,
// bilinear otherwise. The proportions are the caller's business, as each axis is scaled on its
// own.
RgbaImage resized(const RgbaImage& image, int width, int height) {
    RgbaImage out;
    if (image.empty() || width <= 0 || height <= 0)
        return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    // Source pixels per output pixel: above 1 the axis shrinks, below 1 it grows.
    const double sx = static_cast<double>(image.width) / width;
    const double sy = static_cast<double>(image.height) / height;
    auto at = [&](int x, int y, int c) {
        return image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + c];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* dst = &out.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            if (sx > 1.0 || sy > 1.0) {
                // The source area the pixel covers, averaged.
                const int x0 = static_cast<int>(x * sx), y0 = static_cast<int>(y * sy);
                // The range is rounded outwards and holds at least one pixel, so the count below
                // is never 0. Example: 5 columns to 2 gives sx = 2.5; output 0 averages columns 0
                // to 2 and output 1 columns 2 to 4, so the shared column 2 counts fully in both.
                const int x1 = std::max(x0 + 1, std::min(image.width, static_cast<int>(std::ceil((x + 1) * sx))));
                const int y1 = std::max(y0 + 1, std::min(image.height, static_cast<int>(std::ceil((y + 1) * sy))));
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (int yy = y0; yy < y1; ++yy)
                        for (int xx = x0; xx < x1; ++xx)
                            sum += at(xx, yy, c);
                    const unsigned count = static_cast<unsigned>((x1 - x0) * (y1 - y0));
                    // Adding half the count rounds to nearest in integer arithmetic: a sum of 7
                    // over 4 pixels gives (7 + 2) / 4 = 2, where plain division would give 1.
                    dst[c] = static_cast<std::uint8_t>((sum + count / 2) / count);
                }
            } else {
                // Maps pixel centres, not corners, so the picture does not shift. Example: 2
                // columns to 4 gives sx = 0.5, and outputs 0 to 3 fall at -0.25, 0.25, 0.75 and
                // 1.25; the clamp brings the outer two to 0 and 1.
                const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, image.width - 1.0);
                const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, image.height - 1.0);
                const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                // At the last column or row the neighbour is the pixel itself, which keeps the
                // read inside the image.
                const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
                const double ax = fx - x0, ay = fy - y0;
                for (int c = 0; c < 4; ++c) {
                    const double top = at(x0, y0, c) * (1 - ax) + at(x1, y0, c) * ax;
                    const double bottom = at(x0, y1, c) * (1 - ax) + at(x1, y1, c) * ax;
                    dst[c] = static_cast<std::uint8_t>(std::lround(top * (1 - ay) + bottom * ay));
                }
            }
        }
    }
    return out;
}

// Goes by the format found in the bytes, not by a file name, and refuses other formats even where
// the decoder could read them.
RgbaImage decodeJpeg(std::span<const std::uint8_t> bytes, int atLeastWidth, int atLeastHeight,
                     std::string* error) {
    if (imageFormatOf(bytes) != ImageFormat::Jpeg) {
        if (error)
            *error = "not a JPEG";
        return {};
    }
    ImageDecodeOptions options;
    options.atLeastWidth = atLeastWidth;
    options.atLeastHeight = atLeastHeight;
    return rgbaImageOf(decodeImage(bytes, options, error));
}

// A read failure is reported by readImageFile through the same error and problem pointers; only a
// decoding failure is classified here.
RgbaImage loadUpright(const std::string& path, std::string* error, ImageFileProblem* problem) {
    const std::vector<std::uint8_t> bytes = readImageFile(path, error, kMaxPhotoBytes, problem);
    if (bytes.empty())
        return {};
    // Collected apart from `error` so that the message can begin with the path.
    std::string reason;
    RgbaImage image = rgbaImageOf(decodeImage(bytes, {}, &reason));
    if (image.empty()) {
        if (error)
            *error = path + " cannot be decoded: " + reason;
        if (problem) {
            // A JPEG or PNG whose header reads within the limits but whose
            // picture does not decode is damaged (cut short, corrupt).
            const auto size = readImageSize(bytes);
            // Widened to 64 bits before multiplying, because the product of two int sizes from a
            // header can exceed an int.
            const bool damaged =
                size && static_cast<std::int64_t>(size->width) * size->height <= kMaxPhotoPixels;
            *problem = {damaged ? ImageFileProblem::Kind::Damaged
                                : ImageFileProblem::Kind::NotAPicture};
        }
        return {};
    }
    // Only JPEG photos carry the orientation the camera wrote.
    if (imageFormatOf(bytes) == ImageFormat::Jpeg)
        image = orientUpright(image, exifOrientation(bytes));
    return image;
}

// The smaller of the two ratios fits the picture inside the square. Example: 4000 x 3000 with side
// 512 has the ratios 0.128 and about 0.171; 0.128 gives 512 x 384.
Size thumbnailSize(int width, int height, int side) {
    if (width <= 0 || height <= 0)
        return {};
    const double scale = std::min(static_cast<double>(side) / height, static_cast<double>(side) / width);
    // A very long picture could round to 0 on its short side: 10000 x 5 scales to 512 x 0.256,
    // which becomes 512 x 1.
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

RgbaImage thumbnailOf(std::span<const std::uint8_t> bytes, std::string* error) {
    if (imageFormatOf(bytes) != ImageFormat::Jpeg) {
        if (error)
            *error = "not a JPEG";
        return {};
    }
    // The stored size first, to ask the decoder for no more than needed.
    const std::optional<ImageSize> stored = readImageSize(bytes, error);
    if (!stored)
        return {};
    const int storedWidth = stored->width, storedHeight = stored->height;

    const int orientation = exifOrientation(bytes);
    const bool swap = orientation >= 5 && orientation <= 8;
    const Size upright = thumbnailSize(swap ? storedHeight : storedWidth,
                                       swap ? storedWidth : storedHeight);
    // The upright size put back on the stored axes, since decoding and resampling happen before
    // the turn. Example: 4000 x 3000 stored with code 6 is 3000 x 4000 upright, so the thumbnail
    // is 384 x 512 and the decoder is asked for 512 x 384.
    const int needWidth = swap ? upright.height : upright.width;
    const int needHeight = swap ? upright.width : upright.height;
    const RgbaImage decoded = decodeJpeg(bytes, needWidth, needHeight, error);
    if (decoded.empty())
        return {};
    // Resampling comes first so that the turn moves only the thumbnail's pixels. Reversing the two
    // would need the upright size here.
    return orientUpright(resized(decoded, needWidth, needHeight), orientation);
}

// The target path is not touched until the photo has been read, decoded and encoded again, so an
// earlier failure leaves an existing thumbnail in place.
bool writeThumbnail(const std::string& photoPath, const std::string& thumbnailPath, std::string* error) {
    const std::vector<std::uint8_t> bytes = readImageFile(photoPath, error);
    if (bytes.empty())
        return false;
    const RgbaImage thumbnail = thumbnailOf(bytes, error);
    if (thumbnail.empty())
        return false;
    const std::vector<std::uint8_t> jpeg = ImageUtils::encodeJpeg(thumbnail, 85);
    if (jpeg.empty()) {
        if (error)
            *error = "the thumbnail could not be encoded";
        return false;
    }
    return writeFileDurably(thumbnailPath, {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()}, error);
}

}  // namespace photos
