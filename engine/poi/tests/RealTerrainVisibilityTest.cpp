// Visibility of real peaks over real SRTM terrain, checked against a dense
// ray march written here on the same grids: its own bilinear sampler, its
// own curvature drop from the formula, a step of a few metres.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <mutex>

#include "../../render/tests/HgtHorizon.h"
#include "PoiTestSupport.h"
#include "astro/AstroManager.h"
#include "core/AppPaths.h"
#include "core/LocalPlaneTables.h"
#include "core/ViewPoint.h"
#include "data/RectDataSet.h"
#include "poi/VisibilityChecker.h"
#include "render/DemLoaderApp.h"
#include "data/ElevationSampling.h"
#include "testsupport/Skip.h"
#include "tilekit/ContentTree.h"
#include "tilekit/Hgt.h"
#include "tilekit/MercatorDem.h"

namespace {

struct Viewpoint {
    const char* name;
    LatLng position;
    const char* dem;
    const char* peaks;
    LatLngBounds box;
};

const Viewpoint kViewpoints[] = {
    {"Vaduz", LatLng(47.1410, 9.5209), "N47E009.hgt", "liechtenstein_peaks_osm_2013-08-03.csv",
     LatLngBounds(9.0, 47.0, 10.0, 48.0)},
    {"Saentis", LatLng(47.24944, 9.34333), "N47E009.hgt", "liechtenstein_peaks_osm_2013-08-03.csv",
     LatLngBounds(9.0, 47.0, 10.0, 48.0)},
    {"Gokyo Ri", LatLng(27.9617, 86.6828), "N27E086.hgt", "himalaya_peaks.csv",
     LatLngBounds(86.0, 27.0, 87.0, 28.0)},
};

/// The drop of the horizon at a distance, from its formula.
double dropAt(double s) {
    const double step = 256.0 * std::min(std::floor(s / 256.0), 1304.0);
    return std::round(step * step * 6.54443e-8);
}

/// Bilinear elevation of a grid at a local (south, east) position.
double sample(const RectDemData& grid, double south, double east) {
    const double r = south / grid.cellSize;
    const double c = east / grid.cellSize;
    const int r0 = static_cast<int>(std::floor(r));
    const int c0 = static_cast<int>(std::floor(c));
    const auto at = [&](int row, int column) {
        return static_cast<double>(
            grid.elevationAt(std::clamp(row, -1024, 1023), std::clamp(column, -1024, 1023)));
    };
    const double fr = r - r0;
    const double fc = c - c0;
    const double a = at(r0, c0) + fc * (at(r0, c0 + 1) - at(r0, c0));
    const double b = at(r0 + 1, c0) + fc * (at(r0 + 1, c0 + 1) - at(r0 + 1, c0));
    return a + fr * (b - a);
}

/// The finest grid whose reach covers the distance.
const RectDemData& gridFor(const RectDataSet& set, double s) {
    for (const auto& grid : set.dems) {
        if (s < grid->cellSize * 1022.0)
            return *grid;
    }
    return *set.dems.back();
}

struct March {
    bool visible = true;
    /// How far the worst obstacle rises above the sight line (negative: the
    /// clearance of the closest one), metres.
    double excess = -1e9;
    double excessAt = 0;
};

/// Marches from the observer (eye height absolute) to the target at its
/// elevation; samples near the summit that keep rising count as the peak.
March march(const RectDataSet& set, PointF target, double elevation, double eye) {
    const double length = std::hypot(target.first, target.second);
    const double uy = target.first / length;
    const double ux = target.second / length;
    const double slope = (elevation - dropAt(length) - eye) / length;
    March result;
    double top = -1000.0;
    for (double s = 5.0; s < length; s += s < 4000.0 ? 5.0 : 10.0) {
        const RectDemData& grid = gridFor(set, s);
        // The terrain as it is, near the observer too: a near ridge hides.
        const double z = sample(grid, uy * s, ux * s);
        const double above = z - dropAt(s) - eye - slope * s;
        bool ownFlank = false;
        if (length - s <= 1400.0) {
            top = std::max(top, z);
            ownFlank = top - z < 15.0;
        }
        if (!ownFlank && above > result.excess) {
            result.excess = above;
            result.excessAt = s;
        }
    }
    result.visible = result.excess <= 0.0;
    return result;
}

struct Required {
    double height;
    /// Where the steepest obstacle stands.
    double at;
};

/// Eye height above the ground needed to see the summit (highest grid point
/// within a cell of it), the same geometry written out: the line from the
/// summit over every sample up to 0.99 of the way, plus 2 m.
Required requiredHeight(const RectDataSet& set, PointF target, double ground) {
    const double e = std::hypot(target.first, target.second);
    const RectDemData& near = gridFor(set, e);
    double summit = -1000.0;
    for (double o = -1.5; o <= 1.5; o += 0.5) {
        const double k = 1.0 + o * near.cellSize / e;
        summit = std::max(summit, sample(near, target.first * k, target.second * k));
    }
    const double g = summit - dropAt(e);
    double steepest = -1e30;
    double at = 0.0;
    for (double s = 5.0; s <= 0.99 * e; s += s < 4000.0 ? 5.0 : 10.0) {
        const double z = sample(gridFor(set, s), target.first * s / e, target.second * s / e);
        const double back = (z - dropAt(s) - g) / (e - s);
        if (back > steepest) {
            steepest = back;
            at = s;
        }
    }
    return {std::max(0.0, e * steepest - (ground - g) + 2.0), at};
}

class RealTerrainVisibility : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared_ = poitest::sharedData();
        if (shared_.empty())
            return;
        app_ = poitest::scratch("realterrain");
        std::filesystem::create_directories(app_ + "/ovtiles");
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
        tilekit::TileBlobs tiles;
        for (const char* file : {"N47E009.hgt", "N27E086.hgt"}) {
            tilekit::DemSource source;
            source.add(shared_ + "/dem/" + file);
            const auto& hgt = source.files().front();
            const LatLngBounds box(hgt.west(), hgt.south(), hgt.west() + 1, hgt.south() + 1);
            auto some = tilekit::buildDemTiles(source, 8, 11, box, 1);
            tiles.insert(some.begin(), some.end());
        }
        tilekit::writeContainer(TileInfo::Dem, tiles, TileInfo::containerPath(TileInfo::Dem));
    }
    void SetUp() override {
        if (shared_.empty())
            ORVANTA_SKIP() << "shared data absent";
        AppPaths::set(app_, app_ + "/docs", app_ + "/cache");
    }

    std::shared_ptr<RectDataSet> load(const LatLng& viewpoint) {
        auto data = std::make_shared<RectDataSet>();
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        DemLoaderApp::Sources sources;
        sources.data = data;
        sources.dataFormat = [] { return 1; };
        DemLoaderApp loader(sources);
        loader.demChangedHandlers().add([&](int zoom) {
            if (zoom == 8) {
                std::lock_guard lock(mutex);
                done = true;
                changed.notify_all();
            }
        });
        loader.loadData(viewpoint);
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return done; }));
        return data;
    }

    /// The SRTM files of the Alps and the Khumbu, for the ray march over the posts.
    static bool addPosts(hgthorizon::HgtTerrain& posts) {
        return posts.add(shared_ + "/dem/N47E009.hgt", 47, 9) &&
               posts.add(shared_ + "/dem/N27E086.hgt", 27, 86);
    }

    static inline std::string shared_;
    static inline std::string app_;
};

