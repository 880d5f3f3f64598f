/*
 * Samples terrain heights at distances along a line of sight and turns such heights into slopes
 * seen from the eye. Each calculation has a plain form that goes point by point and, on x86-64, an
 * AVX2 form that does a batch at once; the unsuffixed functions pick one by what the processor
 * supports. NaN marks a height with missing terrain data and becomes INT_MAX in the whole metres.
 * The vector forms need between 1 and kSightLineBatch points, since they pad from the last one.
 */
#include "poi/SightLineSampling.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "core/SmallMath.h"
#include "data/ElevationSampling.h"
#include "data/ElevationVoid.h"
#include "data/RectDemData.h"
#include "poi/VisibilityChecker.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The vector code relies on GNU extensions (target attributes, inline asm, processor builtins),
// hence the test for the compiler as well as the processor.
#define ORVANTA_SIGHT_VECTORS 1
#endif

// Never inlined into the vector code, where the compiler would fuse the
// position's product and sum.
[[gnu::noinline]] void bilinearAlongPlain(const RectDemData& grid, PointF origin, PointF direction,
                                          const float* s, int n, float* z) noexcept {
    for (int k = 0; k < n; ++k)
        z[k] = elevationBilinear(grid, origin.first + direction.first * s[k],
                                 origin.second + direction.second * s[k]);
}

void slopesAlongPlain(const float* s, const float* z, int n, float eye, float* slope,
                      int* whole) noexcept {
    for (int k = 0; k < n; ++k) {
        // Height above the eye after the curvature drop, per unit of distance: a height of 1200, a
        // drop of 8 and an eye at 400 give 788 / 10000 = 0.0788 at distance 10000. The distance
        // must be above 0.
        slope[k] = (z[k] - VisibilityChecker::drop(s[k]) - eye) / s[k];
        // NaN is tested first because std::max would pass it on and converting it to int is
        // undefined. Other heights are held at -4096 or above and cut towards zero: 1234.9 gives
        // 1234.
        whole[k] = std::isnan(z[k]) ? INT_MAX : static_cast<int>(std::max(z[k], -4096.0f));
    }
}

#ifdef ORVANTA_SIGHT_VECTORS

bool sightLineVectorsAvailable() noexcept {
    // Asked once and kept. Both features are needed, as the vector functions are compiled for both
    // and would hit an illegal instruction without them.
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return available;
}

namespace {

/// The stored samples of a gather, low or high half, as elevations: what
/// sampleAt gives (the stored value less the offset, wrapped to 16 bits).
[[gnu::target("avx2,fma")]] inline __m256i elevationsOf(__m256i halves) noexcept {
    const __m256i shifted = _mm256_sub_epi32(halves, _mm256_set1_epi32(RectDemData::kOffset));
    // Shifting up and arithmetically back down keeps the low 16 bits with their sign: 40000
    // becomes -25536.
    return _mm256_srai_epi32(_mm256_slli_epi32(shifted, 16), 16);
}

}  // namespace

