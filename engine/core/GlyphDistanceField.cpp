// unity: alone (compiled with its own options)
#include "core/GlyphDistanceField.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

#include "core/Exceptions.h"

namespace {

// The largest finite float stands for "infinitely far": true infinity would
// turn the parabola intersections into inf - inf = NaN.
constexpr float kInfinity = std::numeric_limits<float>::max();
// Beyond this reach (pixels) the bounded transform would cost more than the
// exact one.
constexpr int kMaxReach = 24;
// Zero bytes kept before and after each copied row of a cell, so that blocks
// of eight lanes may start up to a reach before the row and end past it.
constexpr int kMargin = 48;

int roundUp8(int n) { return (n + 7) & ~7; }
int roundUp32(int n) { return (n + 31) & ~31; }

// Eight lanes of floats or 32-bit integers, 32 of bytes; loads and stores
// unaligned.
using F8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));

using B32 = std::uint8_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline B32 loadBytes(const std::uint8_t* p) {
    B32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void storeBytes(std::uint8_t* p, B32 v) {
    std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline F8 load8(const float* p) {
    F8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store8(float* p, F8 v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline F8 min8(F8 a, F8 b) { return a < b ? a : b; }
[[gnu::always_inline]] inline F8 splat(float v) { return F8{} + v; }

/// Rows and columns of a cell (right < 0: empty).
struct Box {
    int left, top, right, bottom;
};

/// One cell to transform and the instance's scratch, sized for its largest
/// cell.
struct CellJob {
    const std::uint8_t* coverage;  ///< the cell's first byte to read
    std::uint8_t* bitmap;          ///< and to write (may be the same)
    std::ptrdiff_t rowLength;
    int width, height;
    int writtenWidth;  ///< columns written, from the left
    int outerReach, innerReach;
    const float* outerLut;
    const float* innerLut;
    float radius, cutoff;
    std::uint8_t outsideByte;
    std::uint8_t* source;  ///< row 0 of the copy, kMargin zero bytes around each row
    std::ptrdiff_t sourceStride;
    std::uint8_t* columnMax;
    float* outerSites;  ///< the ink box's rows
    std::ptrdiff_t outerSitesStride;
    float* grid;
    std::ptrdiff_t gridStride;
    float* innerSites;
    float* innerColumns;
    int innerStride;
    float* rows;  ///< two rows of rowStride floats
    std::ptrdiff_t rowStride;
    std::uint8_t* rowBytes;
};

namespace baseline {
#include "core/GlyphDistanceFieldCell.inc"
}  // namespace baseline

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
#define GDF_AVX2 1
#include "core/GlyphDistanceFieldCell.inc"
#undef GDF_AVX2
}  // namespace avx2
#pragma GCC pop_options
#endif

std::atomic<bool> baselineOnly{false};

void transformCell(const CellJob& job) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    static const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (hasAvx2 && !baselineOnly.load(std::memory_order_relaxed)) {
        avx2::transformCell(job);
        return;
    }
#endif
    baseline::transformCell(job);
}

}  // namespace

void GlyphDistanceField::useBaselineInstructions(bool only) { baselineOnly = only; }

GlyphDistanceField::GlyphDistanceField(int width, int height, float radius, float cutoff)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), radius_(radius), cutoff_(cutoff) {
    const auto cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const auto n = static_cast<std::size_t>(std::max(width_, height_));
    outer_.resize(cells);
    inner_.resize(cells);
    f_.resize(n);
    d_.resize(n);
    z_.resize(n + 1);
    v_.resize(n);

    // Initial squared distances of a coverage byte: to the outside of the
    // shape (0 on full ink) and to its inside (0 on blank paper).
    for (int b = 0; b < 256; ++b) {
        const float a = static_cast<float>(b / 255.0);
        if (a == 1.0f) {
            outerLut_[b] = 0.0f;
            innerLut_[b] = kInfinity;
        } else if (a == 0.0f) {
            outerLut_[b] = kInfinity;
            innerLut_[b] = 0.0f;
        } else {
            outerLut_[b] = static_cast<float>(std::pow(std::max(0.5 - a, 0.0), 2.0));
            innerLut_[b] = static_cast<float>(std::pow(std::max(a - 0.5, 0.0), 2.0));
        }
    }
    // Outside the shape a byte reaches 0 once (outer - 0) / radius + cutoff
    // >= 1, inside it reaches 255 once (0 - inner) / radius + cutoff <= 0: a
    // pixel more than reach + 1 away from every site saturates, whatever the
    // exact distance.
    const auto reach = [this](double extent) {
        if (!(radius_ > 0.0f) || !std::isfinite(extent))
            return -1;
        const double r = std::floor(std::max(extent, 0.0));
        return r <= kMaxReach ? static_cast<int>(r) : -1;
    };
    outerReach_ = reach(double(radius_) * (1.0 - double(cutoff_)));
    innerReach_ = reach(double(radius_) * double(cutoff_));
    if (outerReach_ >= 0 && innerReach_ >= 0 && cells > 0) {
        const auto wide = static_cast<std::size_t>(roundUp8(width_));
        const auto high = static_cast<std::size_t>(height_);
        source_.resize(static_cast<std::size_t>(kMargin + roundUp32(width_) + kMargin) * high +
                       2 * kMargin);
        columnMax_.resize(static_cast<std::size_t>(roundUp32(width_)));
        outerSites_.resize(high * wide);
        grid_.resize(high * (wide + 4 * outerReach_ + 8));
        innerSites_.resize((high + 2 * innerReach_) * (wide + 2 * innerReach_ + 8));
        innerColumns_.resize(high * (wide + 2 * innerReach_ + 8));
        rows_.resize(2 * (wide + 2 * kMaxReach + 16));
        rowBytes_.resize(wide + 2 * kMaxReach + 16);
    }
}