struct Target {
    std::string name;
    PointF local;
    int elevation;
};

/// The listed peaks and the highest post of every 0.05 degree cell of the
/// DEM tile, as targets around the viewpoint.
std::vector<Target> targets(const RectDataSet& set, const Viewpoint& view,
                            const std::string& shared) {
    std::vector<Target> list;
    const WorldMeters origin = latLngToMeters(set.location);
    const auto local = [&](const LatLng& p) {
        return tableProjectedToLocal(set.tables(), projectedDelta(latLngToMeters(p), origin));
    };
    for (const auto& peak : tilekit::readPeakCsv(shared + "/peaks/" + view.peaks))
        list.push_back({peak.name, local(LatLng(peak.latitude, peak.longitude)), peak.elevation});
    tilekit::HgtFile hgt(shared + "/dem/" + view.dem);
    for (int cr = 0; cr < 20; ++cr) {
        for (int cc = 0; cc < 20; ++cc) {
            int best = -32768, br = 0, bc = 0;
            for (int r = cr * 60; r < cr * 60 + 60; ++r) {
                for (int c = cc * 60; c < cc * 60 + 60; ++c) {
                    if (hgt.post(r, c) > best) {
                        best = hgt.post(r, c);
                        br = r;
                        bc = c;
                    }
                }
            }
            const LatLng p(hgt.south() + 1.0 - br / 1200.0, hgt.west() + bc / 1200.0);
            list.push_back(
                {"post " + std::to_string(cr) + "/" + std::to_string(cc), local(p), best});
        }
    }
    return list;
}

}  // namespace