[[gnu::target("avx2,fma")]] void bilinearAlongVector(const RectDemData& grid, PointF origin,
                                                     PointF direction, const float* s, int n,
                                                     float* z) noexcept {
    // Missing lanes repeat the last distance: their reads stay in bounds.
    alignas(32) float distances[kSightLineBatch];
    for (int k = 0; k < kSightLineBatch; ++k)
        distances[k] = s[std::min(k, n - 1)];
    const __m256 d = _mm256_load_ps(distances);
    // The product kept apart from the sum: fused they would round once, not
    // twice as the one-sample path does.
    __m256 ds = _mm256_mul_ps(_mm256_set1_ps(direction.first), d);
    __m256 de = _mm256_mul_ps(_mm256_set1_ps(direction.second), d);
    // The empty asm claims to change both products, so the compiler cannot merge them with the
    // additions that follow.
    asm("" : "+x"(ds), "+x"(de));
    const __m256 cell = _mm256_set1_ps(grid.cellSize);
    const __m256 x = _mm256_div_ps(_mm256_add_ps(_mm256_set1_ps(origin.first), ds), cell);
    const __m256 y = _mm256_div_ps(_mm256_add_ps(_mm256_set1_ps(origin.second), de), cell);
    // Floor rather than truncation keeps the fraction from 0 up to 1 on the negative side too:
    // -2.25 gives cell -3 and fraction 0.75.
    const __m256 fi = _mm256_floor_ps(x);
    const __m256 fj = _mm256_floor_ps(y);
    // Only whole interiors: a cell and its next neighbour inside the grid in
    // both directions, so no index needs the border's clamp (NaN fails too).
    const __m256 low = _mm256_set1_ps(static_cast<float>(-RectDemData::kHalf));
    const __m256 high = _mm256_set1_ps(static_cast<float>(RectDemData::kHalf - 2));
    const __m256 inside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(fi, low, _CMP_GE_OQ), _mm256_cmp_ps(fi, high, _CMP_LE_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(fj, low, _CMP_GE_OQ), _mm256_cmp_ps(fj, high, _CMP_LE_OQ)));
    // One lane outside sends the whole batch to the plain path.
    if (_mm256_movemask_ps(inside) != 0xff) {
        bilinearAlongPlain(grid, origin, direction, s, n, z);
        return;
    }
    const __m256i half = _mm256_set1_epi32(RectDemData::kHalf);
    // Cells are counted from the middle of the grid; adding kHalf makes -kHalf row 0.
    const __m256i row = _mm256_add_epi32(_mm256_cvttps_epi32(fi), half);
    const __m256i column = _mm256_add_epi32(_mm256_cvttps_epi32(fj), half);
    // The shift multiplies by kSide, 2048 as asserted below: row 3, column 5 is sample 6149.
    const __m256i lowerRow = _mm256_add_epi32(_mm256_slli_epi32(row, 11), column);
    const __m256i upperRow = _mm256_add_epi32(lowerRow, _mm256_set1_epi32(RectDemData::kSide));
    static_assert(RectDemData::kSide == 1 << 11);
    // One 32-bit read per row takes the cell's post and its eastern
    // neighbour (the column is at most kSide - 2: both lie in the row).
    const auto* base = reinterpret_cast<const int*>(grid.samples.data());
    // The scale of 2 is the size of a sample in bytes, as the indices count 16-bit samples.
    const __m256i nearPair = _mm256_i32gather_epi32(base, lowerRow, 2);
    const __m256i farPair = _mm256_i32gather_epi32(base, upperRow, 2);
    // On this little-endian processor the low half is the post itself and the high half its
    // neighbour: 0x00070005 splits into 5 and 7. Both are sign-extended.
    const __m256i s00 = _mm256_srai_epi32(_mm256_slli_epi32(nearPair, 16), 16);
    const __m256i s01 = _mm256_srai_epi32(nearPair, 16);
    const __m256i s10 = _mm256_srai_epi32(_mm256_slli_epi32(farPair, 16), 16);
    const __m256i s11 = _mm256_srai_epi32(farPair, 16);
    const __m256i zero = _mm256_setzero_si256();
    static_assert(kVoidGridSample == 0);
    // Voids are looked for in the stored samples, before the offset is taken off. One void corner
    // makes the whole lane void, whatever its weight.
    const __m256i voids = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi32(s00, zero), _mm256_cmpeq_epi32(s01, zero)),
        _mm256_or_si256(_mm256_cmpeq_epi32(s10, zero), _mm256_cmpeq_epi32(s11, zero)));
    const __m256i z00 = elevationsOf(s00), z01 = elevationsOf(s01);
    const __m256i z10 = elevationsOf(s10), z11 = elevationsOf(s11);
    const __m256 fx = _mm256_sub_ps(x, fi);
    const __m256 fy = _mm256_sub_ps(y, fj);
    // Interpolates within the two rows first, then between them. Corners 100, 110 (near row) and
    // 120, 130 (far row) with both fractions 0.5 give a = 105, b = 125 and value = 115.
    const __m256 a = _mm256_fmadd_ps(fy, _mm256_cvtepi32_ps(_mm256_sub_epi32(z01, z00)),
                                     _mm256_cvtepi32_ps(z00));
    const __m256 b = _mm256_fmadd_ps(fy, _mm256_cvtepi32_ps(_mm256_sub_epi32(z11, z10)),
                                     _mm256_cvtepi32_ps(z10));
    const __m256 value = _mm256_fmadd_ps(fx, _mm256_sub_ps(b, a), a);
    alignas(32) float out[kSightLineBatch];
    _mm256_store_ps(out, _mm256_blendv_ps(value, _mm256_set1_ps(__builtin_nanf("")),
                                          _mm256_castsi256_ps(voids)));
    // Only the first n lanes are real; the padded ones are dropped.
    std::copy(out, out + n, z);
}

