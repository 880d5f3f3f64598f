#include "core/DateTime.h"
#include "testsupport/Skip.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

DateTime at(std::int64_t micros) {
    return DateTime(DateTime::TimePoint(microseconds(micros)));
}

/// Output of GNU date, the reference the formatting is checked against.
std::optional<std::string> gnuDate(std::int64_t epochSeconds, const std::string& pattern) {
    const std::string command =
        "LC_ALL=C date -u -d @" + std::to_string(epochSeconds) + " '+" + pattern + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    char line[128] = {};
    const bool ok = std::fgets(line, sizeof line, pipe) != nullptr;
    if (pclose(pipe) != 0 || !ok) {
        return std::nullopt;
    }
    std::string text(line);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

const std::int64_t kInstants[] = {
    0,          1,           -1,           86399,        86400,        -86400,
    -86401,     951782400,   1703980799,   1709251199,   2147483647,   2147483648,
    4102444800, -2208988800, -12219292800, -62135596800, 253402300799,
};

}  // namespace

TEST(DateTimeTest, FormatsLikeGnuDate) {
    if (!gnuDate(0, "%F")) {
        ORVANTA_SKIP() << "GNU date not available";
    }
    for (const std::int64_t s : kInstants) {
        const DateTime t = at(s * 1000000);
        EXPECT_EQ(t.toString(), *gnuDate(s, "%d-%m-%Y %H:%M:%S")) << s;
        EXPECT_EQ(t.toIsoString(), *gnuDate(s, "%FT%TZ")) << s;
        const auto ymd = t.yearMonthDay();
        EXPECT_EQ(fmt::format("{:04}-{:02}-{:02}", ymd.year, ymd.month, ymd.day),
                  *gnuDate(s, "%Y-%m-%d"))
            << s;
    }
}

TEST(DateTimeTest, FloorsToTheSecondAndDayAlsoBefore1970) {
    // Truncation toward zero would put these instants into 1970.
    EXPECT_EQ(at(-1).toString(), "31-12-1969 23:59:59");
    EXPECT_EQ(at(-500000).toIsoString(), "1969-12-31T23:59:59Z");
    EXPECT_EQ(at(-1).yearMonthDay(), (DateTime::YearMonthDay{1969, 12, 31}));
    EXPECT_EQ(at(1999999).toString(), "01-01-1970 00:00:01");
}

TEST(DateTimeTest, EpochDay) {
    struct Case {
        std::int64_t micros;
        bool expected;
    } cases[] = {
        {0, true},         {86400LL * 1000000 - 1, true}, {43200LL * 1000000, true},
        {-1, false},  // 1969-12-31 23:59:59.999999
        {-1000000, false}, {86400LL * 1000000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at(c.micros).isEpochDay(), c.expected) << c.micros;
    }
}

TEST(DateTimeTest, ParsesItsThreeLayouts) {
    const auto expected = at(1704067199LL * 1000000);  // 2023-12-31 23:59:59 UTC
    struct Case {
        std::shared_ptr<DateTime> (*parse)(const std::string&);
        const char* text;
    } cases[] = {
        {&DateTime::fromString, "31-12-2023 23:59:59"},
        {&DateTime::fromIsoString, "2023-12-31T23:59:59Z"},
        {&DateTime::fromExifString, "2023:12:31 23:59:59"},
    };
    for (const auto& c : cases) {
        const auto parsed = c.parse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, expected) << c.text;
    }
    EXPECT_EQ(DateTime::fromString("31-12-2023 23:59:59")->toString(), "31-12-2023 23:59:59");
    EXPECT_EQ(DateTime::fromIsoString("1969-07-20T20:17:40Z")->toIsoString(),
              "1969-07-20T20:17:40Z");
}

