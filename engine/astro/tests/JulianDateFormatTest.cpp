/*
 * Checks the conversion between texts and Julian days in both directions. Parsing is compared with
 * published examples, the Unix clock and a regular expression run over random texts; a text
 * without a usable date-time must give the current time, which isNow recognises. The formatting
 * tests mostly obtain their Julian day from parseJulianDate, so a parser error can show up there
 * as well. Month names come from the shared localization table, which one test fills for March
 * only.
 */
#include "astro/JulianDateFormat.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "core/DateTime.h"
#include "core/Localization.h"

namespace {

double julianDayNow() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // 2440587.5 is the Julian day of 1970-01-01 00:00 UTC; the half is there because Julian days
    // begin at noon.
    return static_cast<double>(seconds) / 86400 + 2440587.5;
}

/// True when the date is the current time (the fallback of an unparsable text).
bool isNow(const JulianDate& date) {
    // The five seconds cover the whole-second truncation in julianDayNow and the time between the
    // parse and this check.
    return date.isGregorian() && std::abs(date.julianDay() - julianDayNow()) < 5.0 / 86400;
}

}  // namespace

// Worked examples of Meeus, Astronomical Algorithms, chapter 7 (example 7.a,
// 7.b and table 7.a), Julian calendar before 1582-10-15.
TEST(JulianDateFormatTest, ParsesMeeusExamples) {
    // The first case worked out: 19:26:24 is 69984 seconds, 0.81 of a day, added to 2436115.5 for
    // midnight. The pair -123-12-31 and -122-01-01 checks that consecutive days differ by 1 across
    // a year's end, and -1000-02-29 that a negative year can be a leap year.
    struct Case {
        const char* text;
        double julianDay;
    } cases[] = {
        {"1957-10-04 19:26:24", 2436116.31},  // 1957 Oct 4.81, Sputnik 1
        {"333-01-27 12:00:00", 1842713.0},   {"2000-01-01 12:00:00", 2451545.0},
        {"1999-01-01 00:00:00", 2451179.5},  {"1987-01-27 00:00:00", 2446822.5},
        {"1987-06-19 12:00:00", 2446966.0},  {"1988-01-27 00:00:00", 2447187.5},
        {"1988-06-19 12:00:00", 2447332.0},  {"1900-01-01 00:00:00", 2415020.5},
        {"1600-01-01 00:00:00", 2305447.5},  {"1600-12-31 00:00:00", 2305812.5},
        {"837-04-10 07:12:00", 2026871.8},   {"-123-12-31 00:00:00", 1676496.5},
        {"-122-01-01 00:00:00", 1676497.5},  {"-1000-07-12 12:00:00", 1356001.0},
        {"-1000-02-29 00:00:00", 1355866.5}, {"-1001-08-17 21:36:00", 1355671.4},
        {"-4712-01-01 12:00:00", 0.0},
    };
    for (const auto& c : cases) {
        const JulianDate date = parseJulianDate(c.text);
        EXPECT_NEAR(date.julianDay(), c.julianDay, 1e-6) << c.text;
        // The calendar is not written in the text; the parser has to choose it from the date,
        // Gregorian from 1582-10-15 on.
        EXPECT_EQ(date.isGregorian(), c.julianDay >= JulianDate::kGregorianStart) << c.text;
    }
}

TEST(JulianDateFormatTest, AgreesWithTheUnixClockOnGregorianDates) {
    // JD = seconds since 1970 / 86400 + 2440587.5, with the text from the
    // date library's formatting of the same instant.
    for (std::int64_t s = -12219292800; s < 253402300799; s += 987654321) {
        // The loop runs from 1582-10-15 to the end of year 9999, so the year always has four
        // digits. The step is about 31 years and no whole number of days, which varies the time of
        // day too.
        const DateTime t{DateTime::TimePoint(std::chrono::seconds(s))};
        const std::string iso = t.toIsoString();  // 1582-10-15T00:00:00Z
        // Takes the 10 characters of the date and the 8 of the time, leaving out the T between
        // them and the final Z.
        const std::string text = iso.substr(0, 10) + " " + iso.substr(11, 8);
        EXPECT_NEAR(parseJulianDate(text).julianDay(), static_cast<double>(s) / 86400 + 2440587.5,
                    1e-6)
            << text;
    }
}

