// libs: astro
// Sun and moon positions per call, a full day path, and time-zone lookups
// over the reference points (compare with bench/bench_geo_tz.js, which times
// the npm package geo-tz on the same points).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astro/Ecliptic.h"
#include "astro/MoonPosition.h"
#include "astro/SunPosition.h"
#include "astro/TimeZoneDatabase.h"
#include "base/BuildTree.h"

namespace {

// Times sun and moon positions, the moon's phase, a day path for each body and time-zone lookups.
// The astronomical benchmarks start from this Julian day and move it on in every pass, so that no
// pass repeats the instant before it. The zone lookup cycles through points read from a CSV file
// instead, and reports an error if the points or the database are missing.
constexpr double kJulianDay = 2460482.0;  // 2024-06-21 12:00 UTC

void BM_SunPosition(benchmark::State& state) {
    double jd = kJulianDay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sunHorizontalRadians(46.02, 7.75, 1620, true, false, jd));
        // A thousandth of a day is 86.4 seconds.
        jd += 0.001;
    }
}
BENCHMARK(BM_SunPosition);

void BM_MoonPosition(benchmark::State& state) {
    double jd = kJulianDay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(moonHorizontalRadians(46.02, 7.75, 1620, true, jd));
        jd += 0.001;
    }
}
BENCHMARK(BM_MoonPosition);

void BM_MoonPhase(benchmark::State& state) {
    double jd = kJulianDay;
    for (auto _ : state) {
        benchmark::DoNotOptimize(moonPhase(46.02, 7.75, 1620, false, jd));
        jd += 0.001;
    }
}
BENCHMARK(BM_MoonPhase);

template <typename Path>
void BM_DayPath(benchmark::State& state) {
    // One object serves all passes, so a path kept from the last pass could be reused; the step of
    // 0.1 day, 2.4 hours, prevents that.
    Path path;
    double jd = kJulianDay;
    for (auto _ : state) {
        jd += 0.1;  // more than an hour: always recomputed
        benchmark::DoNotOptimize(
            path.update(LatLng(46.02, 7.75), 1620, JulianDate::fromJulianDay(jd, true)));
    }
}
BENCHMARK(BM_DayPath<SunEcliptic>)->Name("BM_DayPath/Sun");
BENCHMARK(BM_DayPath<MoonEcliptic>)->Name("BM_DayPath/Moon");

// Reads latitude and longitude from the second and third columns and skips the first line. A
// missing file gives an empty list, which the caller checks; a blank line or a field that isn't a
// number makes std::stof throw.
std::vector<std::pair<float, float>> referencePoints() {
    std::vector<std::pair<float, float>> points;
    std::ifstream in(buildtree::sharedDir() + "/data/timezones/tz_reference_points.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string label, lat, lon;
        std::getline(ss, label, ',');
        std::getline(ss, lat, ',');
        std::getline(ss, lon, ',');
        points.emplace_back(std::stof(lat), std::stof(lon));
    }
    return points;
}

void BM_TimeZoneLookup(benchmark::State& state) {
    // The database is a build product of the default build directory layout.
    const std::string path =
        buildtree::sourceDir() + "/build/" +
        (std::getenv("ORVANTA_BUILD") ? std::getenv("ORVANTA_BUILD") : "default") +
        "/resources/timezone16/timezone16.bin";
    // This variable names the database file outright and wins over the path above, where
    // ORVANTA_BUILD replaces only the build directory's name.
    const char* explicitPath = std::getenv("ORVANTA_TIMEZONE_DB");
    auto db = openTimeZoneDatabase(explicitPath ? explicitPath : path);
    const auto points = referencePoints();
    // Must come before the loop, where an empty list would mean a remainder by zero.
    if (!db || points.empty()) {
        state.SkipWithError("time-zone database or reference points missing");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ % points.size()];
        benchmark::DoNotOptimize(lookupZoneName(*db, p.first, p.second));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TimeZoneLookup);

}  // namespace
