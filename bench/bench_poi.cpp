// libs: poi tilekit
// Visibility of the peaks around a viewpoint against GDAL's viewshed (the
// program on the SRTM tile, and in this process on our finest grid and on a
// 90 m grid of the local plane), the POI manager's full pass for 5k and 20k
// POIs, and the memory of the POI index.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/BuildTree.h"
#include "core/LocalPlaneTables.h"
#include "data/RectDataSet.h"
#include "poi/POIManager.h"
#include "poi/POIProvider.h"
#include "poi/VisibilityChecker.h"
#include "tilekit/Hgt.h"

#ifdef ORVANTA_HAVE_GDAL
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>
#endif

namespace {

const LatLng kSaentis(47.24944, 9.34333);

std::string hgtPath() {
    const std::string path = buildtree::sharedDir() + "/data/dem/N47E009.hgt";
    return std::filesystem::exists(path) ? path : std::string();
}

/// The grids around the viewpoint filled from the SRTM posts (0 m outside).
std::shared_ptr<RectDataSet> gridsFromHgt(const tilekit::HgtFile& hgt, const LatLng& centre) {
    auto set = std::make_shared<RectDataSet>();
    set->setLocation(centre);
    const float latitude = static_cast<float>(centre.latitude);
    for (const auto& grid : set->dems) {
        for (int r = -RectDemData::kHalf; r < RectDemData::kHalf; ++r) {
            for (int c = -RectDemData::kHalf; c < RectDemData::kHalf; ++c) {
                const PointF local(r * grid->cellSize, c * grid->cellSize);
                const LatLng p = localToLatLng(centre, local);
                const auto z = hgt.elevation(p.latitude, p.longitude);
                grid->samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                    static_cast<int16_t>(std::lround(z.value_or(0.0)) + RectDemData::kOffset);
            }
        }
        grid->loaded = true;
        (void)latitude;
    }
    return set;
}

/// The highest post of every 0.05 degree cell: the summits around.
std::vector<std::shared_ptr<POI>> summits(const tilekit::HgtFile& hgt, const RectDataSet& set) {
    std::vector<std::shared_ptr<POI>> pois;
    const WorldMeters origin = latLngToMeters(set.location);
    uint32_t id = 1;
    for (int cr = 0; cr < 20; ++cr) {
        for (int cc = 0; cc < 20; ++cc) {
            int best = -32768, br = 0, bc = 0;
            for (int r = cr * 60; r < cr * 60 + 60; ++r)
                for (int c = cc * 60; c < cc * 60 + 60; ++c)
                    if (hgt.post(r, c) > best) {
                        best = hgt.post(r, c);
                        br = r;
                        bc = c;
                    }
            const LatLng p(hgt.south() + 1.0 - br / 1200.0, hgt.west() + bc / 1200.0);
            const WorldMeters world = latLngToMeters(p);
            const PointF local = tableProjectedToLocal(set.tables(), projectedDelta(world, origin));
            pois.push_back(std::make_shared<POI>(id++, world, local, "s", "",
                                                 static_cast<int16_t>(best),
                                                 static_cast<int16_t>(best), 1ull << 32, 0));
        }
    }
    return pois;
}

struct RealData {
    std::unique_ptr<tilekit::HgtFile> hgt;
    std::shared_ptr<RectDataSet> grids;
    std::vector<std::shared_ptr<POI>> pois;
    float eye = 0;
};

RealData& realData() {
    static RealData data = [] {
        RealData d;
        if (hgtPath().empty())
            return d;
        d.hgt = std::make_unique<tilekit::HgtFile>(hgtPath());
        d.grids = gridsFromHgt(*d.hgt, kSaentis);
        d.pois = summits(*d.hgt, *d.grids);
        d.eye = static_cast<float>(
                    d.hgt->elevation(kSaentis.latitude, kSaentis.longitude).value_or(0)) +
                2.0f;
        return d;
    }();
    return data;
}

void BM_VisiblePeaksAroundSaentis(benchmark::State& state) {
    RealData& data = realData();
    if (!data.grids) {
        state.SkipWithError("shared data absent");
        return;
    }
    const PeakVisibilityChecker checker(data.grids.get());
    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const auto& poi : data.pois)
            visible += checker.groundTest(*poi, PointF(0, 0), data.eye).status == 0 ? 1 : 0;
    }
    state.counters["pois"] = static_cast<double>(data.pois.size());
    state.counters["visible"] = visible;
}
BENCHMARK(BM_VisiblePeaksAroundSaentis)->Unit(benchmark::kMillisecond);

