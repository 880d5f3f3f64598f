// libs: poi tilekit
// Visibility of the peaks around a viewpoint against gdal_viewshed on the
// same DEM, the POI manager's full pass for 5k and 20k POIs, and the memory
// of the POI index.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/LocalPlaneTables.h"
#include "data/RectDataSet.h"
#include "poi/POIManager.h"
#include "poi/POIProvider.h"
#include "poi/VisibilityChecker.h"
#include "tilekit/Hgt.h"

namespace {

const LatLng kSaentis(47.24944, 9.34333);

std::string hgtPath() {
    const std::string path = std::string(ORVANTA_SHARED_DIR) + "/data/dem/N47E009.hgt";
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
/// (all of the tile, as far as the peaks lie).
void BM_GdalViewshedSaentis(benchmark::State& state) {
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
BENCHMARK(BM_GdalViewshedSaentis)->Unit(benchmark::kMillisecond);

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
