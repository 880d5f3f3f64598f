#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "core/LatLng.h"

/// The engine's only readers of a photo's EXIF block: the photo import and
/// the photo index take the capture date and position from here and fall back
/// to other sources when these return nothing. Neither logs nor throws: an
/// unreadable file, a file without EXIF, a malformed block or a date that does
/// not match "%Y:%m:%d %H:%M:%S" give the empty result. Safe on any thread.

/// When the photo was taken: "DateTimeOriginal", else "DateTimeDigitized",
/// else "DateTime" (the file's last change), each moved to UTC by its offset
/// field ("OffsetTimeOriginal", "OffsetTimeDigitized", "OffsetTime") and read
/// as UTC without one; empty when none holds a usable date.
std::shared_ptr<DateTime> readExifDateTime(const std::string& path);

/// The GPS position in degrees (south and west negative); the invalid
/// `LatLng` when the file has no complete position.
LatLng readExifLocation(const std::string& path);

/// How the camera pointed, as far as the photo says: the GPS image
/// direction (degrees from north, 0..360), the 35 mm equivalent focal length
/// and the EXIF orientation code (1 when absent).
struct ExifCameraInfo {
    std::optional<double> heading;
    std::optional<double> focalLength35mm;
    int orientation = 1;
};

ExifCameraInfo readExifCameraInfo(const std::string& path);
