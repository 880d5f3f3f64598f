#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Exiv2 {
class ExifData;
}

/// The one reading of when a photo was taken, shared by every import (the
/// engine's photo import and index, the share hand-over): "DateTimeOriginal",
/// else "DateTimeDigitized", else "DateTime" (the file's last change, so an
/// edit years later does not move a photo in time unless nothing else is
/// known), each moved to UTC by the offset field that belongs to it
/// ("OffsetTimeOriginal", "OffsetTimeDigitized", "OffsetTime") and read as
/// UTC without one. None when no field holds a valid date; never throws.
std::optional<std::chrono::sys_seconds> exifCaptureTime(const Exiv2::ExifData& exif);

/// An EXIF date-time "yyyy:MM:dd HH:mm:ss" (each field all digits, a real
/// calendar day, year from 1), read as UTC; none for anything else.
std::optional<std::chrono::sys_seconds> exifDateTime(std::string_view text);

/// An offset from UTC as EXIF writes it, "+HH:MM" or "-HH:MM" (at most 14
/// hours); none for anything else.
std::optional<std::chrono::minutes> exifUtcOffset(std::string_view text);

/// The ASCII field `key` (an exiv2 key such as "Exif.Photo.DateTimeOriginal")
/// without its trailing NULs and blanks; none when absent or of another type.
std::optional<std::string> exifAsciiField(const Exiv2::ExifData& exif, const char* key);
