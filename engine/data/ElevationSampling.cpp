#include "data/ElevationSampling.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/PointF.h"
#include "core/SmallMath.h"
#include "data/ElevationVoid.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

int clampIndex(int i) noexcept {
    return std::clamp(i, -RectDemData::kHalf, RectDemData::kHalf - 1) + RectDemData::kHalf;
}

int16_t storedAt(const RectDemData& grid, int row, int column) noexcept {
    return grid.samples[static_cast<std::size_t>(row) * RectDemData::kSide + column];
}

int sampleAt(const RectDemData& grid, int row, int column) noexcept {
    return static_cast<int16_t>(storedAt(grid, row, column) - RectDemData::kOffset);
}

constexpr float kAbsent = std::numeric_limits<float>::quiet_NaN();

}  // namespace

float halfExtent(const RectDemData& grid) noexcept {
    return grid.isLoaded() ? grid.cellSize * 1022.0f : 0.0f;
}

namespace {

[[gnu::always_inline]] inline float bilinearCells(const RectDemData& grid, float x,
                                                 float y) noexcept {
    const float fi = std::floor(x);
    const float fj = std::floor(y);
    const int i = static_cast<int>(std::clamp(fi, -2048.0f, 2048.0f));
    const int j = static_cast<int>(std::clamp(fj, -2048.0f, 2048.0f));
    const float fx = x - fi;
    const float fy = y - fj;
    const int r0 = clampIndex(i), r1 = clampIndex(i + 1);
    const int c0 = clampIndex(j), c1 = clampIndex(j + 1);
    if (isVoidGridSample(storedAt(grid, r0, c0)) ||
        isVoidGridSample(storedAt(grid, r0, c1)) ||
        isVoidGridSample(storedAt(grid, r1, c0)) ||
        isVoidGridSample(storedAt(grid, r1, c1)))
        return kAbsent;
    const int z00 = sampleAt(grid, r0, c0), z01 = sampleAt(grid, r0, c1);
    const int z10 = sampleAt(grid, r1, c0), z11 = sampleAt(grid, r1, c1);
    const float a = std::fma(fy, static_cast<float>(z01 - z00), static_cast<float>(z00));
    const float b = std::fma(fy, static_cast<float>(z11 - z10), static_cast<float>(z10));
    return std::fma(fx, b - a, a);
}

// The three fused multiply-adds are a library call each where the build's
// baseline has no FMA instruction; a clone for processors that have it (the
// results are the same: fma rounds once either way). The clones stay inside
// this file and the functions others call are plain ones: clang leaves a
// cloned function with only its dispatch symbol, which callers in other
// files do not find.
[[gnu::target_clones("fma", "default")]] float clonedBilinearCells(const RectDemData& grid, float x,
                                                                  float y) noexcept {
    return bilinearCells(grid, x, y);
}

[[gnu::target_clones("fma", "default")]] float clonedBilinear(const RectDemData& grid, float x,
                                                             float y) noexcept {
    return bilinearCells(grid, x / grid.cellSize, y / grid.cellSize);
}

}  // namespace

float elevationBilinearCells(const RectDemData& grid, float x, float y) noexcept {
    return clonedBilinearCells(grid, x, y);
}

float elevationBilinear(const RectDemData& grid, float x, float y) noexcept {
    return clonedBilinear(grid, x, y);
}

namespace {

/// The 4 x 4 posts around cell (i, j) for the bicubic; false when one of them
/// is void. Patch row a runs along v (columns), patch column b along u (rows).
bool bicubicPatch(const RectDemData& grid, int i, int j, std::array<float, 16>& patch) noexcept {
    if (i > -RectDemData::kHalf && i < RectDemData::kHalf - 2 && j > -RectDemData::kHalf &&
        j < RectDemData::kHalf - 2) {
        // Inside the border nothing clamps: four runs of four posts.
        const auto run = [&](int b) {
            return &grid.samples[static_cast<std::size_t>(clampIndex(i - 1 + b)) *
                                     RectDemData::kSide +
                                 static_cast<std::size_t>(clampIndex(j - 1))];
        };
#ifdef __SSE2__
        __m128i rows[4];
        __m128i voids = _mm_setzero_si128();
        for (int b = 0; b < 4; ++b) {
            rows[b] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(run(b)));
            voids = _mm_or_si128(voids, _mm_cmpeq_epi16(rows[b], _mm_set1_epi16(kVoidGridSample)));
        }
        if ((_mm_movemask_epi8(voids) & 0xff) != 0)
            return false;
        __m128 posts[4];
        for (int b = 0; b < 4; ++b) {
            // The stored value less the offset, wrapped to 16 bits as
            // sampleAt wraps it, widened with its sign.
            const __m128i lowered = _mm_sub_epi16(rows[b], _mm_set1_epi16(RectDemData::kOffset));
            posts[b] = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(lowered, lowered), 16));
        }
        // Rows in, columns out: patch a * 4 + b.
        _MM_TRANSPOSE4_PS(posts[0], posts[1], posts[2], posts[3]);
        for (int a = 0; a < 4; ++a)
            _mm_store_ps(&patch[static_cast<std::size_t>(a * 4)], posts[a]);
#else
        for (int b = 0; b < 4; ++b) {
            const int16_t* row = run(b);
            for (int a = 0; a < 4; ++a) {
                if (isVoidGridSample(row[a]))
                    return false;
                patch[static_cast<std::size_t>(a * 4 + b)] =
                    static_cast<float>(static_cast<int16_t>(row[a] - RectDemData::kOffset));
            }
        }