/// gdal_viewshed over the same SRTM tile from the same place and eye height
/// (all of the tile, as far as the peaks lie), as a program: mostly the
/// program's start and the file's reading and writing.
void BM_GdalViewshedProgramSaentis(benchmark::State& state) {
    RealData& data = realData();
    if (!data.grids || std::system("command -v gdal_viewshed > /dev/null") != 0) {
        state.SkipWithError("shared data or gdal_viewshed absent");
        return;
    }
    const std::string out = std::filesystem::temp_directory_path() / "bench_poi_viewshed.tif";
    const std::string command = "gdal_viewshed -q -oz 2 -cc 0.85714 -ox " +
                                std::to_string(kSaentis.longitude) + " -oy " +
                                std::to_string(kSaentis.latitude) + " -md 150000 " + hgtPath() +
                                " " + out + " > /dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gdal_viewshed failed");
            return;
        }
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_GdalViewshedProgramSaentis)->Unit(benchmark::kMillisecond);

#ifdef ORVANTA_HAVE_GDAL
/// A north-up grid in GDAL's memory driver, in metres of the viewpoint's
/// local plane: row i lies (i - rowOrigin) cells south of the viewpoint,
/// column j (j - columnOrigin) cells east, cell centres on whole cells, so
/// the viewpoint is the point (0, 0). Voids are GDAL's no-data value.
///
/// Our test looks at each summit's post height; GDAL's grid holds it in the
/// summit's cell. The grid is given the azimuthal equidistant projection around the
/// viewpoint (what the local plane approximates): GDAL lowers distant cells
/// for the earth's curvature only when the grid has a spatial reference
/// with the earth's radius, and without one it hides far more.
struct GdalGrid {
    GDALDatasetH dataset = nullptr;
    int rows = 0;
    int columns = 0;
    float cell = 0;
    int rowOrigin = 0;
    int columnOrigin = 0;

    GdalGrid(int rows_, int columns_, float cell_, int rowOrigin_, int columnOrigin_,
             const std::function<float(int south, int east)>& elevation)
        : rows(rows_), columns(columns_), cell(cell_), rowOrigin(rowOrigin_),
          columnOrigin(columnOrigin_) {
        GDALAllRegister();
        dataset = GDALCreate(GDALGetDriverByName("MEM"), "", columns, rows, 1, GDT_Float32, nullptr);
        double transform[6] = {-(columnOrigin + 0.5) * cell, cell, 0, (rowOrigin + 0.5) * cell, 0,
                               -cell};
        GDALSetGeoTransform(dataset, transform);
        setProjection(true);
        values.resize(static_cast<std::size_t>(rows) * columns);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                values[static_cast<std::size_t>(i) * columns + j] =
                    elevation(i - rowOrigin, j - columnOrigin);
        // Each summit's own post height in its cell: the grid's cells lie off
        // the posts and would test a point tens of metres down its slope.
        int row = 0, column = 0;
        for (const auto& poi : realData().pois)
            if (cellOf(poi->position(), row, column)) {
                float& z = values[static_cast<std::size_t>(row) * columns + column];
                z = std::max(z, static_cast<float>(poi->calcElevation()));
            }
        GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
        GDALSetRasterNoDataValue(band, kVoid);
        if (GDALRasterIO(band, GF_Write, 0, 0, columns, rows, values.data(), columns, rows,
                         GDT_Float32, 0, 0) != CE_None) {
            GDALClose(dataset);
            dataset = nullptr;
        }
    }
    ~GdalGrid() {
        if (dataset)
            GDALClose(dataset);
    }
    GdalGrid(const GdalGrid&) = delete;
    GdalGrid& operator=(const GdalGrid&) = delete;

