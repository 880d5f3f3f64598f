#pragma once

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <span>
#include <string>

/// The one reading of a photo's metadata, shared by every road a photo takes
/// into the program (the engine's photo import and index, the share
/// hand-over): a HEIF or AVIF file's EXIF item through libheif, which finds
/// it in any layout (exiv2 misses some that heif-enc writes), every other
/// file's EXIF block through exiv2. Neither logs nor throws: a damaged or
/// unknown file gives `opened` false or an empty block. Safe on any thread.
struct PhotoMetadata {
    /// True when the bytes opened as an image whose metadata could be read.
    bool opened = false;
    /// The EXIF block; empty when the photo has none or it is damaged.
    Exiv2::ExifData exif;
    /// The picture's size as its header declares it; 0 when unknown.
    int width = 0, height = 0;
};

/// The metadata of encoded photo bytes (JPEG, PNG, HEIF, AVIF ...).
PhotoMetadata readPhotoMetadata(std::span<const std::uint8_t> bytes);

/// The metadata of the photo file at `path`, read without loading it whole
/// where the libraries can.
PhotoMetadata readPhotoMetadata(const std::string& path);
