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

    const int w = rect.width;
    const int h = rect.height;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row =
            bitmap.data() + (std::size_t(rect.top) + y) * rowLength + rect.left;
        for (int x = 0; x < w; ++x) {
            const auto i = std::size_t(y) * w + x;
            const float a = static_cast<float>(row[x] / 255.0);
            if (a == 1.0f) {
                outer_[i] = 0.0f;
                inner_[i] = kInfinity;
            } else if (a == 0.0f) {
                outer_[i] = kInfinity;
                inner_[i] = 0.0f;
            } else {
                outer_[i] = static_cast<float>(std::pow(std::max(0.5 - a, 0.0), 2.0));
                inner_[i] = static_cast<float>(std::pow(std::max(a - 0.5, 0.0), 2.0));
            }
        }
    }

    distanceTransform2d(outer_.data(), w, h);
    distanceTransform2d(inner_.data(), w, h);

    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.data() + (std::size_t(rect.top) + y) * rowLength + rect.left;
        for (int x = 0; x < w; ++x) {
            const auto i = std::size_t(y) * w + x;
            const float value =
                std::round(255.0f - 255.0f * ((outer_[i] - inner_[i]) / radius_ + cutoff_));
            row[x] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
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