TEST_F(RealTerrainVisibility, VisiblePeaksMatchADenseRayMarch) {
    for (const Viewpoint& view : kViewpoints) {
        const auto set = load(view.position);
        const RectDemData& finest = *set->dems.front();
        const double ground = sample(finest, 0, 0);
        const float eye = static_cast<float>(ground) + 2.0f;
        const PeakVisibilityChecker checker(set.get());
        int agreed = 0, visible = 0, tolerance = 0, heights = 0, heightTolerance = 0;
        std::string tolerated;
        for (const Target& target : targets(*set, view, shared_)) {
            const float distance = target.local.length();
            if (distance <= 280.0f || distance > 100000.0f)
                continue;
            auto poi = poitest::poiAt(1, target.local.first, target.local.second,
                                      static_cast<int16_t>(target.elevation));
            const VisibilityResult result = checker.groundTest(*poi, PointF(0, 0), eye);
            const March reference = march(*set, target.local, target.elevation, eye);
            const bool seen = result.status == VisibilityResult::Visible;
            // Within a few metres of grazing the sight line, or decided by
            // the summit's own flank, the two samplings may differ.
            if (seen != reference.visible) {
                if (std::abs(reference.excess) < 12.0 || distance - reference.excessAt <= 1500.0) {
                    ++tolerance;
                    tolerated += " " + target.name;
                    continue;
                }
                ADD_FAILURE() << view.name << ": " << target.name << " at " << distance
                              << " m: checker " << seen << ", march " << reference.visible
                              << " (excess " << reference.excess << " m at " << reference.excessAt
                              << " m)";
                continue;
            }
            ++agreed;
            visible += seen ? 1 : 0;
            if (!seen && heights < 40) {
                const VisibilityResult height =
                    checker.heightTest(*poi, PointF(0, 0), static_cast<float>(ground));
                if (height.status == VisibilityResult::Visible) {
                    const Required expected = requiredHeight(*set, target.local, ground);
                    const double cell = gridFor(*set, distance).cellSize;
                    const double allowed = std::max(cell, 0.1 * expected.height);
                    ++heights;
                    if (std::abs(height.requiredHeight - expected.height) <= allowed)
                        continue;
                    // Within the first 3.7 km the terrain is sampled bicubically
                    // along the near-field table; a steep knoll there reads
                    // differently than bilinear samples every 5 m.
                    // Close before the summit a metre of terrain weighs
                    // e / (e - s) metres of eye height (20 x at 95 %), so the
                    // cell-wise and the 10 m samplings part there too.
                    if (expected.at < VisibilityChecker::kNearFieldEnd ||
                        expected.at > 0.95 * distance) {
                        ++heightTolerance;
                        tolerated += " height:" + target.name;
                        continue;
                    }
                    ADD_FAILURE() << view.name << ": " << target.name << " at " << distance
                                  << " m: required " << height.requiredHeight << ", march "
                                  << expected.height << " (steepest at " << expected.at << " m)";
                }
            }
        }
        RecordProperty(std::string(view.name) + "_tolerated", tolerated);
        std::printf("%s: %d agree (%d visible), %d within tolerance:%s; %d heights\n", view.name,
                    agreed, visible, tolerance, tolerated.c_str(), heights);
        EXPECT_GT(agreed, 100) << view.name;
        EXPECT_GT(visible, 5) << view.name;
        EXPECT_LE(tolerance * 10, agreed) << view.name;
        EXPECT_LE(heightTolerance * 10, heights) << view.name;
    }
}

