// Cross-check of sun and moon against python3-ephem (libastro, an independent
// implementation with the complete VSOP87 and its own lunar theory): about 200
// dates from 1800 to 2100 at five places, positions and flat-horizon rise and
// set times. Skipped when python3-ephem is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "astro/Ecliptic.h"
#include "astro/JulianDate.h"
#include "astro/MoonPosition.h"
#include "astro/SunPosition.h"
#include "base/BuildTree.h"
#include "testsupport/Skip.h"

namespace {

struct Row {
    double jd, lat, lon;
    int height;
    double sunRa, sunDec, sunAz, sunAlt, moonRa, moonDec, moonAz, moonAlt, moonDist, moonPhase;
};

struct Event {
    double jd, lat, lon;
    std::string body, kind;
    double eventJd;
};

struct Reference {
    bool available = false;
    std::vector<Row> rows;
    std::vector<Event> events;
};

const Reference& reference() {
    static const Reference ref = [] {
        Reference r;
        const std::string command = std::string("/usr/bin/python3 ") + buildtree::sourceDir() +
                                    "/engine/astro/tests/astro_reference.py";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe)
            return r;
        std::string text;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
            text.append(buffer, n);
        }
        const int status = pclose(pipe.release());
        if (status != 0)
            return r;
        std::istringstream in(text);
        std::string kind;
        while (in >> kind) {
            if (kind == "P") {
                Row row;
                in >> row.jd >> row.lat >> row.lon >> row.height >> row.sunRa >> row.sunDec >>
                    row.sunAz >> row.sunAlt >> row.moonRa >> row.moonDec >> row.moonAz >>
                    row.moonAlt >> row.moonDist >> row.moonPhase;
                r.rows.push_back(row);
            } else {
                Event e;
                int height;
                in >> e.jd >> e.lat >> e.lon >> height >> e.body >> e.kind >> e.eventJd;
                r.events.push_back(e);
            }
        }
        r.available = !r.rows.empty();
        return r;
    }();
    return ref;
}

double hoursDiffArcsec(double a, double b) {
    double d = std::fmod(a - b + 36, 24.0) - 12;
    return std::fabs(d) * 15 * 3600;
}

double degreesDiffArcsec(double a, double b) {
    double d = std::fmod(a - b + 540, 360.0) - 180;
    return std::fabs(d) * 3600;
}

// Tolerances from the accuracy of the methods:
//  - sun: the truncated VSOP87 is good to about 1" in longitude; ephem's and
//    our Delta T differ by up to tens of seconds beyond the observed range,
//    which moves the sun by well under 1". 3" for RA/Dec and az/alt.
//  - moon: the 60+60 term series of chapter 47 is good to about 10" in
//    longitude and 4" in latitude, and ephem's lunar theory is itself a
//    truncated one: 30" for RA/Dec and az/alt (the worst seen is about 17");
//    distance within 20 km (series good to ~10 km);
//  - illuminated fraction within 0.01: ours is Meeus 48.1-48.3 with fixed
//    distances, ephem derives its phase its own way (up to ~0.006 apart).
constexpr double kSunArcsec = 3;
constexpr double kMoonArcsec = 30;
constexpr double kMoonKm = 20;
constexpr double kMoonFraction = 0.01;

TEST(AstroReferenceTest, SunAndMoonAgreeWithEphem) {
    const Reference& ref = reference();
    if (!ref.available)
        ORVANTA_SKIP() << "python3-ephem not installed";
    ASSERT_EQ(ref.rows.size(), 1000u);
    double worst[7] = {};
    for (const Row& r : ref.rows) {
        SCOPED_TRACE(testing::Message() << "jd " << r.jd << " at " << r.lat << "," << r.lon);
        const AngularPosition sunEq = sunEquatorialPosition(false, r.jd);
        const AngularPosition sunHz =
            sunHorizontalPosition(r.lat, r.lon, r.height, false, false, r.jd);
        const AngularPosition moonEq = moonEquatorialPosition(r.jd);
        const AngularPosition moonHz = moonHorizontalPosition(r.lat, r.lon, r.height, false, r.jd);
        const double moonDist = moonDistance(utcToTT(r.jd));
        const MoonPhase phase = moonPhase(r.lat, r.lon, r.height, false, r.jd);

        const double sunRaDec = std::max(hoursDiffArcsec(sunEq.first, r.sunRa),
                                         degreesDiffArcsec(sunEq.second, r.sunDec));
        // Azimuth differences shrink towards the zenith by cos(altitude).
        const double sunAzAlt =
            std::max(degreesDiffArcsec(sunHz.first, r.sunAz) * std::cos(r.sunAlt * M_PI / 180),
                     degreesDiffArcsec(sunHz.second, r.sunAlt));
        const double moonRaDec =
            std::max(hoursDiffArcsec(moonEq.first, r.moonRa) * std::cos(r.moonDec * M_PI / 180),
                     degreesDiffArcsec(moonEq.second, r.moonDec));
        const double moonAzAlt =
            std::max(degreesDiffArcsec(moonHz.first, r.moonAz) * std::cos(r.moonAlt * M_PI / 180),
                     degreesDiffArcsec(moonHz.second, r.moonAlt));
        EXPECT_LT(sunRaDec, kSunArcsec);
        EXPECT_LT(sunAzAlt, kSunArcsec);
        EXPECT_LT(moonRaDec, kMoonArcsec);
        EXPECT_LT(moonAzAlt, kMoonArcsec);
        EXPECT_NEAR(moonDist, r.moonDist, kMoonKm);
        EXPECT_NEAR(phase.illuminated, r.moonPhase, kMoonFraction);
        const double values[7] = {sunRaDec,
                                  sunAzAlt,
                                  moonRaDec,
                                  moonAzAlt,
                                  std::fabs(moonDist - r.moonDist),
                                  std::fabs(phase.illuminated - r.moonPhase),
                                  0};
        for (int i = 0; i < 6; ++i)
            worst[i] = std::max(worst[i], values[i]);
    }
    std::printf(
        "worst: sun radec %.2f\" azalt %.2f\", moon radec %.2f\" azalt %.2f\", "
        "distance %.2f km, fraction %.5f\n",
        worst[0], worst[1], worst[2], worst[3], worst[4], worst[5]);
}