    /// With the projection around the viewpoint, or with none.
    void setProjection(bool around) const {
        OGRSpatialReferenceH reference = OSRNewSpatialReference(nullptr);
        const std::string proj = "+proj=aeqd +lat_0=" + std::to_string(kSaentis.latitude) +
                                 " +lon_0=" + std::to_string(kSaentis.longitude) +
                                 " +datum=WGS84 +units=m +no_defs";
        if (OSRImportFromProj4(reference, proj.c_str()) == OGRERR_NONE)
            GDALSetSpatialRef(dataset, around ? reference : nullptr);
        OSRDestroySpatialReference(reference);
    }

    /// The cell of a local position, or false outside the grid.
    bool cellOf(PointF local, int& row, int& column) const {
        row = static_cast<int>(std::lround(local.first / cell)) + rowOrigin;
        column = static_cast<int>(std::lround(local.second / cell)) + columnOrigin;
        return row >= 0 && row < rows && column >= 0 && column < columns;
    }

    /// Whether a plain march over this grid sees the cell's ground from 2 m
    /// above the viewpoint's: bilinear samples every half cell, the earth's
    /// curvature with GDAL's coefficient, nothing within a cell of the target
    /// counted against it. A check of both viewsheds on GDAL's own grid.
    bool marchSees(int row, int column) const {
        const auto at = [&](double i, double j) {
            const int i0 = std::clamp(static_cast<int>(std::floor(i)), 0, rows - 2);
            const int j0 = std::clamp(static_cast<int>(std::floor(j)), 0, columns - 2);
            const double fi = i - i0, fj = j - j0;
            const auto v = [&](int a, int b) {
                return static_cast<double>(values[static_cast<std::size_t>(a) * columns + b]);
            };
            return (1 - fi) * ((1 - fj) * v(i0, j0) + fj * v(i0, j0 + 1)) +
                   fi * ((1 - fj) * v(i0 + 1, j0) + fj * v(i0 + 1, j0 + 1));
        };
        const auto drop = [](double d) { return 0.85714 * d * d / (2.0 * 6378137.0); };
        const double eye = at(rowOrigin, columnOrigin) + 2.0;
        const double di = row - rowOrigin, dj = column - columnOrigin;
        const double cells = std::hypot(di, dj);
        const double length = cells * cell;
        const double target =
            (values[static_cast<std::size_t>(row) * columns + column] - drop(length) - eye) / length;
        for (double k = 0.5; k < cells - 1.0; k += 0.5) {
            const double z = at(rowOrigin + di * k / cells, columnOrigin + dj * k / cells);
            if (z <= kVoid)
                continue;
            if ((z - drop(k * cell) - eye) / (k * cell) > target)
                return false;
        }
        return true;
    }