[[gnu::target("avx2,fma")]] void slopesAlongVector(const float* s, const float* z, int n, float eye,
                                                   float* slope, int* whole) noexcept {
    // The drop table as floats, for one gather.
    static const auto drops = [] {
        const auto& table = curvatureDropTable();
        std::array<float, std::tuple_size_v<std::remove_cvref_t<decltype(table)>>> copy{};
        for (std::size_t k = 0; k < table.size(); ++k)
            copy[k] = static_cast<float>(table[k]);
        return copy;
    }();
    alignas(32) float distances[kSightLineBatch];
    alignas(32) float heights[kSightLineBatch];
    // Unused lanes repeat the last point, so they compute with given values and not with
    // uninitialised ones.
    for (int k = 0; k < kSightLineBatch; ++k) {
        distances[k] = s[std::min(k, n - 1)];
        heights[k] = z[std::min(k, n - 1)];
    }
    const __m256 d = _mm256_load_ps(distances);
    const __m256 h = _mm256_load_ps(heights);
    // Whole metres, then steps of 256 m, the last step past the table's end.
    __m256i index = _mm256_max_epi32(_mm256_cvttps_epi32(d), _mm256_setzero_si256());
    index = _mm256_min_epi32(_mm256_srli_epi32(index, 8),
                             _mm256_set1_epi32(static_cast<int>(drops.size()) - 1));
    const __m256 drop = _mm256_i32gather_ps(drops.data(), index, 4);
    const __m256 rise = _mm256_sub_ps(_mm256_sub_ps(h, drop), _mm256_set1_ps(eye));
    alignas(32) float slopes[kSightLineBatch];
    _mm256_store_ps(slopes, _mm256_div_ps(rise, d));
    // The maximum returns its second operand when one is NaN, so a void lane holds -4096 here
    // until the blend below puts INT_MAX in its place.
    const __m256i floorless = _mm256_cvttps_epi32(_mm256_max_ps(h, _mm256_set1_ps(-4096.0f)));
    // A value compares as unordered with itself only when it is NaN.
    const __m256 voids = _mm256_cmp_ps(h, h, _CMP_UNORD_Q);
    alignas(32) int wholes[kSightLineBatch];
    _mm256_store_si256(reinterpret_cast<__m256i*>(wholes),
                       _mm256_castps_si256(_mm256_blendv_ps(
                           _mm256_castsi256_ps(floorless),
                           _mm256_castsi256_ps(_mm256_set1_epi32(INT_MAX)), voids)));
    std::copy(slopes, slopes + n, slope);
    std::copy(wholes, wholes + n, whole);
}

void slopesAlong(const float* s, const float* z, int n, float eye, float* slope,
                 int* whole) noexcept {
    // Both branches take the same arguments, so the caller need not know which one runs.
    if (sightLineVectorsAvailable())
        slopesAlongVector(s, z, n, eye, slope, whole);
    else
        slopesAlongPlain(s, z, n, eye, slope, whole);
}

void bilinearAlong(const RectDemData& grid, PointF origin, PointF direction, const float* s, int n,
                   float* z) noexcept {
    if (sightLineVectorsAvailable())
        bilinearAlongVector(grid, origin, direction, s, n, z);
    else
        bilinearAlongPlain(grid, origin, direction, s, n, z);
}

#else

bool sightLineVectorsAvailable() noexcept {
    return false;
}

// Keeps the vector name callable in builds without vector code, with the plain results.
void bilinearAlongVector(const RectDemData& grid, PointF origin, PointF direction, const float* s,
                         int n, float* z) noexcept {
    bilinearAlongPlain(grid, origin, direction, s, n, z);
}

void bilinearAlong(const RectDemData& grid, PointF origin, PointF direction, const float* s, int n,
                   float* z) noexcept {
    bilinearAlongPlain(grid, origin, direction, s, n, z);
}

#endif