#endif
        return true;
    }
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            const int row = clampIndex(i - 1 + b), column = clampIndex(j - 1 + a);
            if (isVoidGridSample(storedAt(grid, row, column)))
                return false;
            patch[static_cast<std::size_t>(a * 4 + b)] =
                static_cast<float>(sampleAt(grid, row, column));
        }
    }
    return true;
}

#ifdef __SSE2__
/// The Catmull-Rom cubic of SmallMath in four lanes: the same operations in
/// the same order (this baseline fuses no multiply-add), so the same bits.
inline __m128 catmullRom4(__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128 t) noexcept {
    const auto times = [](float k, __m128 p) { return _mm_mul_ps(_mm_set1_ps(k), p); };
    const __m128 first = times(0.5f, _mm_sub_ps(p2, p0));
    const __m128 second =
        _mm_sub_ps(_mm_add_ps(_mm_sub_ps(p0, times(2.5f, p1)), times(2.0f, p2)), times(0.5f, p3));
    const __m128 third =
        _mm_add_ps(_mm_sub_ps(_mm_add_ps(times(-0.5f, p0), times(1.5f, p1)), times(1.5f, p2)),
                   times(0.5f, p3));
    return _mm_add_ps(
        p1,
        _mm_mul_ps(t, _mm_add_ps(first, _mm_mul_ps(t, _mm_add_ps(second, _mm_mul_ps(t, third))))));
}
#endif

/// bicubicInterpolate over a patch of elevations: the four rows along v at
/// once, then across them along u.
float interpolatePatch(const std::array<float, 16>& patch, float fu, float fv) noexcept {
#ifdef __SSE2__
    const __m128 rows =
        catmullRom4(_mm_load_ps(&patch[0]), _mm_load_ps(&patch[4]), _mm_load_ps(&patch[8]),
                    _mm_load_ps(&patch[12]), _mm_set1_ps(fv));
    alignas(16) float across[4];
    _mm_store_ps(across, rows);
    return _mm_cvtss_f32(catmullRom4(_mm_set_ss(across[0]), _mm_set_ss(across[1]),
                                     _mm_set_ss(across[2]), _mm_set_ss(across[3]), _mm_set_ss(fu)));
#else
    std::array<int16_t, 16> posts{};
    for (std::size_t k = 0; k < posts.size(); ++k)
        posts[k] = static_cast<int16_t>(patch[k]);
    return bicubicInterpolate(posts, PointF(fu, fv));
#endif
}

}  // namespace

float elevationBicubic(const RectDemData& grid, float x, float y) noexcept {
    return BicubicRun(grid)(x, y);
}

float BicubicRun::operator()(float x, float y) noexcept {
    const float u = x / grid_.cellSize;
    const float v = y / grid_.cellSize;
    const float fi = std::floor(u);
    const float fj = std::floor(v);
    const int i = static_cast<int>(std::clamp(fi, -2048.0f, 2048.0f));
    const int j = static_cast<int>(std::clamp(fj, -2048.0f, 2048.0f));
    if (i != row_ || j != column_) {
        row_ = i;
        column_ = j;
        complete_ = bicubicPatch(grid_, i, j, patch_);
    }
    // Next to the data's edge the cubic would reach into the void: the plain
    // bilinear value there (absent where it is void too).
    if (!complete_)
        return elevationBilinear(grid_, x, y);
    return interpolatePatch(patch_, u - fi, v - fj);
}

float nearCubicWeight(float distance) noexcept {
    const float t =
        std::clamp((distance - kNearBilinearEnd) / (kNearCubicStart - kNearBilinearEnd), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float DrawnSurfaceRun::operator()(float x, float y, float distance) noexcept {
    const float w = nearCubicWeight(distance);
    if (w >= 1.0f)
        return cubic_(x, y);
    const float flat = elevationBilinear(grid_, x, y);
    return w <= 0.0f ? flat : flat + (cubic_(x, y) - flat) * w;
}

float elevationWithFalloff(const RectDemData& grid, float x, float y, float distance, float range,
                           float drop, float sightLine) noexcept {
    const float h = elevationBicubic(grid, x, y);
    if (distance > range || !(h < sightLine)) {
        return h;
    }
    const float s = std::clamp(distance / range, 0.0f, 1.0f);
    const float w = 1.0f - s * s * (3.0f - 2.0f * s);
    return h - w * std::min(drop, kSightLineStretch * (sightLine - h));
}

void logCentre(const RectDemData& grid) {
    for (int row = 1022; row <= 1026; ++row) {
        std::string line;
        for (int column = 1022; column <= 1026; ++column) {
            const bool centre = row == 1024 && column == 1024;
            const bool afterCentre = row == 1024 && column == 1025;
            if (column > 1022) {
                line += centre ? "  [" : (afterCentre ? "]  " : "   ");
            }
            line += fmt::format("{:>3}", sampleAt(grid, row, column));
        }
        spdlog::info("{}", line);
    }
    float best = 0.0f;
    PointF at(0.0f, 0.0f);
    for (int j = -7; j <= 7; ++j) {
        for (int k = -7; k <= 7; ++k) {
            const float x = static_cast<float>(j) * grid.cellSize / 4.0f;
            const float y = static_cast<float>(k) * grid.cellSize / 4.0f;
            const float h = elevationBicubic(grid, x, y);
            if (h > best) {
                best = h;
                at = PointF(x / grid.cellSize, y / grid.cellSize);
            }
        }
    }
    spdlog::info("max interpolated: {} {}", best, at.toString());
}
