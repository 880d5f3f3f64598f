/*
 * Collects the date, GPS position, image direction and picture size from a photo's encoded bytes
 * into one SharedPhotoInfo. readSharedPhotoInfo fills it step by step and returns early when
 * something needed is missing, so fields already set stand and the rest keep their defaults.
 * Angles pass through degreesOf and then throughFloat, which both answer with an empty optional
 * for an unusable value. The two handOverDate overloads share one output format, the text one
 * parsing first and then calling the other.
 */
#include "share/SharedPhoto.h"

#include <exiv2/exiv2.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/ExifCaptureTime.h"
#include "base/PhotoMetadata.h"

namespace {

/// A GPS angle as one number of degrees, read as the platform's image
/// metadata reader gives it: degrees, minutes and seconds rationals added
/// up (one or two rationals count as degrees and minutes). None when the
/// value is no rational list or a denominator is 0.
std::optional<double> degreesOf(const Exiv2::Exifdatum& datum) {
    const Exiv2::TypeId type = datum.typeId();
    if (type != Exiv2::unsignedRational && type != Exiv2::signedRational)
        return std::nullopt;
    const long count = datum.count();
    if (count < 1)
        return std::nullopt;
    double total = 0.0, unit = 1.0;
    // Each part counts a sixtieth of the one before: 46/1, 33/1 and 2880/100 give 46 + 33/60 +
    // 28.8/3600 = 46.558. Parts after the third are ignored.
    for (long i = 0; i < count && i < 3; ++i) {
        const Exiv2::Rational part = datum.toRational(i);
        if (part.second == 0)
            return std::nullopt;
        total += static_cast<double>(part.first) / part.second / unit;
        unit *= 60.0;
    }
    return std::isfinite(total) ? std::optional<double>(total) : std::nullopt;
}

/// A number of the metadata read as the link carries it: through single
/// precision, widened back.
/// Values beyond a float's range are no usable numbers.
std::optional<double> throughFloat(double value) {
    // Checked before the cast below, since converting a double outside the float's range is
    // undefined behaviour.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    // The rounding shows in the link: 46.558 comes back as 46.55799865722656.
    return static_cast<double>(static_cast<float>(value));
}

}  // namespace

std::optional<std::string> handOverDate(std::chrono::sys_seconds time) {
    // floor goes to the earlier day even before 1970, so the time of day is never negative: one
    // second before the epoch gives 1969-12-31 and 23:59:59.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    if (date.year() < std::chrono::year(1) || date.year() > std::chrono::year(9999))
        return std::nullopt;
    const std::chrono::hh_mm_ss clock{time - day};
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return std::string(out);
}

std::optional<std::string> handOverDate(const std::string& exifDateTime) {
    // The parameter hides the function of the same name, so the call needs the leading "::".
    const auto time = ::exifDateTime(exifDateTime);
    return time ? handOverDate(*time) : std::nullopt;
}

SharedPhotoInfo readSharedPhotoInfo(std::span<const std::uint8_t> bytes) {
    SharedPhotoInfo info;
    if (bytes.empty())
        return info;
    // Read as every import reads a photo, HEIF's EXIF item through libheif.
    const PhotoMetadata metadata = readPhotoMetadata(bytes);
    if (!metadata.opened)
        return info;
    const Exiv2::ExifData& exif = metadata.exif;
    info.width = metadata.width;
    info.height = metadata.height;
    // Set before the tags are looked at, so a photo without a date or position, or with damaged
    // tags, still counts as readable.
    info.readable = true;
    try {
        // The date comes before the position because the returns below leave the function, and a
        // photo without GPS data must still keep its date.
        if (const auto taken = exifCaptureTime(exif))
            info.date = handOverDate(*taken).value_or("");

        const auto latitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"));
        const auto longitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"));
        const auto latitudeRef = exifAsciiField(exif, "Exif.GPSInfo.GPSLatitudeRef");
        const auto longitudeRef = exifAsciiField(exif, "Exif.GPSInfo.GPSLongitudeRef");
        // Without its reference an angle has no known hemisphere, so one missing field drops the
        // whole position.
        if (latitude == exif.end() || longitude == exif.end() || !latitudeRef || !longitudeRef)
            return info;
        const auto degreesLat = degreesOf(*latitude);
        const auto degreesLng = degreesOf(*longitude);
        const auto lat = degreesLat ? throughFloat(*degreesLat) : std::nullopt;
        const auto lng = degreesLng ? throughFloat(*degreesLng) : std::nullopt;
        // Both or neither: a single usable coordinate would otherwise be paired with a 0 that the
        // photo never stated.
        if (!lat || !lng)
            return info;
        auto lower = [](const std::string& ref) {
            std::string out;
            for (char c : ref)
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return out;
        };
        // Only "s" here and "w" below, in either case, turn the sign; other text leaves the value
        // as it is. 33.8568 with "S" becomes about -33.8568.
        info.latitude = *lat * (lower(*latitudeRef) == "s" ? -1.0 : 1.0);
        info.longitude = *lng * (lower(*longitudeRef) == "w" ? -1.0 : 1.0);
        const auto direction = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSImgDirection"));
        // Reached only with a complete position, so a direction on its own leaves the azimuth at
        // 0.
        if (direction != exif.end()) {
            // One rational of degrees.
            if (direction->typeId() == Exiv2::unsignedRational ||
                direction->typeId() == Exiv2::signedRational) {
                const Exiv2::Rational value = direction->toRational(0);
                if (value.second != 0)
                    info.azimuth =
                        throughFloat(static_cast<double>(value.first) / value.second).value_or(0.0);
            }
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    // Also reached after a caught exception; what was assigned before the throw is returned.
    return info;
}
