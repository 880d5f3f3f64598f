#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ImageDecoding.h"

/// A photo's pixels as the photographer saw them: RGBA, rows top first.
struct UprightPhoto {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const noexcept { return rgba.empty(); }
};

/// Whether the EXIF orientation code turns the picture by a quarter (its
/// sides swap).
bool exifOrientationSwapsSides(int orientation) noexcept;

/// Stored RGBA pixels (rows top first) turned and mirrored upright for an EXIF
/// orientation code: 2 mirrored, 3 half a turn, 4 mirrored upside down, 5
/// transposed, 6 a quarter clockwise, 7 transversed, 8 a quarter
/// anticlockwise. Any other code leaves the pixels as stored. Empty when the
/// buffer is smaller than the size says.
UprightPhoto orientUpright(const std::uint8_t* rgba, std::size_t size, int width, int height,
                           int orientation);

/// Decodes JPEG bytes and turns them upright by the orientation given. Empty
/// for anything but a decodable JPEG (a PNG named .jpg included) and for a
/// picture of more than `maxPixels`.
UprightPhoto decodeUprightPhoto(const std::uint8_t* bytes, std::size_t size, int orientation,
                                std::int64_t maxPixels = kMaxPhotoPixels);

/// Reads a photo file, its orientation from its own EXIF block, and decodes
/// it upright; empty (logged) when it is not a readable JPEG or is larger
/// than the decoder's byte limit.
UprightPhoto loadUprightPhoto(const std::string& path, std::int64_t maxPixels = kMaxPhotoPixels);