TEST(JulianDateFormatTest, CalendarSwitchAndEmbeddedText) {
    const JulianDate reform = parseJulianDate("1582-10-15 00:00:00");
    EXPECT_TRUE(reform.isGregorian());
    EXPECT_DOUBLE_EQ(reform.julianDay(), 2299160.5);
    // The day before is read in the Julian calendar (10 days later).
    const JulianDate before = parseJulianDate("1582-10-14 00:00:00");
    EXPECT_FALSE(before.isGregorian());
    EXPECT_DOUBLE_EQ(before.julianDay(), 2299169.5);
    // The last Julian date is directly followed by the first Gregorian one: 2299159.5, then
    // 2299160.5.
    EXPECT_DOUBLE_EQ(parseJulianDate("1582-10-04 00:00:00").julianDay(), 2299159.5);

    EXPECT_DOUBLE_EQ(parseJulianDate("set date 2000-01-01 12:00:00 please").julianDay(), 2451545.0);
    // The first minus cannot start a number because another minus follows; the second is the sign
    // of the year.
    EXPECT_DOUBLE_EQ(parseJulianDate("x--1000-07-12 12:00:00").julianDay(), 1356001.0);
    // The leftmost match wins, also when an earlier number almost matches.
    // "12-2000-01-01 ..." fails at 12 and at 2, then matches from the minus,
    // as the regular expression "(-?\d+)-(\d+)-..." searched anywhere would.
    EXPECT_DOUBLE_EQ(parseJulianDate("12-2000-01-01 12:00:00").julianDay(),
                     parseJulianDate("-2000-01-01 12:00:00").julianDay());
    EXPECT_DOUBLE_EQ(parseJulianDate("2000-01-01 12:00:00 1999-01-01 00:00:00").julianDay(),
                     2451545.0);
}

