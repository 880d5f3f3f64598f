/*
 * Turns the date and offset texts of EXIF data into one UTC time. exifCaptureTime tries one date
 * field after another through dateField, which fetches each text with exifAsciiField and hands it
 * to the two parsers. The parsers check the shape of a text before number reads its digits.
 * Failure travels as an empty optional, and no state is kept between calls.
 */
#include "base/ExifCaptureTime.h"

#include <exiv2/exiv2.hpp>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks nothing itself: the caller must have made sure that the range lies inside the text and
// holds digits only. At most four digits are asked for here, so the int cannot overflow.
int number(std::string_view text, std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

/// A date field with its offset field, as UTC.
std::optional<std::chrono::sys_seconds> dateField(const Exiv2::ExifData& exif, const char* key,
                                                  const char* offsetKey) {
    const auto text = exifAsciiField(exif, key);
    const auto date = text ? exifDateTime(*text) : std::nullopt;
    if (!date)
        return std::nullopt;
    // A missing or malformed offset does not cost the date, which is then returned as it stands.
    // The offset is subtracted because local time east of UTC runs ahead: 12:00:00 with "+02:00"
    // becomes 10:00:00.
    if (const auto offsetText = exifAsciiField(exif, offsetKey))
        if (const auto offset = exifUtcOffset(*offsetText))
            return *date - *offset;
    return date;
}

}  // namespace

std::optional<std::chrono::sys_seconds> exifDateTime(std::string_view text) {
    // A 'd' stands for any digit; every other character must match itself.
    static constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? !isDigit(text[i]) : text[i] != kShape[i])
            return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(number(text, 0, 4)),
                                          std::chrono::month(static_cast<unsigned>(number(text, 5, 2))),
                                          std::chrono::day(static_cast<unsigned>(number(text, 8, 2)))};
    const int hour = number(text, 11, 2), minute = number(text, 14, 2), second = number(text, 17, 2);
    // The calendar check refuses days such as 30 February, and a leap second written as 60 is
    // refused too.
    if (day.year() < std::chrono::year(1) || !day.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return std::chrono::sys_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

std::optional<std::chrono::minutes> exifUtcOffset(std::string_view text) {
    // The length is tested first, so the indexes after it stay inside the text.
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':' ||
        !isDigit(text[1]) || !isDigit(text[2]) || !isDigit(text[4]) || !isDigit(text[5]))
        return std::nullopt;
    const int hours = number(text, 1, 2), minutes = number(text, 4, 2);
    if (hours > 14 || minutes > 59)
        return std::nullopt;
    const std::chrono::minutes offset(hours * 60 + minutes);
    // The sign covers hours and minutes together: "-03:30" gives 3 * 60 + 30 = 210, then -210.
    return text[0] == '-' ? -offset : offset;
}

std::optional<std::string> exifAsciiField(const Exiv2::ExifData& exif, const char* key) {
    try {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end() || it->typeId() != Exiv2::asciiString)
            return std::nullopt;
        std::string text = it->toString();
        // A field of blanks alone ends as an empty text, not as none; exifDateTime then refuses it
        // by its length.
        while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
            text.pop_back();
        return text;
    } catch (...) {
        // An unknown key or a value exiv2 cannot turn into text: no field.
        return std::nullopt;
    }
}

std::optional<std::chrono::sys_seconds> exifCaptureTime(const Exiv2::ExifData& exif) {
    if (auto taken = dateField(exif, "Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal"))
        return taken;
    if (auto digitised = dateField(exif, "Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized"))
        return digitised;
    return dateField(exif, "Exif.Image.DateTime", "Exif.Photo.OffsetTime");
}
