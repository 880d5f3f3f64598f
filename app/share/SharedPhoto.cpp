#include "share/SharedPhoto.h"

#include <exiv2/exiv2.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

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
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<double>(static_cast<float>(value));
}

std::optional<std::string> textOf(const Exiv2::ExifData& exif, const char* key) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->typeId() != Exiv2::asciiString)
        return std::nullopt;
    std::string text = found->toString();
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

std::optional<std::string> handOverDate(const std::string& text) {
    // "yyyy:MM:dd HH:mm:ss", each field all digits.
    static const char kShape[] = "dddd:dd:dd dd:dd:dd";
    if (text.size() != sizeof kShape - 1)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i])
            return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t length) {
        return std::stoi(text.substr(at, length));
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const int days = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day > days || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute,
                  second);
    return std::string(out);
}

SharedPhotoInfo readSharedPhotoInfo(std::span<const std::uint8_t> bytes) {
    SharedPhotoInfo info;
    if (bytes.empty())
        return info;
    Exiv2::ExifData exif;
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (!image.get())
            return info;
        image->readMetadata();
        exif = image->exifData();
        info.width = image->pixelWidth();
        info.height = image->pixelHeight();
    } catch (const Exiv2::AnyError&) {
        return info;
    } catch (const std::exception&) {
        return info;
    }
    info.readable = true;
    try {
        if (const auto taken = textOf(exif, "Exif.Photo.DateTimeOriginal"))
            info.date = handOverDate(*taken).value_or("");

        const auto latitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"));
        const auto longitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"));
        const auto latitudeRef = textOf(exif, "Exif.GPSInfo.GPSLatitudeRef");
        const auto longitudeRef = textOf(exif, "Exif.GPSInfo.GPSLongitudeRef");
        if (latitude == exif.end() || longitude == exif.end() || !latitudeRef || !longitudeRef)
            return info;
        const auto degreesLat = degreesOf(*latitude);
        const auto degreesLng = degreesOf(*longitude);
        const auto lat = degreesLat ? throughFloat(*degreesLat) : std::nullopt;
        const auto lng = degreesLng ? throughFloat(*degreesLng) : std::nullopt;
        if (!lat || !lng)
            return info;
        auto lower = [](const std::string& ref) {
            std::string out;
            for (char c : ref)
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return out;
        };
        info.latitude = *lat * (lower(*latitudeRef) == "s" ? -1.0 : 1.0);
        info.longitude = *lng * (lower(*longitudeRef) == "w" ? -1.0 : 1.0);
        const auto direction = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSImgDirection"));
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
    return info;
}
