// unity: alone (compiled with its own options)
#include "core/GlyphDistanceField.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/Exceptions.h"

namespace {

// The largest finite float stands for "infinitely far": true infinity would
// turn the parabola intersections into inf - inf = NaN.
constexpr float kInfinity = std::numeric_limits<float>::max();
// Beyond this reach (pixels) the bounded transform would cost more than the
// exact one.
constexpr int kMaxReach = 24;

int roundUp8(int n) { return (n + 7) & ~7; }

// The row loops below work in blocks of eight floats: one AVX2 register,
// two SSE ones. The AVX2 copies are chosen at load time where the processor
// has it; without FMA contraction both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ROW_LOOP [[gnu::target_clones("avx2", "default")]]
#else
#define ROW_LOOP
#endif

/// out[x] = the byte for the squared distance squared[x], signed + outside
/// and - inside, for n (a multiple of 8) values: the value byteFor computes
/// (outer - inner is d or -d exactly), rounded as roundedByte rounds it.
ROW_LOOP void fieldBytes(std::uint8_t* __restrict out, const float* __restrict squared, float sign,
                float radius, float cutoff, int n) {
    for (int x = 0; x < n; x += 8)
        for (int k = 0; k < 8; ++k) {
            float v = 255.0f - 255.0f * (sign * std::sqrt(squared[x + k]) / radius + cutoff);
            v = std::min(std::max(0.0f, v), 255.0f);  // NaN becomes 0
            // Half rounds away from zero, as roundedByte (exact in double).
            out[x + k] = static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
        }
}

/// row[x] = bytes[x] where copy[x] lies on the chosen side of the edge (a
/// byte of 128 or more is inside), for n values. Both bytes are read before
/// the choice, or the compiler would not use vector instructions.
void blendSide(std::uint8_t* __restrict row, const std::uint8_t* __restrict bytes,
               const std::uint8_t* __restrict copy, bool inside, int n) {
    const int n8 = n & ~7;
    if (inside) {
        for (int x = 0; x < n8; x += 8)
            for (int k = 0; k < 8; ++k) {
                const std::uint8_t mine = bytes[x + k], kept = row[x + k];
                row[x + k] = copy[x + k] >= 128 ? mine : kept;
            }
    } else {
        for (int x = 0; x < n8; x += 8)
            for (int k = 0; k < 8; ++k) {
                const std::uint8_t mine = bytes[x + k], kept = row[x + k];
                row[x + k] = copy[x + k] < 128 ? mine : kept;
            }
    }
    for (int x = n8; x < n; ++x)
        if ((copy[x] >= 128) == inside)
            row[x] = bytes[x];
}

/// The bounding box of the pixels of a cell at or above a threshold, grown a
/// row at a time (right < 0: none yet).
struct Box {
    int left, top, right, bottom;
    void include(const std::uint8_t* row, int n, int y, std::uint8_t threshold) {
        int first = 0;
        while (first < n && row[first] < threshold)
            ++first;
        if (first == n)
            return;
        int last = n - 1;
        while (row[last] < threshold)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
};

/// The largest of n bytes (0 for none).
std::uint8_t largestByte(const std::uint8_t* row, int n) {
    std::uint8_t most = 0;
    for (int x = 0; x < n; ++x)
        most = std::max(most, row[x]);
    return most;
}

/// row[x] = the inside byte where copy[x] >= 128, else the outside byte.
void saturate(std::uint8_t* __restrict row, const std::uint8_t* __restrict copy,
              std::uint8_t insideByte, std::uint8_t outsideByte, int n) {
    const int n8 = n & ~7;
    for (int x = 0; x < n8; x += 8)
        for (int k = 0; k < 8; ++k)
            row[x + k] = copy[x + k] >= 128 ? insideByte : outsideByte;
    for (int x = n8; x < n; ++x)
        row[x] = copy[x] >= 128 ? insideByte : outsideByte;
}

/// out[x] = min(out[x], min(a[x], b[x]) + add) for n (a multiple of 8) values,
/// in blocks of eight the compiler turns into vector instructions.
ROW_LOOP void minShifted(float* __restrict out, const float* a, const float* b, float add, int n) {
    for (int x = 0; x < n; x += 8)
        for (int k = 0; k < 8; ++k)
            out[x + k] = std::min(out[x + k], std::min(a[x + k], b[x + k]) + add);
}

}  // namespace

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
        const int most = std::max(outerReach_, innerReach_);
        fieldStride_ = roundUp8(width_) + 2 * most;
        const auto rows = static_cast<std::size_t>(height_ + 2 * most);
        source_.resize(cells);
        sites_.resize(rows * static_cast<std::size_t>(fieldStride_));
        field_.resize(rows * static_cast<std::size_t>(fieldStride_));
        fieldBytes_.resize(static_cast<std::size_t>(fieldStride_));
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

void GlyphDistanceField::boundedField(const float* lut, Rect window, int cellWidth,
                                      int cellHeight, int reach) {
    const int w8 = roundUp8(window.width);
    const int stride = fieldStride_;
    // Sites: the window's columns (blank up to the multiple of 8), `reach`
    // rows above and below it; nothing outside the cell.
    for (int y = -reach; y < window.height + reach; ++y) {
        float* row = sites_.data() + std::size_t(y + reach) * stride;
        const int cy = window.top + y;
        int x = 0;
        if (cy >= 0 && cy < cellHeight) {
            const std::uint8_t* bytes =
                source_.data() + std::size_t(cy) * cellWidth + window.left;
            for (; x < window.width; ++x)
                row[x] = lut[bytes[x]];
        }
        std::fill(row + x, row + w8, kInfinity);
    }
    // Down the columns, into field_ with `reach` blank columns on each side.
    for (int y = 0; y < window.height; ++y) {
        float* out = field_.data() + std::size_t(y) * stride + reach;
        std::fill(out - reach, out, kInfinity);
        std::fill(out + w8, out + w8 + reach, kInfinity);
        const float* centre = sites_.data() + std::size_t(y + reach) * stride;
        std::copy(centre, centre + w8, out);
        for (int d = 1; d <= reach; ++d)
            minShifted(out, centre - std::size_t(d) * stride, centre + std::size_t(d) * stride,
                       static_cast<float>(d * d), w8);
    }
    // Along the rows, back into sites_ (no longer needed) at the window's origin.
    for (int y = 0; y < window.height; ++y) {
        const float* in = field_.data() + std::size_t(y) * stride + reach;
        float* out = sites_.data() + std::size_t(y) * stride;
        std::copy(in, in + w8, out);
        for (int d = 1; d <= reach; ++d)
            minShifted(out, in - d, in + d, static_cast<float>(d * d), w8);
    }
}

void GlyphDistanceField::transform(std::span<std::uint8_t> bitmap, Rect rect, int rowLength) {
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
        static_cast<unsigned long long>(end) > bitmap.size()) {
        throw ArgumentOutOfRangeException("glyphdistancefield: cell outside the bitmap");
    }