// The listed peaks seen from summits and a valley, against the SRTM posts
// themselves (a ray march over them, HgtHorizon.h, the eye 2 m above the
// posts' ground; the engine's 2 m above its grid's, where the panorama puts
// it): where the posts show a summit clearly above, or clearly below, everything
// on the way to it, the ground test agrees. The last 300 m before a summit
// are its own. From Gokyo Ri the ground rises a few metres within 40 m of
// the eye; the cubic sampler alone stood a metre or two above the data
// there, several degrees, and hid Lhotse and Nuptse, 0.6-0.7 degrees clear
// of all terrain by the posts.
TEST_F(RealTerrainVisibility, ListedPeaksAsThePostsShowThem) {
    hgthorizon::HgtTerrain posts;
    ASSERT_TRUE(addPosts(posts));
    const struct {
        const char* name;
        LatLng position;
        const char* peaks;
    } places[] = {
        {"Gokyo Ri", LatLng(27.96155, 86.68295), "himalaya_peaks.csv"},
        {"Gokyo Ri 39 m south", LatLng(27.96120, 86.68295), "himalaya_peaks.csv"},
        {"Kala Patthar", LatLng(27.99583, 86.82861), "himalaya_peaks.csv"},
        {"Saentis point", LatLng(47.2497, 9.3432), "liechtenstein_peaks_osm_2013-08-03.csv"},
        {"Vaduz", LatLng(47.13935, 9.52447), "liechtenstein_peaks_osm_2013-08-03.csv"},
    };
    constexpr double kClear = 0.25;  // degrees either way
    int compared = 0, visible = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const auto set = load(place.position);
        // Each surface with its own observer, 2 m above its ground.
        const float eye = elevationBicubic(*set->dems.front(), 0.0f, 0.0f) + 2.0f;
        const double postsEye =
            posts.elevation(place.position.latitude, place.position.longitude) + 2.0;
        const PeakVisibilityChecker checker(set.get());
        const WorldMeters origin = latLngToMeters(set->location);
        for (const auto& peak : tilekit::readPeakCsv(shared_ + "/peaks/" + place.peaks)) {
            const PointF local = tableProjectedToLocal(
                set->tables(),
                projectedDelta(latLngToMeters(LatLng(peak.latitude, peak.longitude)), origin));
            const double distance = local.length();
            if (distance <= 1000.0 || distance > 100000.0)
                continue;
            const double azimuth = std::atan2(local.second, -local.first);
            const auto before = hgthorizon::march(posts, place.position.latitude,
                                                  place.position.longitude, azimuth, postsEye,
                                                  distance - 300.0);
            const double summit =
                std::atan((peak.elevation - distance * distance * hgthorizon::kCurvature -
                           postsEye) /
                          distance) *
                180.0 / std::numbers::pi;
            const double clearance = summit - before.degrees();
            if (!before.found() || std::abs(clearance) < kClear)
                continue;
            auto poi = poitest::poiAt(1, local.first, local.second,
                                      static_cast<int16_t>(peak.elevation));
            const VisibilityResult result =
                checker.groundTest(*poi, PointF(0, 0), eye);
            const bool seen = result.status == VisibilityResult::Visible;
            std::printf("%s: %s %.2f deg, the posts before it %.2f deg (%.0f m away): %s\n",
                        place.name, peak.name.c_str(), summit, before.degrees(), before.distance,
                        seen ? "visible" : "hidden");
            EXPECT_EQ(seen, clearance > 0.0)
                << peak.name << ": " << clearance << " deg above the posts before it; hidden at "
                << result.sampleDistance << " m";
            ++compared;
            visible += clearance > 0.0 ? 1 : 0;
        }
    }
    std::printf("%d peaks compared, %d of them visible\n", compared, visible);
    EXPECT_GE(compared, 35);
    EXPECT_GE(visible, 10);
}

namespace {

/// The horizon of the independent ray march over the SRTM posts, marched
/// once per hundredth of a degree of azimuth (the search asks the same few
/// directions many times).
class PostHorizon final : public HorizonTest {
public:
    PostHorizon(const hgthorizon::HgtTerrain& terrain, LatLng place, double eye)
        : terrain_(terrain), place_(place), eye_(eye) {}
    bool isHidden(double azimuth, double altitude, const PointF&, float) override {
        return std::tan(altitude) < horizon(azimuth).tangent;
    }
    hgthorizon::Horizon horizon(double azimuth) {
        const auto key = std::lround(azimuth * 18000.0 / std::numbers::pi);
        auto it = marched_.find(key);
        if (it == marched_.end())
            it = marched_
                     .emplace(key, hgthorizon::march(terrain_, place_.latitude, place_.longitude,
                                                     static_cast<double>(key) * std::numbers::pi /
                                                         18000.0,
                                                     eye_, 312474.5625))
                     .first;
        return it->second;
    }

private:
    const hgthorizon::HgtTerrain& terrain_;
    LatLng place_;
    double eye_;
    std::map<long, hgthorizon::Horizon> marched_;
};

/// Sun and moon rise and set of a day at a place, behind the given horizon.
std::array<Ecliptic::Event, 4> riseAndSet(std::shared_ptr<HorizonTest> horizon, LatLng place,
                                          float ground, const JulianDate& date) {
    AstroManager astro([]() -> TimeZoneProvider* { return nullptr; }, std::move(horizon));
    // The passes run here, one after another: no waiting on the worker to
    // settle (a pass that leaves a search unfinished asks for the next).
    astro.stop();
    astro.setUseNow(false);
    astro.setDate(date);
    astro.setViewpoint(std::make_shared<ViewPoint>("place", 1, place.latitude, place.longitude),
                       ground);
    astro.setObserver({0, 0}, ground, 2);
    for (int pass = 0; pass < 20; ++pass)
        astro.runOnce();
    EXPECT_TRUE(astro.resultsReady());
    return {astro.sunPath().rise(), astro.sunPath().set(), astro.moonPath().rise(),
            astro.moonPath().set()};
}

}  // namespace

