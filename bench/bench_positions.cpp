// libs: core
// Local-plane lookups against the exact ellipsoid conversion they replace in
// the elevation and POI loops, and the cost of building one table set.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/LocalPlaneTables.h"
#include "core/SmallMath.h"

namespace {

// Returns the same 1024 points on each call, so the table and exact benchmarks convert identical
// input. Both coordinates lie in -300000..299999.
std::vector<PointF> offsets() {
    std::vector<PointF> points;
    for (int i = 0; i < 1024; ++i) {
        // The remainder wraps each product before centring: i = 100 gives 791900 % 600000 - 300000
        // = -108100 for the first coordinate.
        points.emplace_back(static_cast<float>((i * 7919) % 600000 - 300000),
                            static_cast<float>((i * 104729) % 600000 - 300000));
    }
    return points;
}

void BM_TableLocalToProjected(benchmark::State& state) {
    // Built before the timed loop, so the figure covers lookups alone.
    const auto tables = LocalPlaneTables::build(47.3508);
    const auto points = offsets();
    for (auto _ : state) {
        for (const PointF& p : points) {
            benchmark::DoNotOptimize(tableLocalToProjected(tables, p));
        }
    }
    // One iteration converts all 1024 points; counting points makes the rate per conversion.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_TableLocalToProjected);

void BM_ExactLocalToProjected(benchmark::State& state) {
    const auto points = offsets();
    for (auto _ : state) {
        for (const PointF& p : points) {
            // Must keep the latitude the tables were built for, or the two timings cover different
            // conversions.
            benchmark::DoNotOptimize(localToProjectedExact(p, 47.3508f));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_ExactLocalToProjected);

void BM_BuildTables(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(LocalPlaneTables::build(47.3508));
    }
}
BENCHMARK(BM_BuildTables);

// One lookup per iteration, so the reported time is already per lookup.
void BM_SinTableLookup(benchmark::State& state) {
    int32_t units = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sinTableLookup(units));
        units += 37;
    }
}
BENCHMARK(BM_SinTableLookup);

}  // namespace