std::uint8_t GlyphDistanceField::byteFor(float outer, float inner) const {
    return roundedByte(255.0f - 255.0f * ((outer - inner) / radius_ + cutoff_));
}

std::uint8_t GlyphDistanceField::roundedByte(float value) {
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    // Rounds half away from zero as std::round does (the sum is exact in
    // double), without the library call that cost as much as the distances.
    return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(value) + 0.5));
}

void GlyphDistanceField::transform(std::span<std::uint8_t> bitmap, Rect rect, int rowLength) {
    // Both transforms read a cell's coverage before writing it: in place is
    // safe.
    transform(bitmap, bitmap, rect, rowLength, rect.width);
}

void GlyphDistanceField::transform(std::span<const std::uint8_t> coverage,
                                   std::span<std::uint8_t> bitmap, Rect rect, int rowLength,
                                   int writtenWidth) {
    if (rect.width <= 0 || rect.height <= 0) {
        return;
    }
    if (rect.width > width_ || rect.height > height_) {
        throw ArgumentOutOfRangeException("glyphdistancefield: cell " + std::to_string(rect.width) +
                                          "x" + std::to_string(rect.height) +
                                          " is larger than the field " + std::to_string(width_) +
                                          "x" + std::to_string(height_));
    }
    const long long right = static_cast<long long>(rect.left) + rect.width;
    const long long end = (static_cast<long long>(rect.top) + rect.height - 1) * rowLength + right;
    if (rect.left < 0 || rect.top < 0 || rowLength <= 0 || right > rowLength ||
        static_cast<unsigned long long>(end) > std::min(bitmap.size(), coverage.size())) {
        throw ArgumentOutOfRangeException("glyphdistancefield: cell outside the bitmap");
    }

    const auto first = static_cast<std::ptrdiff_t>(rect.top) * rowLength + rect.left;
    writtenWidth = std::clamp(writtenWidth, 0, rect.width);
    if (outerReach_ < 0 || innerReach_ < 0) {
        transformExact(coverage.data() + first, bitmap.data() + first, rect, rowLength,
                       writtenWidth);
        return;
    }

    // Strides as the constructor sized the scratch.
    const auto wide = static_cast<std::ptrdiff_t>(roundUp8(width_));
    const CellJob job{
        .coverage = coverage.data() + first,
        .bitmap = bitmap.data() + first,
        .rowLength = rowLength,
        .width = rect.width,
        .height = rect.height,
        .writtenWidth = writtenWidth,
        .outerReach = outerReach_,
        .innerReach = innerReach_,
        .outerLut = outerLut_,
        .innerLut = innerLut_,
        .radius = radius_,
        .cutoff = cutoff_,
        .outsideByte = byteFor(std::sqrt(kInfinity), 0.0f),
        .source = source_.data() + kMargin,
        .sourceStride = kMargin + roundUp32(width_) + kMargin,
        .columnMax = columnMax_.data(),
        .outerSites = outerSites_.data(),
        .outerSitesStride = wide,
        .grid = grid_.data(),
        .gridStride = wide + 4 * outerReach_ + 8,
        .innerSites = innerSites_.data(),
        .innerColumns = innerColumns_.data(),
        .innerStride = static_cast<int>(wide + 2 * innerReach_ + 8),
        .rows = rows_.data(),
        .rowStride = wide + 2 * kMaxReach + 16,
        .rowBytes = rowBytes_.data(),
    };
    transformCell(job);
}