// Sun and moon rise and set behind the terrain, found by the engine's horizon
// test over the grids, against the same search behind the independent
// horizon of the SRTM posts on 2024-06-21: Namche Bazaar in its bowl (the
// sun rises over a ridge 330 m away and sets behind the slope 25 m above the
// village), Gokyo Ri on its summit (its crest 40 m east), Vaduz in the Rhine
// valley. Vaduz agrees within a minute in all four events, Namche Bazaar and
// Gokyo Ri in six of eight (the 330 m ridge among them). Where the terrain
// lies a few tens of metres away a metre is one to two degrees, five to ten
// minutes of the sun's climb. The engine's horizon is the terrain as the
// panorama draws it: near the eye the grids' bilinear surface, which beside
// a sharp crest lies a metre or so below the posts' (the grids resample the
// posts twice), and the eye's own ground from the grids differs from the
// posts' by half a metre: Namche's sunset is 4 minutes late, Gokyo Ri's
// sunrise over its crest 40 m east 7 minutes early. The test holds the
// events to those figures.
TEST_F(RealTerrainVisibility, RiseAndSetBehindTheTerrainMatchAnIndependentHorizon) {
    hgthorizon::HgtTerrain posts;
    ASSERT_TRUE(addPosts(posts));
    struct Place {
        const char* name;
        LatLng position;
    };
    const Place places[] = {{"Namche Bazaar", LatLng(27.8057, 86.7144)},
                            {"Gokyo Ri", LatLng(27.96155, 86.68295)},
                            {"Vaduz", LatLng(47.13935, 9.52447)}};
    JulianDate date;
    date.set(2024, 6, 21, 0, 0, 0, true);
    const char* names[] = {"sunrise", "sunset", "moonrise", "moonset"};
    int nearHorizons = 0, farHorizons = 0, withinAMinute = 0, events = 0;
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const auto set = load(place.position);
        const double post = posts.elevation(place.position.latitude, place.position.longitude);
        // The engine's eye: where the renderer puts it over the finest grid.
        const float ground = elevationBicubic(*set->dems.front(), 0.0f, 0.0f);
        const auto engine = riseAndSet(std::make_shared<AstroVisibilityChecker>(set.get()),
                                       place.position, ground, date);
        auto independent = std::make_shared<PostHorizon>(posts, place.position, post + 2.0);
        const auto reference =
            riseAndSet(independent, place.position, static_cast<float>(post), date);
        int compared = 0;
        for (int k = 0; k < 4; ++k) {
            if (!reference[k].valid)
                continue;
            ASSERT_TRUE(engine[k].valid) << names[k];
            const double minutes =
                (engine[k].point.julianDay - reference[k].point.julianDay) * 24 * 60;
            const double distance = independent->horizon(reference[k].point.azimuth).distance;
            std::printf("%s %s: engine minus independent horizon %+.1f min, terrain %.0f m away "
                        "(eye %.1f m, posts %.1f m)\n",
                        place.name, names[k], minutes, distance, ground, post);
            (distance < 1000.0 ? nearHorizons : farHorizons) += 1;
            // Terrain within 100 m: a metre there is over half a degree.
            EXPECT_LE(std::abs(minutes), distance < 100.0 ? 7.05 : 2.05) << names[k];
            if (std::string(place.name) == "Vaduz") {
                EXPECT_LE(std::abs(minutes), 1.05) << names[k];
            }
            withinAMinute += std::abs(minutes) <= 1.05 ? 1 : 0;
            ++events;
            ++compared;
        }
        EXPECT_GE(compared, 2);
    }
    EXPECT_GE(farHorizons, 4);
    EXPECT_GE(nearHorizons, 2);
    EXPECT_EQ(events, 12);
    EXPECT_GE(withinAMinute, 9);
}
