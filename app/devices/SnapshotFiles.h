#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/ShellUtilities.h"

/// The metadata edits a photo file gets, as exiv2 keys ("Exif.Image.Software",
/// "Exif.GPSInfo.GPSLatitude", ...) with their values in exiv2's text form
/// (rationals as "n/d n/d n/d", a user comment with its charset header as
/// "charset=Ascii text"), and keys to remove.
struct PhotoMetadata {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> remove;
    void put(std::string key, std::string value) { set.emplace_back(std::move(key), std::move(value)); }
};

/// What a camera snapshot is labelled with: the viewpoint's position, its
/// elevation and name (absent and empty differ), and the view azimuth.
struct SnapshotLabel {
    double latitude = 0, longitude = 0;
    float elevation = 0;
    std::optional<std::string> name;
    float azimuthRadians = 0;
};

/// Writing photos, their thumbnails and labelled exports.
class ImageUtils {
public:
    static constexpr int kJpegQuality = 95;
    static constexpr int kThumbnailSize = 64;

    /// JPEG bytes of RGBA pixels; empty when the image is empty.
    static std::vector<std::uint8_t> encodeJpeg(const RgbaImage& image, int quality = kJpegQuality);
    /// Writes the image as JPEG (quality 0.95) with the metadata to `path`;
    /// then, whatever that gave, the 64 x 64 thumbnail to `thumbnailPath`
    /// when given (best effort). False when the JPEG was not written.
    static bool saveImage(const RgbaImage& image, const PhotoMetadata& metadata,
                          const std::string& path, const std::string& thumbnailPath,
                          std::string* error = nullptr);
    /// The image scaled to fill a 64 x 64 square (the larger of the two
    /// scales), centred, the overhang cut off equally on both sides.
    static RgbaImage thumbnail(const RgbaImage& image);
    static bool writePng(const RgbaImage& image, const std::string& path);
};

/// The snapshot's EXIF label and GPS block: user comment "Labeled by
/// Orvanta", software "Orvanta", the name as image description (removed when
/// absent), orientation 1, and position, altitude (whole metres, only above
/// 0), version 2.2.0.0 and the view direction in degrees in [0, 360) with
/// reference "T", all as EXIF rationals.
PhotoMetadata snapshotMetadata(const SnapshotLabel& label);
/// The GPS part alone.
void addGpsMetadata(PhotoMetadata& metadata, const SnapshotLabel& label);
/// An angle in degrees as the three EXIF rationals degrees, minutes, seconds
/// (seconds in 1/10000).
std::string exifDegrees(double degrees);

/// What the program knows of a photo beside its file (its sidecar): where,
/// when ("YYYY:MM:DD HH:MM:SS" in UTC) and, when known, in which direction
/// (degrees from north) it was taken.
struct PhotoFacts {
    double latitude = 0, longitude = 0;
    float elevation = 0;
    std::optional<std::string> takenUtc;
    std::optional<double> directionDegrees;
};

/// The labelled export: the rendered image as JPEG 0.95 carrying the source
/// photo's metadata (GPS, camera, dates ...) with orientation 1, the rendered
/// size as pixel dimensions and, when the source has an EXIF block, the user
/// comment "Labeled by Orvanta"; its stale embedded thumbnail is dropped.
/// What the source's block lacks of the photo's position (and altitude),
/// capture date and direction is taken from `known` (the photo's sidecar):
/// a photo placed on the map has no position of its own. Without a readable
/// source photo: the plain JPEG.
std::vector<std::uint8_t> labelledJpegData(const RgbaImage& image, const std::string& sourcePath,
                                           const std::optional<PhotoFacts>& known = std::nullopt);
/// An imported photo's JPEG bytes (its pixels turned upright) carrying the
/// source file's metadata (camera, dates, position ...), made true of the new
/// pixels: orientation 1, their size, no embedded thumbnail. The plain bytes
/// when the source has no readable metadata.
std::vector<std::uint8_t> importedJpegData(const std::vector<std::uint8_t>& jpeg, int width,
                                           int height, const std::string& sourcePath);
/// EXIF "YYYY:MM:DD HH:MM:SS" of UTC seconds since 1970.
std::string exifUtcText(std::int64_t seconds);