/// Flat horizon: hidden below the (refracted) altitude 0.
bool belowHorizon(const AziAltJd& p) {
    return p.altitude < 0;
}

/// Ephem's events of one body at one place and date, in time order: up is
/// true for a rise.
using EventList = std::vector<std::pair<double, bool>>;

/// Whether ephem has the body up at `jd`: the kind of its last event before
/// then; none when no event precedes it or one lies within the tolerance.
std::optional<bool> upAt(const EventList& events, double jd, double tolerance) {
    std::optional<bool> up;
    for (const auto& [when, rise] : events) {
        if (std::fabs(when - jd) <= tolerance)
            return std::nullopt;
        if (when < jd)
            up = rise;
    }
    return up;
}

// Both ways: every rise and set we find lies within 2 minutes of ephem's
// first rise (last set) in the path's window, and where we find none, ephem
// has none either (polar day and night included: there ephem reports the
// body always up or never up, and we report the rise and set invalid).
TEST(AstroReferenceTest, FlatHorizonRiseAndSetWithinTwoMinutesOfEphem) {
    const Reference& ref = reference();
    if (!ref.available)
        ORVANTA_SKIP() << "python3-ephem not installed";
    std::map<std::tuple<double, double, double, std::string>, EventList> events;
    for (const Event& e : ref.events)
        events[{e.jd, e.lat, e.lon, e.body}].push_back({e.eventJd, e.kind == "rise"});
    for (auto& [key, list] : events)
        std::sort(list.begin(), list.end());
    constexpr double kTolerance = 2.0 / 1440;
    std::atomic<bool> abandon{false};
    int compared = 0, absent = 0, polar = 0;
    double worstMinutes = 0;
    for (std::size_t i = 0; i < ref.rows.size(); i += 20) {
        for (int b = 0; b < 5; ++b) {
            const Row& row = ref.rows[i + b];
            SunEcliptic sun;
            MoonEcliptic moon;
            for (Ecliptic* path : {static_cast<Ecliptic*>(&sun), static_cast<Ecliptic*>(&moon)}) {
                const LatLng observer(row.lat, row.lon);
                ASSERT_TRUE(
                    path->update(observer, row.height, JulianDate::fromJulianDay(row.jd, true)));
                ASSERT_TRUE(path->findRise(belowHorizon, abandon, row.jd));
                ASSERT_TRUE(path->findSet(belowHorizon, abandon, row.jd));
                const std::vector<AziAltJd> points = path->points();
                const EventList& list = events[{row.jd, row.lat, row.lon, path->name()}];
                const double start = points.front().julianDay;
                const double end = points.back().julianDay;
                if (list.empty())
                    ++polar;
                for (const bool rising : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << path->name() << (rising ? " rise" : " set") << " jd " << row.jd
                                 << " at " << row.lat << "," << row.lon);
                    const Ecliptic::Event event = rising ? path->rise() : path->set();
                    // Ours: is the body up at the end the search starts from?
                    const AziAltJd& edge = rising ? points.front() : points.back();
                    const std::optional<bool> ephemUp = upAt(list, edge.julianDay, kTolerance);
                    if (ephemUp) {
                        EXPECT_EQ(!belowHorizon(edge), *ephemUp);
                    }
                    // Ephem's first rise (last set) inside the window.
                    std::optional<double> expected;
                    for (const auto& [when, rise] : list) {
                        if (rise != rising || when < start || when > end)
                            continue;
                        if (!expected || (rising ? when < *expected : when > *expected))
                            expected = when;
                    }
                    if (!belowHorizon(edge)) {
                        EXPECT_FALSE(event.valid);  // "in the air"
                        continue;
                    }
                    if (event.valid) {
                        ASSERT_TRUE(expected) << "ephem has no event in the window";
                        const double minutes = std::fabs(*expected - event.point.julianDay) * 1440;
                        EXPECT_LE(minutes, 2.0);
                        worstMinutes = std::max(worstMinutes, minutes);
                        ++compared;
                    } else {
                        // None found: ephem may have one only at the window's edges.
                        if (expected) {
                            EXPECT_TRUE(*expected - start < kTolerance ||
                                        end - *expected < kTolerance)
                                << "missed ephem's event at " << *expected;
                        }
                        ++absent;
                    }
                }
            }
        }
    }
    std::printf("rise/set compared: %d, worst %.2f min; none in the window: %d; polar: %d\n",
                compared, worstMinutes, absent, polar);
    EXPECT_GT(compared, 150);
    EXPECT_GT(polar, 0);
}

}  // namespace