    std::vector<float> values;
    static constexpr float kVoid = -32768.0f;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// GDAL's viewshed of the whole grid from the viewpoint 2 m above the
/// ground, with gdal_viewshed's default curvature coefficient.
GDALDatasetH gdalViewshed(const GdalGrid& grid) {
    return GDALViewshedGenerate(GDALGetRasterBand(grid.dataset, 1), "MEM", "", nullptr, 0.0, 0.0,
                                2.0, 0.0, 255.0, 0.0, 0.0, 0.0, 0.85714, GVM_Edge, 0.0, nullptr,
                                nullptr, GVOT_NORMAL, nullptr);
}

/// Whether the viewshed marks the peak's cell visible; false outside it.
bool seenInShed(GDALDatasetH shed, const GdalGrid& grid, const POI& poi) {
    int row = 0, column = 0;
    uint8_t seen = 0;
    return grid.cellOf(poi.position(), row, column) &&
           GDALRasterIO(GDALGetRasterBand(shed, 1), GF_Read, column, row, 1, 1, &seen, 1, 1,
                        GDT_Byte, 0, 0) == CE_None &&
           seen == 255;
}

int visibleIn(GDALDatasetH shed, const GdalGrid& grid) {
    int visible = 0;
    for (const auto& poi : realData().pois)
        visible += seenInShed(shed, grid, *poi) ? 1 : 0;
    return visible;
}

/// GDAL's viewshed against our peak test, both in this thread's CPU time and
/// in one run: GDAL computes every cell of the grid, ours tests the 400
/// summits. The visible counts are over the summits inside GDAL's grid.
void gdalViewshedAgainstOurs(benchmark::State& state, const GdalGrid& grid) {
    RealData& data = realData();
    if (!grid.dataset) {
        state.SkipWithError("GDAL could not make the grid");
        return;
    }
    const PeakVisibilityChecker checker(data.grids.get());
    std::vector<bool> ours(data.pois.size());
    double gdalSeconds = 0, ourSeconds = 0;
    GDALDatasetH shed = nullptr;
    for (auto _ : state) {
        if (shed)
            GDALClose(shed);
        const double start = threadSeconds();
        shed = gdalViewshed(grid);
        const double middle = threadSeconds();
        if (!shed) {
            state.SkipWithError("GDALViewshedGenerate failed");
            return;
        }
        for (std::size_t i = 0; i < data.pois.size(); ++i)
            ours[i] = checker.groundTest(*data.pois[i], PointF(0, 0), data.eye).status ==
                      VisibilityResult::Visible;
        const double end = threadSeconds();
        gdalSeconds += middle - start;
        ourSeconds += end - middle;
        state.SetIterationTime(middle - start);
    }
    int inside = 0, gdalVisible = 0, ourVisible = 0, agree = 0, marchVisible = 0, row = 0,
        column = 0;
    for (std::size_t i = 0; i < data.pois.size(); ++i) {
        if (!grid.cellOf(data.pois[i]->position(), row, column))
            continue;
        const bool theirs = seenInShed(shed, grid, *data.pois[i]);
        ++inside;
        marchVisible += grid.marchSees(row, column) ? 1 : 0;
        gdalVisible += theirs ? 1 : 0;
        ourVisible += ours[i] ? 1 : 0;
        agree += theirs == ours[i] ? 1 : 0;
    }
    GDALClose(shed);
    // The same viewshed without the spatial reference: no curvature.
    grid.setProjection(false);
    shed = gdalViewshed(grid);
    grid.setProjection(true);
    state.counters["gdal_visible_flat_earth"] = shed ? visibleIn(shed, grid) : -1;
    if (shed)
        GDALClose(shed);
    const auto n = static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(grid.rows) * grid.columns;
    state.counters["gdal_ms"] = gdalSeconds / n * 1e3;
    state.counters["ours_ms"] = ourSeconds / n * 1e3;
    state.counters["ours_vs_gdal"] = gdalSeconds / ourSeconds;
    state.counters["summits_inside"] = inside;
    state.counters["gdal_visible"] = gdalVisible;
    state.counters["ours_visible"] = ourVisible;
    state.counters["agree"] = agree;
    state.counters["march_visible"] = marchVisible;
}

// On the finest grid our test reads (zoom 11, 38 m cells, 2048 x 2048).
void BM_GdalViewshedInProcessSameGrid(benchmark::State& state) {
    RealData& data = realData();
    if (!data.grids) {
        state.SkipWithError("shared data absent");
        return;
    }
    const RectDemData& finest = *data.grids->dems.front();
    const GdalGrid grid(RectDemData::kSide, RectDemData::kSide, finest.cellSize, RectDemData::kHalf,
                        RectDemData::kHalf, [&](int south, int east) {
                            return static_cast<float>(finest.elevationAt(south, east));
                        });
    gdalViewshedAgainstOurs(state, grid);
}
BENCHMARK(BM_GdalViewshedInProcessSameGrid)->UseManualTime()->Unit(benchmark::kMillisecond);

// On the SRTM tile resampled to 90 m cells of the local plane (the tile's
// extent around Saentis, about 1,250 x 850 cells).
void BM_GdalViewshedInProcess90m(benchmark::State& state) {
    RealData& data = realData();
    if (!data.grids) {
        state.SkipWithError("shared data absent");
        return;
    }
    constexpr float kCell = 90.0f;
    const auto corners = boundsToLocalCorners(
        latLngToMeters(kSaentis),
        LatLngBounds(data.hgt->west(), data.hgt->south(), data.hgt->west() + 1.0,
                     data.hgt->south() + 1.0),
        kSaentis.latitude);
    float north = 0, south = 0, west = 0, east = 0;
    for (const PointF& c : corners) {
        north = std::min(north, c.first);
        south = std::max(south, c.first);
        west = std::min(west, c.second);
        east = std::max(east, c.second);
    }
    const int rowOrigin = static_cast<int>(-north / kCell);
    const int columnOrigin = static_cast<int>(-west / kCell);
    const GdalGrid grid(rowOrigin + static_cast<int>(south / kCell) + 1,
                        columnOrigin + static_cast<int>(east / kCell) + 1, kCell, rowOrigin,
                        columnOrigin, [&](int s, int e) {
                            const LatLng p = localToLatLng(kSaentis, PointF(s * kCell, e * kCell));
                            const auto z = data.hgt->elevation(p.latitude, p.longitude);
                            return z ? static_cast<float>(*z) : GdalGrid::kVoid;
                        });
    gdalViewshedAgainstOurs(state, grid);
}
BENCHMARK(BM_GdalViewshedInProcess90m)->UseManualTime()->Unit(benchmark::kMillisecond);
#endif

/// A provider with a fixed list.
class ListProvider final : public POIProvider {
public:
    explicit ListProvider(std::vector<std::shared_ptr<POI>> list) : list_(std::move(list)) {}
    void loadPois(const WorldMeters&, float) override { pois = list_; }
    void collectCharset(const LatLng&, const CharsetSink&) override {}
    std::string regionCodes() const override { return {}; }

private:
    std::vector<std::shared_ptr<POI>> list_;
};

class BenchManager final : public POIManager {
public:
    using POIManager::fullPass;
    using POIManager::POIManager;
};

/// Rolling synthetic terrain: ridges of 300 m to 2500 m.
std::shared_ptr<RectDataSet> syntheticGrids() {
    static const auto set = [] {
        auto s = std::make_shared<RectDataSet>();
        s->setLocation(LatLng(46.5, 9.0));
        for (const auto& grid : s->dems) {
            for (int r = -1024; r < 1024; ++r)
                for (int c = -1024; c < 1024; ++c) {
                    const float y = r * grid->cellSize, x = c * grid->cellSize;
                    const float z = 1200.0f +
                                    900.0f * std::sin(x / 7000.0f) * std::cos(y / 9000.0f) +
                                    400.0f * std::sin((x + y) / 2300.0f);
                    grid->samples[static_cast<std::size_t>(r + 1024) * 2048 + (c + 1024)] =
                        static_cast<int16_t>(std::lround(z) + RectDemData::kOffset);
                }
            grid->loaded = true;
        }
        return s;
    }();
    return set;
}

std::vector<std::shared_ptr<POI>> syntheticPois(int count) {
    std::vector<std::shared_ptr<POI>> pois;
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < count; ++i) {
        const float angle = next() * 6.2831853f;
        const float distance = 500.0f + next() * 250000.0f;
        const PointF local(-std::cos(angle) * distance, std::sin(angle) * distance);
        pois.push_back(std::make_shared<POI>(static_cast<uint32_t>(i + 1), WorldMeters(), local,
                                             "p", "", 2500, 2500,
                                             (1ull << 32) | static_cast<uint32_t>(i % 300), 0));
    }
    return pois;
}

void BM_FullPass(benchmark::State& state) {
    const auto grids = syntheticGrids();
    auto provider = std::make_shared<ListProvider>(syntheticPois(static_cast<int>(state.range(0))));
    BenchManager manager(grids.get(), nullptr);
    manager.loadAround(LatLng(46.5, 9.0));
    manager.setObserver(PointF(0, 0), 312474, 1200.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (int round = 0; round < 1000 && manager.hasPendingRequest(); ++round)
            manager.step(provider);
        manager.updateObserver(PointF(0, 0), 312474, 1200.0f);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& poi : provider->pois)
            poi->updateObserver(PointF(0, 0));
        state.ResumeTiming();
        benchmark::DoNotOptimize(manager.fullPass(POI::CalcStage::Terrain, PointF(0, 0)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullPass)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PoiIndexMemory(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        {
            auto pois = syntheticPois(static_cast<int>(state.range(0)));
            POIIndex index;
            for (const auto& poi : pois)
                index.emplace(poi->azimuth(), poi);
            state.counters["bytes_per_poi"] =
                static_cast<double>(mallinfo2().uordblks - before) / state.range(0);
        }
    }
}
BENCHMARK(BM_PoiIndexMemory)->Arg(20000)->Iterations(1);

}  // namespace