TEST(DateTimeTest, BadTextGivesNoDate) {
    const char* storedLayout[] = {
        "",
        "2023-12-31 23:59:59",  // another layout
        "31-02-2023 00:00:00",  // no such day
        "32-01-2023 00:00:00",
        "31-13-2023 00:00:00",
        "31-12-2023 24:00:00",
        "31-12-2023 23:60:61",
        "31-12-2023",  // cut short
        "31-12-2023 23:59",
        "aa-bb-cccc dd:ee:ff",
        "99999999999999999999-12-2023 00:00:00",
        "\xff\xfe garbage \x01",
    };
    for (const char* text : storedLayout) {
        EXPECT_FALSE(DateTime::fromString(text)) << text;
    }
    for (const char* text :
         {"", "2023-12-31 23:59:59", "2023-12-31T23:59:59", "2023-12-31T25:00:00Z", "T:Z"}) {
        EXPECT_FALSE(DateTime::fromIsoString(text)) << text;
    }
    for (const char* text : {"", "2023-12-31 23:59:59", "0000:00:00 00:00:00", "2023:12:31"}) {
        EXPECT_FALSE(DateTime::fromExifString(text)) << text;
    }
    // Empty or garbled seconds once reached a NaN-to-integer conversion in
    // the date parser (undefined behaviour).
    for (const char* text : {"2024:01:02 03:04:", "2024:01:02 03:04:.", "2024:01:02 03:04:-1",
                             "2024:01:02 03:04:e9", "    :  :     :  :  "}) {
        EXPECT_FALSE(DateTime::fromExifString(text)) << text;
    }
    EXPECT_FALSE(DateTime::fromString("02-01-2024 03:04:"));
    EXPECT_FALSE(DateTime::fromIsoString("2024-01-02T03:04:Z"));
    ASSERT_TRUE(DateTime::fromExifString("2024:01:02 03:04:05.25"));
}

TEST(DateTimeTest, NowIsCloseToTheSystemClock) {
    // Bracketed by the same precise clock (std::time reads the kernel's
    // coarse one, a tick behind near a second's boundary); the only slack is
    // the cut to whole microseconds.
    const auto before = std::chrono::floor<microseconds>(std::chrono::system_clock::now());
    const DateTime now = DateTime::now();
    const auto after = std::chrono::ceil<microseconds>(std::chrono::system_clock::now());
    EXPECT_GE(now.microseconds(), before.time_since_epoch().count());
    EXPECT_LE(now.microseconds(), after.time_since_epoch().count());
}

namespace {

/// Sets TZ for one test and restores the previous zone afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

}  // namespace

TEST(DateTimeTest, UtcOffsetTexts) {
    // Zones without daylight saving time, so the result does not depend on
    // the day the test runs. POSIX zone strings count west as positive.
    struct Case {
        const char* zone;
        const char* text;
        const char* shortText;
    } cases[] = {
        {"UTC", "UTC +0h", "+0h"},
        {"America/Bogota", "UTC -5h", "-5h"},
        {"EST5", "UTC -5h", "-5h"},
        {"Asia/Kolkata", "UTC +5h", "+5h"},  // +5:30 loses the half hour
        {"IST-5:30", "UTC +5h", "+5h"},
        {"Asia/Kathmandu", "UTC +5h", "+5h"},  // +5:45
        {"Asia/Tokyo", "UTC +9h", "+9h"},
        {"Pacific/Kiritimati", "UTC +14h", "+14h"},
        {"Pacific/Pago_Pago", "UTC -11h", "-11h"},
        {"Pacific/Marquesas", "UTC -9h", "-9h"},  // -9:30 truncates toward zero
        {"<-0030>0:30", "UTC +0h", "-0h"},        // under an hour behind UTC
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(utcOffsetText(), c.text) << c.zone;
        EXPECT_EQ(shortUtcOffsetText(), c.shortText) << c.zone;
    }
}

/// Years before 1 (an EXIF date of year -1 comes in as such) are written so
/// that the readers take them back: a sidecar keeps its date on every save.
TEST(DateTimeTest, YearsBeforeOneReadBackAsWritten) {
    const auto exif = DateTime::fromExifString("-001:01:01 00:00:00");
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->yearMonthDay(), (DateTime::YearMonthDay{-1, 1, 1}));
    for (const std::int64_t seconds : {-62198755200LL, -62167219200LL, -62230000000LL}) {
        const DateTime t = at(seconds * 1000000);
        const auto iso = DateTime::fromIsoString(t.toIsoString());
        ASSERT_TRUE(iso) << t.toIsoString();
        EXPECT_EQ(*iso, t) << t.toIsoString();
        const auto stored = DateTime::fromString(t.toString());
        ASSERT_TRUE(stored) << t.toString();
        EXPECT_EQ(*stored, t) << t.toString();
    }
    const auto again = DateTime::fromIsoString(exif->toIsoString());
    ASSERT_TRUE(again) << exif->toIsoString();
    EXPECT_EQ(*again, *exif);
}