void GlyphDistanceField::transformExact(const std::uint8_t* coverage, std::uint8_t* bitmap,
                                        Rect rect, int rowLength, int writtenWidth) {
    const int w = rect.width;
    const int h = rect.height;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = coverage + std::ptrdiff_t(y) * rowLength;
        for (int x = 0; x < w; ++x) {
            const auto i = std::size_t(y) * w + x;
            outer_[i] = outerLut_[row[x]];
            inner_[i] = innerLut_[row[x]];
        }
    }

    distanceTransform2d(outer_.data(), w, h);
    distanceTransform2d(inner_.data(), w, h);

    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap + std::ptrdiff_t(y) * rowLength;
        for (int x = 0; x < writtenWidth; ++x) {
            const auto i = std::size_t(y) * w + x;
            row[x] = byteFor(outer_[i], inner_[i]);
        }
    }
}

void GlyphDistanceField::distanceTransform2d(float* grid, int width, int height) {
    if (width > width_ || height > height_) {
        throw ArgumentOutOfRangeException("glyphdistancefield: grid larger than the field");
    }
    // A line all at 0 (on the shape) or all "infinitely far" transforms into
    // itself: most lines of a glyph's cell are such blank padding, and
    // skipping them leaves every value as the transform would write it.
    const auto uniform = [](const float* values, int count) {
        const float first = values[0];
        if (first != 0.0f && first != kInfinity)
            return false;
        return std::all_of(values + 1, values + count, [first](float v) { return v == first; });
    };
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            f_[y] = grid[std::size_t(y) * width + x];
        }
        if (uniform(f_.data(), height))
            continue;
        distanceTransform1d(height);
        for (int y = 0; y < height; ++y) {
            grid[std::size_t(y) * width + x] = d_[y];
        }
    }
    for (int y = 0; y < height; ++y) {
        float* row = grid + std::size_t(y) * width;
        if (uniform(row, width)) {
            std::fill(row, row + width, std::sqrt(row[0]));
            continue;
        }
        std::copy(row, row + width, f_.begin());
        distanceTransform1d(width);
        for (int x = 0; x < width; ++x) {
            row[x] = std::sqrt(d_[x]);
        }
    }
}

void GlyphDistanceField::distanceTransform1d(int length) {
    if (length <= 0) {
        return;
    }
    if (static_cast<std::size_t>(length) > f_.size()) {
        throw ArgumentOutOfRangeException("glyphdistancefield: row longer than the field");
    }
    const float* f = f_.data();
    float* z = z_.data();
    std::int32_t* v = v_.data();

    // Intersection of the parabola rooted at q with the one rooted at r.
    auto intersection = [f](int q, int r) {
        const float numerator =
            (f[q] + static_cast<float>(q * q)) - (f[r] + static_cast<float>(r * r));
        return numerator / static_cast<float>(2 * q - 2 * r);
    };

    int k = 0;
    v[0] = 0;
    z[0] = -kInfinity;
    z[1] = kInfinity;
    for (int q = 1; q < length; ++q) {
        float s = intersection(q, v[k]);
        // k > 0 keeps the index in range; with finite inputs s never falls
        // to the first boundary anyway.
        while (k > 0 && s <= z[k]) {
            --k;
            s = intersection(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kInfinity;
    }

    k = 0;
    for (int p = 0; p < length; ++p) {
        while (z[k + 1] < static_cast<float>(p)) {
            ++k;
        }
        const int offset = p - v[k];
        d_[p] = static_cast<float>(offset * offset) + f[v[k]];
    }
}
