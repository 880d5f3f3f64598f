// libs: render data core
// The per-frame visible-tile search around Vaduz, looking south-east, on a
// 16:9 screen: per call with the tiles already cached, at 2 m, 1000 m and
// 8000 m eye height with 10° and 60° fields of view, once with the camera
// standing still (distances kept) and once walking 5 m a frame (every
// distance recomputed). Counters: the chosen tiles and the cached ones.

#include <benchmark/benchmark.h>

#include <numbers>

#include "render/LocalCoordsTileCache.h"
#include "render/PanoramaCamera.h"

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

void searchTiles(benchmark::State& state, bool moving) {
    const float eyeHeight = static_cast<float>(state.range(0));
    const float fov = static_cast<float>(state.range(1)) * kDegree;
    LocalCoordsTileCache cache;
    cache.setOrigin(LatLng(47.1394, 9.5219), 6);
    PanoramaCamera camera(true);
    camera.setAspectRatio(16.0f / 9.0f);
    camera.setAzimuth(135.0f * kDegree);
    camera.setFieldOfView(fov);
    camera.setElevationOffset(eyeHeight);
    LocalCoordsTileCache::TileList tiles;
    const auto search = [&] {
        cache.findVisibleTiles(tiles, camera, false, camera.correctedAzimuth(),
                               camera.correctedAltitude(), camera.verticalFieldOfView(),
                               LocalCoordsTileCache::kExtent, 11.875f, 1.0f);
    };
    search();  // builds the tiles once
    float step = 0.0f;
    for (auto _ : state) {
        if (moving) {
            step += 5.0f;
            camera.setPosition({step, step});
        }
        search();
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
    state.counters["cached"] = static_cast<double>(cache.tileCount());
}

void BM_VisibleTiles(benchmark::State& state) { searchTiles(state, false); }
void BM_VisibleTilesMoving(benchmark::State& state) { searchTiles(state, true); }

void eyeHeightsAndFieldsOfView(benchmark::internal::Benchmark* b) {
    b->ArgNames({"eye_m", "fov_deg"});
    for (const int eye : {2, 1000, 8000}) {
        for (const int fov : {10, 60}) {
            b->Args({eye, fov});
        }
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_VisibleTiles)->Apply(eyeHeightsAndFieldsOfView);
BENCHMARK(BM_VisibleTilesMoving)->Apply(eyeHeightsAndFieldsOfView);

}  // namespace