    if (outerReach_ < 0 || innerReach_ < 0) {
        transformExact(bitmap, rect, rowLength);
        return;
    }

    // The cell's coverage, with the boxes of its ink and of its inside; then
    // every pixel saturated: the outside at 0 distance inside, the inside at
    // 0 distance outside (a byte below 128 lies outside).
    const int w = rect.width;
    const int h = rect.height;
    const float far = std::sqrt(kInfinity);
    const std::uint8_t outsideByte = byteFor(far, 0.0f);
    const std::uint8_t insideByte = byteFor(0.0f, far);
    Box ink{w, h, -1, -1};
    Box in{w, h, -1, -1};
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.data() + (std::size_t(rect.top) + y) * rowLength + rect.left;
        std::uint8_t* copy = source_.data() + std::size_t(y) * w;
        std::copy(row, row + w, copy);
        // Most rows of a cell are blank padding: their largest byte says so
        // in a few vector instructions, without a search from either end.
        const std::uint8_t most = largestByte(copy, w);
        if (most >= 1)
            ink.include(copy, w, y, 1);
        if (most >= 128)
            in.include(copy, w, y, 128);
        saturate(row, copy, insideByte, outsideByte, w);
    }

    // Then the pixels within reach of a site, from their bounded distances.
    const auto window = [w, h](int left, int top, int right, int bottom, int reach) {
        const int l = std::max(left - reach, 0), t = std::max(top - reach, 0);
        return Rect{l, t, std::min(right + reach, w - 1) - l + 1,
                    std::min(bottom + reach, h - 1) - t + 1};
    };
    const auto fill = [&](const float* lut, Rect win, int reach, bool inside) {
        boundedField(lut, win, w, h, reach);
        for (int y = 0; y < win.height; ++y) {
            const std::uint8_t* copy = source_.data() + std::size_t(win.top + y) * w + win.left;
            std::uint8_t* row = bitmap.data() +
                                (std::size_t(rect.top) + win.top + y) * rowLength + rect.left +
                                win.left;
            std::uint8_t* bytes = fieldBytes_.data();
            fieldBytes(bytes, sites_.data() + std::size_t(y) * fieldStride_,
                       inside ? -1.0f : 1.0f, radius_, cutoff_, roundUp8(win.width));
            blendSide(row, bytes, copy, inside, win.width);
        }
    };
    if (ink.right >= 0)
        fill(outerLut_, window(ink.left, ink.top, ink.right, ink.bottom, outerReach_), outerReach_,
             false);
    if (in.right >= 0)
        fill(innerLut_, window(in.left, in.top, in.right, in.bottom, innerReach_), innerReach_,
             true);
}

void GlyphDistanceField::transformExact(std::span<std::uint8_t> bitmap, Rect rect, int rowLength) {
    const int w = rect.width;
    const int h = rect.height;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row =
            bitmap.data() + (std::size_t(rect.top) + y) * rowLength + rect.left;
        for (int x = 0; x < w; ++x) {
            const auto i = std::size_t(y) * w + x;
            outer_[i] = outerLut_[row[x]];
            inner_[i] = innerLut_[row[x]];
        }
    }

    distanceTransform2d(outer_.data(), w, h);
    distanceTransform2d(inner_.data(), w, h);

    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.data() + (std::size_t(rect.top) + y) * rowLength + rect.left;
        for (int x = 0; x < w; ++x) {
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