TEST(JulianDateFormatTest, FindsWhatTheRegularExpressionFinds) {
    // The library's ECMAScript engine is the reference on short random texts
    // (it recurses per character, which is why the search does not use it).
    const std::regex pattern("(-?\\d+)-(\\d+)-(\\d+) (\\d+):(\\d+):(\\d+)");
    // The fixed seed repeats the same random numbers on each run, so a failure can be reproduced.
    std::mt19937 random(20241214);
    // The minus is listed three times and the colon twice, so edits hit signs and separators more
    // often than a uniform choice would.
    const std::string alphabet = "0123456789--- ::x";
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        // A date-time with a few random edits and random text around it.
        auto digits = [&] { return std::to_string(random() % 3000); };
        // Fields go up to 2999, so most months, days and times are out of their calendar range.
        // The parser must accept them as the pattern does and leave the carrying over to
        // JulianDate.
        std::string text = (random() % 3 == 0 ? "-" : "") + digits() + "-" + digits() + "-" +
                           digits() + " " + digits() + ":" + digits() + ":" + digits();
        for (int edits = random() % 4; edits > 0; --edits) {
            // The position may be one past the end. Inserting there appends, but replacing or
            // erasing needs an existing character, hence the two size checks below.
            const std::size_t at = random() % (text.size() + 1);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0:
                    text.insert(at, 1, c);
                    break;
                case 1:
                    if (at < text.size()) {
                        text[at] = c;
                    }
                    break;
                default:
                    if (at < text.size()) {
                        text.erase(at, 1);
                    }
            }
        }
        for (int n = random() % 6; n > 0; --n) {
            text.insert(random() % 2 == 0 ? 0 : text.size(), 1,
                        alphabet[random() % alphabet.size()]);
        }
        // The match holds iterators into text, so text must stay unchanged until the groups have
        // been read.
        std::smatch m;
        const JulianDate parsed = parseJulianDate(text);
        if (!std::regex_search(text, m, pattern)) {
            EXPECT_TRUE(isNow(parsed)) << text;
            continue;
        }
        long long f[6];
        bool fits = true;
        for (int g = 0; g < 6; ++g) {
            // strtoll saturates on overflow instead of wrapping, so an overlong group still fails
            // the 32-bit range test. The limit of 11 characters is the length of -2147483648.
            f[g] = std::strtoll(m[g + 1].str().c_str(), nullptr, 10);
            fits = fits && m[g + 1].length() < 12 && f[g] >= INT32_MIN && f[g] <= INT32_MAX;
        }
        if (!fits) {
            EXPECT_TRUE(isNow(parsed)) << text;
            continue;
        }
        ++matched;
        // Compares the raw fields, before any carrying over, with 1582-10-15: 1582-10-14 is
        // Julian, 1582-10-15 Gregorian, and a month 13 of 1582 counts as later than October.
        const bool gregorian =
            f[0] > 1582 || (f[0] == 1582 && f[1] > 10) || (f[0] == 1582 && f[1] == 10 && f[2] > 14);
        JulianDate expected;
        expected.set(f[0], f[1], f[2], f[3], f[4], f[5], gregorian);
        // Compared exactly, without a tolerance: the parser must arrive at the same date as
        // setting the six numbers directly.
        EXPECT_EQ(parsed, expected) << text;
    }
    // Guards the test itself: if the edits spoiled nearly every text, the loop would hardly
    // compare any parsed dates.
    EXPECT_GT(matched, 5000);
}

TEST(JulianDateFormatTest, TextWithoutADateTimeGivesNow) {
    // The short texts each lack a part or use another separator. The two long ones strain the
    // search: rescanning the rest of a million digits from every start would take some 5e11 steps,
    // and recursion per character could exhaust the stack.
    const std::string texts[] = {
        "",
        "no date here",
        "2000-01-01",
        "2000-01-01 12:00",
        "2000/01/01 12:00:00",
        "2000-01-01T12:00:00",
        std::string(1000000, '7'),
        std::string(300000, '-') + "1-1-1 1:1",
    };
    for (const std::string& text : texts) {
        EXPECT_TRUE(isNow(parseJulianDate(text))) << text.substr(0, 40);
    }
}

TEST(JulianDateFormatTest, RejectsDigitGroupsTooLongFor32Bits) {
    // The two years lie just outside the 32-bit range, one at each end. In the last text the zeros
    // do not count, but the ten digits after them still exceed 2147483647.
    const char* texts[] = {
        "2147483648-01-01 00:00:00",
        "-2147483649-01-01 00:00:00",
        "2000-99999999999-01 00:00:00",
        "2000-01-01 00:00:99999999999999999999999999",
        "2000-01-01 00:00:000000000000000000000000000000000009999999999",
    };
    for (const char* text : texts) {
        EXPECT_TRUE(isNow(parseJulianDate(text))) << text;
    }
    // Leading zeros alone do not make a group too long.
    EXPECT_DOUBLE_EQ(parseJulianDate("000000000002000-01-01 12:00:00").julianDay(), 2451545.0);
    // The largest values still parse (to a far-off day) without failing.
    EXPECT_FALSE(isNow(parseJulianDate("2147483647-01-01 00:00:2147483647")));
}

