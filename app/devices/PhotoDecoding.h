#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/ImageDecoding.h"
#include "shell/ShellUtilities.h"

/// Reading photos for the photo browser and the import through the one
/// checked picture decoder: JPEGs (scaled down in the DCT where a small
/// picture is wanted) turned upright by their EXIF orientation, PNGs as
/// stored. Nothing here ends the program on a damaged or forged file: errors
/// come back, and files and pictures beyond the decoder's limits are refused.
namespace photos {

/// The EXIF orientation code of encoded photo bytes (1 when none or unreadable).
int exifOrientation(std::span<const std::uint8_t> bytes);

/// The pixels turned and mirrored upright for an EXIF orientation code
/// (2..8); other codes leave them as they are.
RgbaImage orientUpright(const RgbaImage& image, int orientation);

/// The image resampled to exactly `width` by `height` (averaging areas when
/// shrinking, bilinear when enlarging); empty for an empty image or size.
RgbaImage resized(const RgbaImage& image, int width, int height);

/// Decodes JPEG bytes as stored (not turned). With `atLeastWidth` and
/// `atLeastHeight` above 0 the decoder scales by the smallest factor n/8
/// (n = 1..8) that still gives at least that size, so a thumbnail of a large
/// photo decodes only a fraction of its pixels. Empty with `error` set for
/// anything but a decodable JPEG and for more pixels than the decoder takes.
RgbaImage decodeJpeg(std::span<const std::uint8_t> bytes, int atLeastWidth, int atLeastHeight,
                     std::string* error = nullptr);

/// A photo file as the photographer saw it: a JPEG decoded and turned by its
/// orientation, or a PNG as stored. Empty with `error` set when it cannot be
/// read or decoded, or is beyond the decoder's byte or pixel limits; then
/// `problem` says why for a person's text.
RgbaImage loadUpright(const std::string& path, std::string* error = nullptr,
                      ImageFileProblem* problem = nullptr);

/// The size of a photo's thumbnail: the upright size times
/// min(512 / height, 512 / width), so smaller photos are enlarged too.
struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
Size thumbnailSize(int width, int height, int side = 512);

/// Writes the thumbnail of the photo file (JPEG quality 85, upright) to
/// `thumbnailPath` through a temporary file; false with `error` set when the
/// photo cannot be read or the thumbnail not written.
bool writeThumbnail(const std::string& photoPath, const std::string& thumbnailPath,
                    std::string* error = nullptr);

/// The thumbnail's pixels alone (benchmarks and tests).
RgbaImage thumbnailOf(std::span<const std::uint8_t> photoBytes, std::string* error = nullptr);

}  // namespace photos
