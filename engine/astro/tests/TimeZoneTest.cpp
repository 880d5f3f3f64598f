/*
 * Checks UTC offsets looked up by zone name, and a provider that turns a position into a zone name
 * and then into offsets. Expected values come from Python's zoneinfo, from offsets written into
 * the tests, and from a small zone database that a helper writes to the temporary folder. Warnings
 * and lookups are checked through captured log lines. Tests that need Python or the built database
 * skip themselves when it is absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "TimeZoneDbWriter.h"
#include "astro/TimeZone.h"
#include "astro/TimeZoneProviderApp.h"
#include "base/BuildTree.h"
#include "core/Exceptions.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

namespace {

namespace fs = std::filesystem;

// Seconds are fixed at 0, so a test about a change inside a minute has to set the date itself.
JulianDate utc(int y, int mo, int d, int h, int mi) {
    JulianDate date;
    date.set(y, mo, d, h, mi, 0, true);
    return date;
}

// Returns what the script printed to standard output. The status is the one pclose reports: 0 only
// when the command ended with exit code 0.
std::string runScript(const std::string& script, int& status) {
    const std::string command =
        "/usr/bin/python3 " + buildtree::sourceDir() + "/engine/astro/tests/" + script;
    // The deleter closes the pipe if appending the text throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    // fread adds no terminating zero, so the count goes along to append. A count of 0, at the end
    // or on an error, ends the loop.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        text.append(buffer, n);
    // release() gives up ownership first; otherwise the deleter would close the same pipe a second
    // time. pclose also waits for the script to end.
    status = pclose(pipe.release());
    return text;
}

TEST(TimeZoneTest, OffsetsAgreeWithPythonZoneinfo) {
    int status = 0;
    const std::string text = runScript("zone_offsets_reference.py", status);
    if (status != 0 || text.empty())
        ORVANTA_SKIP() << "python3 zoneinfo not available";
    std::istringstream in(text);
    std::string zone;
    int y, mo, d, h, mi;
    double expected;
    int rows = 0;
    // A row is a zone, five integers and the expected hours, separated by blanks. The loop ends at
    // the first row that does not parse, so a malformed row cuts the comparison short without
    // failing here.
    while (in >> zone >> y >> mo >> d >> h >> mi >> expected) {
        // The tolerance of 1e-6 hours is 0.0036 s, so an offset wrong by a single second (about
        // 0.00028 h) fails.
        EXPECT_NEAR(TimeZone::utcOffset(utc(y, mo, d, h, mi), zone), expected, 1e-6)
            << zone << " " << y << "-" << mo << "-" << d << " " << h << ":" << mi;
        ++rows;
    }
    // Keeps the test from passing on a handful of rows, for instance when parsing stopped early.
    EXPECT_GT(rows, 1500);
}

TEST(TimeZoneTest, DatesBefore1900UseTheSameDayOf1900) {
    // Month, day and time stay equal and only the year differs. The fixed value after the loop
    // rules out that both sides are wrong in the same way.
    for (const char* zone : {"Europe/Zurich", "America/New_York", "Asia/Kolkata"}) {
        EXPECT_EQ(TimeZone::utcOffset(utc(1850, 7, 1, 12, 0), zone),
                  TimeZone::utcOffset(utc(1900, 7, 1, 12, 0), zone));
    }
    // Zurich kept Bern mean time (+0:29:46) until 1894; 1900 is CET.
    EXPECT_EQ(TimeZone::utcOffset(utc(1850, 7, 1, 12, 0), "Europe/Zurich"), 1.0);
}

TEST(TimeZoneTest, OffsetChangesInsideAMinuteKeepTheSeconds) {
    // Colombo left local mean time (+5:19:32) for +5:30 at 18:40:28 UTC; the
    // seconds were once dropped, giving the old offset for the rest of the minute.
    const auto at = [](int second) {
        JulianDate date;
        date.set(1905, 12, 31, 18, 40, second, true);
        return TimeZone::utcOffset(date, "Asia/Colombo");
    };
    // 5 + 0.316667 + 0.008889 gives about 5.325556 hours. The fractions are not exact in binary,
    // hence the tolerance, while 5.5 is exact and can be compared directly.
    EXPECT_NEAR(at(27), 5 + 19 / 60.0 + 32 / 3600.0, 1e-9);
    EXPECT_EQ(at(28), 5.5);
    EXPECT_EQ(at(29), 5.5);
    EXPECT_EQ(at(59), 5.5);
}

// An unknown name is no exception: the caller gets 0 and the log quotes the name. A missing
// database file, in the next test, does throw.
TEST(TimeZoneTest, UnknownZoneGivesZeroWithAWarning) {
    LogCapture log;
    EXPECT_EQ(TimeZone::utcOffset(utc(2024, 7, 1, 12, 0), "Nowhere/Land"), 0);
    EXPECT_EQ(TimeZone::utcOffset(utc(2024, 7, 1, 12, 0), ""), 0);
    EXPECT_TRUE(log.contains("[W] Timezone error: Cannot find 'Nowhere/Land'"));
    EXPECT_TRUE(log.contains("[W] Timezone error: Cannot find ''"));
}

TEST(TimeZoneTest, MissingDatabaseThrowsAfterLoggingTheCause) {
    LogCapture log;
    try {
        TimeZone zone("/nonexistent/timezone16.bin");
        // FAIL leaves the test at once, so the log is not checked when nothing was thrown.
        FAIL() << "no exception";
    } catch (const LibraryException& e) {
        EXPECT_STREQ(e.what(), "timezone cannot be found: /nonexistent/timezone16.bin");
    }
    EXPECT_TRUE(log.contains("[D] Timezone init: '/nonexistent/timezone16.bin'"));
    EXPECT_TRUE(log.contains("[E] Timezone error: could not open database file 0x2"));
}

/// A small database: Zurich's zone over the Alps, Nuuk's over Greenland.
std::string fixtureDatabase() {
    TimeZoneDbWriter::Options options;
    // The corners below are scaled to match: 1 << 23 stands for 90° of latitude or 180° of
    // longitude, the range of a signed 24-bit number.
    options.precision = 24;
    // Each zone gives its two values in this order, and the provider's name is the two joined:
    // "Europe/" and "Zurich" read back as "Europe/Zurich".
    options.fieldNames = {"TimezoneIdPrefix", "TimezoneId"};
    TimeZoneDbWriter writer(options);
    auto box = [](double south, double west, double north, double east) {
        // Latitude 45.5 becomes 45.5 / 90 · 8388608 = 4240907.4, cut to 4240907.
        auto la = [](double v) { return static_cast<std::int32_t>(v / 90 * (1 << 23)); };
        auto lo = [](double v) { return static_cast<std::int32_t>(v / 180 * (1 << 23)); };
        // The corners run south-west, south-east, north-east, north-west, and the first is not
        // repeated at the end.
        return std::vector<TimeZoneDbWriter::Vertex>{{la(south), lo(west)},
                                                     {la(south), lo(east)},
                                                     {la(north), lo(east)},
                                                     {la(north), lo(west)}};
    };
    writer.addRing({writer.addZone({"Europe/", "Zurich"}), false, box(45.5, 5.5, 48, 10.5)});
    writer.addRing({writer.addZone({"America/", "Nuuk"}), false, box(60, -55, 70, -45)});
    // The third name only starts like a real zone; it tests that names are matched as a whole.
    writer.addRing({writer.addZone({"America/", "NuukX"}), false, box(10, 100, 20, 110)});
    // The process id keeps test programs running at the same time from writing the same file. The
    // caller removes it.
    const fs::path path = fs::temp_directory_path() / ("orvanta_tzp_" + std::to_string(getpid()));
    const std::string bytes = writer.write();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Collects the answers in order of arrival. The tests read them right after the request, so they
// pass only if the callback runs within it.
struct Answer : TimeZoneProvider::Callback {
    std::vector<double> offsets;
    void onUtcOffset(double hours) override { offsets.push_back(hours); }
};

TEST(TimeZoneProviderTest, AnswersZeroAndIgnoresPositionsUntilLoaded) {
    TimeZoneProviderApp provider;
    Answer answer;
    provider.setPosition(LatLng(46.02, 7.75));
    provider.requestUtcOffset(utc(2024, 7, 1, 12, 0), answer);
    // One element of value 0, not an empty list: the callback must have come exactly once.
    EXPECT_EQ(answer.offsets, std::vector<double>{0});
    EXPECT_EQ(provider.zoneName(), "");
}

TEST(TimeZoneProviderTest, LooksUpOncePerPositionAndAnswersSynchronously) {
    const std::string path = fixtureDatabase();
    LogCapture log;
    TimeZoneProviderApp provider;
    provider.load(path);
    Answer answer;
    provider.setPosition(LatLng(46.02, 7.75));
    // The same position again must not cause a second lookup, which the count of log lines shows.
    provider.setPosition(LatLng(46.02, 7.75));
    EXPECT_EQ(log.count("timezone of "), 1);
    EXPECT_EQ(provider.zoneName(), "Europe/Zurich");
    provider.requestUtcOffset(utc(2024, 7, 1, 12, 0), answer);
    provider.requestUtcOffset(utc(2024, 1, 1, 12, 0), answer);
    EXPECT_EQ(answer.offsets, (std::vector<double>{2, 1}));
    // The name change is logged with the first offset only.
    EXPECT_EQ(log.count("12:00:00: Europe/Zurich, 2h"), 1) << testing::PrintToString(log.lines());
    // This shorter text would also match a line for the January answer, whatever its time and
    // offset.
    EXPECT_EQ(log.count("Europe/Zurich, "), 1);

    provider.setPosition(LatLng(64.18, -51.72));
    EXPECT_EQ(provider.zoneName(), "America/Nuuk");
    provider.requestUtcOffset(utc(2024, 1, 1, 12, 0), answer);
    EXPECT_EQ(answer.offsets.back(), -2);  // since 2023: -2 all year

    // Only the exact name falls back to the former one.
    provider.setPosition(LatLng(15, 105));
    EXPECT_EQ(provider.zoneName(), "America/NuukX");
    provider.requestUtcOffset(utc(2024, 1, 1, 12, 0), answer);
    // Any other value would mean that the leading "America/Nuuk" had been enough for a match.
    EXPECT_EQ(answer.offsets.back(), 0);

    // Outside every zone: empty name, 0 with the warning.
    provider.setPosition(LatLng(0, 0));
    EXPECT_EQ(provider.zoneName(), "");
    provider.requestUtcOffset(utc(2024, 1, 1, 12, 0), answer);
    EXPECT_EQ(answer.offsets.back(), 0);
    EXPECT_TRUE(log.contains("Timezone error: Cannot find ''"));

    // A failed reload keeps the previous database.
    EXPECT_THROW(provider.load("/nonexistent/db.bin"), LibraryException);
    // A point not asked before, so the name has to come from a lookup in the kept database.
    provider.setPosition(LatLng(46.5, 8));
    EXPECT_EQ(provider.zoneName(), "Europe/Zurich");
    // Failed EXPECT checks do not end the test, so the file is removed after them too.
    fs::remove(path);
}

TEST(TimeZoneProviderTest, BuiltDatabaseGivesTheObserversZone) {
    const std::string dbPath = buildtree::binaryDir() + "/resources/timezone16/timezone16.bin";
    if (!fs::exists(dbPath))
        ORVANTA_SKIP() << "time-zone database not built";
    TimeZoneProviderApp provider;
    provider.load(dbPath);
    struct Case {
        double lat, lon;
        const char* zone;
        double january, july;
    };
    // The cases cover summer time in the north, none at all, summer time in the south (more in
    // January), a quarter-hour offset and open sea. Etc names count the other way round: GMT+10 is
    // ten hours behind UTC.
    for (const Case c : {Case{46.02, 7.75, "Europe/Zurich", 1, 2},
                         Case{-33.92, 18.42, "Africa/Johannesburg", 2, 2},
                         Case{-33.87, 151.21, "Australia/Sydney", 11, 10},
                         Case{27.7172, 85.324, "Asia/Kathmandu", 5.75, 5.75},
                         Case{40.0, -150.0, "Etc/GMT+10", -10, -10}}) {
        provider.setPosition(LatLng(c.lat, c.lon));
        EXPECT_EQ(provider.zoneName(), c.zone);
        // A new collector for each case, so the list holds just its January and July answers.
        Answer answer;
        provider.requestUtcOffset(utc(2024, 1, 15, 12, 0), answer);
        provider.requestUtcOffset(utc(2024, 7, 15, 12, 0), answer);
        EXPECT_EQ(answer.offsets, (std::vector<double>{c.january, c.july})) << c.zone;
    }
}

}  // namespace