TEST(JulianDateFormatTest, DateTexts) {
    const double pi = parseJulianDate("2024-03-14 09:05:07").julianDay();
    // The month in the key counts from 0, so March is 2, while the number printed when a name is
    // absent counts from 1.
    const std::string march = "month_shrt_2";
    // No entry for November (never registered, so also on repeated runs):
    // the month number.
    const double november = parseJulianDate("2024-11-14 09:05:07").julianDay();
    // The first flag adds the year, the second puts the month before the day and drops the point.
    EXPECT_EQ(formatJulianDate(true, false, november), "14. 11 2024");
    EXPECT_EQ(formatJulianDate(false, true, november), "11 14");
    // The entry stays registered after this test, which is why the fallback is checked with
    // another month.
    localizationRegister(march, "Mär");
    EXPECT_EQ(formatJulianDate(true, false, pi), "14. Mär 2024");
    EXPECT_EQ(formatJulianDate(false, false, pi), "14. Mär");
    EXPECT_EQ(formatJulianDate(true, true, pi), "Mär 14 2024");
    EXPECT_EQ(formatJulianDate(false, true, pi), "Mär 14");
    EXPECT_EQ(formatJulianDateTime(true, pi), "14. Mär 2024 09:05:07");
    EXPECT_EQ(formatJulianDateTime(false, pi), "14. Mär 2024 09:05");
    EXPECT_EQ(formatJulianYear(pi), "2024");
    EXPECT_EQ(formatJulianYear(1356001.0), "-1000");
    EXPECT_EQ(formatJulianDate(true, false, 1842713.0), "27. 1 333");  // Julian calendar
}

TEST(JulianDateFormatTest, TimeTextsTruncateTheSeconds) {
    struct Case {
        const char* text;
        const char* withSeconds;
        const char* withoutSeconds;
    } cases[] = {
        {"2024-03-14 09:05:07", "09:05:07", "09:05"},
        {"2024-03-14 00:00:00", "00:00:00", "00:00"},
        {"2024-03-14 23:59:59", "23:59:59", "23:59"},
        {"2024-03-14 12:30:45", "12:30:45", "12:30"},
    };
    for (const auto& c : cases) {
        const double jd = parseJulianDate(c.text).julianDay();
        EXPECT_EQ(formatJulianTime(true, jd), c.withSeconds) << c.text;
        EXPECT_EQ(formatJulianTime(false, jd), c.withoutSeconds) << c.text;
    }
    // 09:05:07.8 keeps 07: truncated, not rounded.
    JulianDate date;
    // This date is set directly because the text form has no fractions of a second.
    date.set(2024, 3, 14, 9, 5, 7.8, true);
    EXPECT_EQ(formatJulianTime(true, date.julianDay()), "09:05:07");

    // Every whole second of a day prints as set, although the Julian day
    // cannot hold most of them exactly.
    int wrong = 0;
    // Near this date a double steps by about 40 microseconds, so a stored second can fall slightly
    // short. Plain truncation would then turn 09:05:07 into 09:05:06.
    for (int s = 0; s < 86400; ++s) {
        JulianDate t;
        t.set(2024, 3, 14, s / 3600, s / 60 % 60, s % 60, true);
        const std::string expected =
            fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
        // The date is checked too: a midnight stored slightly short would fall on the 13th. rfind
        // from position 0 tests only the beginning of the text.
        if (formatJulianTime(true, t.julianDay()) != expected ||
            formatJulianDate(true, false, t.julianDay()).rfind("14. ", 0) != 0) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(JulianDateFormatTest, MidnightIsThePreceding0h) {
    // Civil midnight lies at .5: n + 0.7 goes back to n + 0.5, n + 0.4 to n - 0.5, and midnight
    // itself stays. The negative day needs rounding down, not towards zero: -9.3 must give -9.5,
    // not the later -8.5.
    for (const double n : {2451545.0, 0.0, -10.0, 2299160.0}) {
        EXPECT_DOUBLE_EQ(julianDayMidnight(n + 0.7), n + 0.5) << n;
        EXPECT_DOUBLE_EQ(julianDayMidnight(n + 0.4), n - 0.5) << n;
        EXPECT_DOUBLE_EQ(julianDayMidnight(n + 0.5), n + 0.5) << n;
    }
}
