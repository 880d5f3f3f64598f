/*
 * Reads the capture time, the place and the camera data of a photo from its EXIF block. Each
 * public function opens the file anew through readExif and shares no state with the others.
 * Missing or unusable data is reported by an empty result, not an error: a null pointer, a default
 * LatLng or unset fields.
 */
#include "core/PhotoExif.h"

#include <exiv2/exiv2.hpp>

#include <chrono>
#include <cmath>
#include <optional>

#include "base/ExifCaptureTime.h"
#include "base/PhotoMetadata.h"

namespace {

/// The EXIF block of the file, empty when it cannot be read or has none.
std::optional<Exiv2::ExifData> readExif(const std::string& path) {
    PhotoMetadata metadata = readPhotoMetadata(path);
    if (metadata.exif.empty()) {
        return std::nullopt;
    }
    // The block is moved out of the local metadata, which saves copying all its entries.
    return std::move(metadata.exif);
}

/// Degrees from the three rationals (degrees, minutes, seconds) of a GPS
/// coordinate, negated for the reference letter `negative`. Coordinates stored
/// in any other form (some writers use free text) are not read: guessing their
/// meaning could place a photo far from where it was taken.
std::optional<double> coordinate(const Exiv2::ExifData& exif, const char* valueKey,
                                 const char* refKey, char negative) {
    const auto value = exif.findKey(Exiv2::ExifKey(valueKey));
    if (value == exif.end() || value->count() < 3 ||
        (value->typeId() != Exiv2::unsignedRational && value->typeId() != Exiv2::signedRational)) {
        return std::nullopt;
    }
    double parts[3];
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = value->toRational(i);
        // A zero denominator makes the whole coordinate unusable, as the division would give no
        // finite number.
        if (r.second == 0) {
            return std::nullopt;
        }
        parts[i] = static_cast<double>(r.first) / static_cast<double>(r.second);
    }
    // For example 47 degrees, 30 minutes and 36 seconds give 47 + 0.5 + 0.01 = 47.51.
    double degrees = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (ref != exif.end()) {
        const std::string letter = ref->toString();
        // Adding 'a' - 'A' gives the lower-case letter, so 's' counts like 'S'. With a missing or
        // different letter the value keeps its sign.
        if (!letter.empty() && (letter[0] == negative || letter[0] == negative + ('a' - 'A'))) {
            degrees = -degrees;
        }
    }
    if (!std::isfinite(degrees)) {
        return std::nullopt;
    }
    return degrees;
}

}  // namespace

std::shared_ptr<DateTime> readExifDateTime(const std::string& path) {
    const auto exif = readExif(path);
    if (!exif) {
        return nullptr;
    }
    const auto taken = exifCaptureTime(*exif);
    if (!taken) {
        return nullptr;
    }
    // The capture time is cast to the clock resolution DateTime uses, since a finer one would not
    // convert implicitly.
    return std::make_shared<DateTime>(std::chrono::time_point_cast<DateTime::TimePoint::duration>(*taken));
}

LatLng readExifLocation(const std::string& path) {
    const auto exif = readExif(path);
    if (!exif) {
        return {};
    }
    // Exiv2 reports bad keys and values by exceptions; here they end in the same empty location as
    // missing data.
    try {
        const auto latitude =
            coordinate(*exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
        const auto longitude =
            coordinate(*exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
        // One coordinate alone is no place, so both must be readable.
        if (!latitude || !longitude) {
            return {};
        }
        return LatLng(*latitude, *longitude);
    } catch (...) {
        return {};
    }
}

namespace {

/// A single rational or integer field as a finite number.
std::optional<double> numberField(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 1)
        return std::nullopt;
    const Exiv2::Rational r = it->toRational(0);
    if (r.second == 0)
        return std::nullopt;
    const double value = static_cast<double>(r.first) / static_cast<double>(r.second);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

ExifCameraInfo readExifCameraInfo(const std::string& path) {
    ExifCameraInfo info;
    const auto exif = readExif(path);
    if (!exif)
        return info;
    try {
        // Both ends are accepted, so 360 is kept as it is and not turned into 0.
        if (auto heading = numberField(*exif, "Exif.GPSInfo.GPSImgDirection");
            heading && *heading >= 0.0 && *heading <= 360.0)
            info.heading = heading;
        // EXIF writes 0 for an unknown focal length, so that leaves the field unset.
        if (auto focal = numberField(*exif, "Exif.Photo.FocalLengthIn35mmFilm"); focal && *focal > 0.0)
            info.focalLength35mm = focal;
        // EXIF defines the orientations 1 to 8; other numbers are dropped.
        if (auto orientation = numberField(*exif, "Exif.Image.Orientation");
            orientation && *orientation >= 1.0 && *orientation <= 8.0)
            info.orientation = static_cast<int>(*orientation);
    } catch (...) {
        // A fresh object is returned, so fields filled before the exception are not handed out as
        // a partial result.
        return ExifCameraInfo{};
    }
    return info;
}
