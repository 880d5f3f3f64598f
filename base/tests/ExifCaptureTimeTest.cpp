#include "base/ExifCaptureTime.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <map>
#include <string>

namespace {

using namespace std::chrono;

sys_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

TEST(ExifCaptureTime, DateTimesHaveOneShapeAndRealDaysOnly) {
    const std::pair<const char*, std::optional<sys_seconds>> cases[] = {
        {"2023:07:14 09:41:07", at(2023, 7, 14, 9, 41, 7)},
        {"2024:02:29 23:59:59", at(2024, 2, 29, 23, 59, 59)},
        {"1969:12:31 23:59:59", at(1969, 12, 31, 23, 59, 59)},
        {"0001:01:01 00:00:00", at(1, 1, 1, 0, 0, 0)},
        {"2023:02:29 12:00:00", {}},
        {"2023:13:01 12:00:00", {}},
        {"2023:07:14 24:00:00", {}},
        {"2023:07:14 09:60:00", {}},
        {"2023-07-14 09:41:07", {}},
        {"2023:07:14 09:41", {}},
        {"2023:7:14 09:41:07 ", {}},
        {"0000:00:00 00:00:00", {}},
        {"    :  :     :  :  ", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(exifDateTime(text), expected) << text;
}

TEST(ExifCaptureTime, OffsetsAreSignedHoursAndMinutes) {
    const std::pair<const char*, std::optional<minutes>> cases[] = {
        {"+02:00", minutes(120)}, {"-05:30", minutes(-330)}, {"+00:00", minutes(0)},
        {"+14:00", minutes(840)}, {"+15:00", {}},           {"02:00", {}},
        {"+2:00", {}},            {"+02:60", {}},           {"2 hours", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(exifUtcOffset(text), expected) << text;
}

// The fields in their order, each with its own offset only.
TEST(ExifCaptureTime, TakenThenDigitisedThenChangedEachByItsOffset) {
    const std::string taken = "Exif.Photo.DateTimeOriginal", takenOffset = "Exif.Photo.OffsetTimeOriginal";
    const std::string digitised = "Exif.Photo.DateTimeDigitized",
                      digitisedOffset = "Exif.Photo.OffsetTimeDigitized";
    const std::string changed = "Exif.Image.DateTime", changedOffset = "Exif.Photo.OffsetTime";
    const struct {
        std::map<std::string, std::string> fields;
        std::optional<sys_seconds> expected;
    } cases[] = {
        {{{changed, "2020:01:02 03:04:05"}, {taken, "2019:06:07 08:09:10"}}, at(2019, 6, 7, 8, 9, 10)},
        {{{taken, "2019:06:07 08:09:10"}, {takenOffset, "+02:00"}, {changedOffset, "-03:00"}},
         at(2019, 6, 7, 6, 9, 10)},
        {{{taken, "2019:06:07 08:09:10 "}, {changedOffset, "+02:00"}}, at(2019, 6, 7, 8, 9, 10)},
        {{{taken, "yesterday"}, {digitised, "2019:06:07 08:09:11"}, {digitisedOffset, "-01:00"}},
         at(2019, 6, 7, 9, 9, 11)},
        {{{taken, ""}, {changed, "2020:01:02 03:04:05"}, {changedOffset, "+01:00"}},
         at(2020, 1, 2, 2, 4, 5)},
        {{{"Exif.Image.Make", "Orvanta"}}, {}},
    };
    for (const auto& c : cases) {
        Exiv2::ExifData exif;
        std::string described;
        for (const auto& [key, value] : c.fields) {
            exif[key] = value;
            described += key + "=" + value + " ";
        }
        EXPECT_EQ(exifCaptureTime(exif), c.expected) << described;
    }
}

}  // namespace
