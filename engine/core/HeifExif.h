#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// The EXIF block (starting at its TIFF header) of a HEIF or AVIF file's
/// primary image, read through libheif, which finds the EXIF item however
/// the file lays it out (its own extents, the item data box, several
/// extents). Empty when the file is no HEIF, cannot be read or has no EXIF.
/// Neither logs nor throws; safe on any thread.
std::optional<std::vector<std::uint8_t>> readHeifExif(const std::string& path);
