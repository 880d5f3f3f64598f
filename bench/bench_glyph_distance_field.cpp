// libs: core
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/GlyphDistanceField.h"

// One glyph cell of a label atlas at the usual sizes: a filled ring with
// anti-aliased edges, transformed in place as the atlas build does per glyph.
static void BM_GlyphDistanceFieldCell(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> glyph(std::size_t(size) * size);
    const float c = (size - 1) / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float r = std::hypot(x - c, y - c);
            const float coverage =
                std::clamp(size * 0.35f - std::abs(r - size * 0.25f), 0.0f, 1.0f);
            glyph[std::size_t(y) * size + x] = static_cast<std::uint8_t>(coverage * 255);
        }
    }
    GlyphDistanceField field(size, size, size * 3.5f / 24.0f, 0.25f);
    std::vector<std::uint8_t> cell;
    for (auto _ : state) {
        cell = glyph;
        field.transform(cell, {0, 0, size, size}, size);
        benchmark::DoNotOptimize(cell.data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_GlyphDistanceFieldCell)->Arg(24)->Arg(48)->Arg(96);
