#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

/// What the share hand-over reads from a photo's metadata: when it was
/// taken, and the GPS position and direction as the photo stores them, each
/// value passed through single precision as the hand-over link carries it.
struct SharedPhotoInfo {
    /// True when the bytes opened as an image with readable metadata;
    /// nothing is handed over otherwise.
    bool readable = false;
    /// "yyyy-MM-dd'T'HH:mm:ss'Z'": when the photo was taken, read as every
    /// import reads it (`exifCaptureTime`), in UTC where the photo gives its
    /// offset from UTC and with the camera's clock digits where it does not;
    /// empty without a valid date.
    std::string date;
    /// Degrees, south and west negative; all three 0 without a complete
    /// position (latitude, longitude and both references).
    double latitude = 0.0;
    double longitude = 0.0;
    /// The GPS image direction in degrees; 0 when missing.
    double azimuth = 0.0;
    /// The picture's size as its header declares it; 0 when unknown.
    int width = 0, height = 0;
};

/// Reads the photo's EXIF block from its encoded bytes (JPEG, PNG, HEIF ...)
/// through the one metadata reader of every import (`readPhotoMetadata`).
/// Never throws; damaged metadata gives `readable` false or leaves the
/// damaged values out.
SharedPhotoInfo readSharedPhotoInfo(std::span<const std::uint8_t> bytes);

/// A time as the link writes it, "yyyy-MM-ddTHH:mm:ssZ"; none outside the
/// years 1 to 9999.
std::optional<std::string> handOverDate(std::chrono::sys_seconds time);

/// An EXIF date-time "yyyy:MM:dd HH:mm:ss" as "yyyy-MM-ddTHH:mm:ssZ" with
/// the same digits; none when the text is no valid date and time.
std::optional<std::string> handOverDate(const std::string& exifDateTime);
