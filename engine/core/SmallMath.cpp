/*
 * Provides sine and terrain drop lookups, a bicubic patch interpolation and a cosine ease. Both
 * tables are built once, inside the accessor functions through which the lookups read them. The
 * lookups fold or clamp their argument to a valid index, so no int reads outside a table.
 */
#include "core/SmallMath.h"

#include <cmath>

namespace {

std::array<float, 4097> buildSineTable() noexcept {
    std::array<float, 4097> table{};
    for (int k = 0; k < 4096; ++k) {
        // Single precision on purpose: label placement was tuned on these values.
        table[k] = std::sin(static_cast<float>(k) * 0.00038349521f);
    }
    // The closing entry is the peak itself, needed because the mirrored quarter reads index 4096.
    table[4096] = 1.0f;
    return table;
}

std::array<int16_t, 1305> buildDropTable() noexcept {
    std::array<int16_t, 1305> table{};
    for (int k = 0; k < 1305; ++k) {
        const float d = static_cast<float>(256 * k);
        const float squared = d * d;
        // Entry 100 stands for 25600 m: 25600² * 6.54443e-8 = 42.9, stored as 43. The last entry
        // is about 7293, well inside int16_t.
        const float drop = static_cast<float>(static_cast<double>(squared) * 6.54443e-8);
        table[k] = static_cast<int16_t>(std::round(drop));
    }
    return table;
}

// Passes through the inner samples: t = 0 gives p1 and t = 1 gives p2, while p0 and p3 only shape
// the slopes.
float catmullRom(float p0, float p1, float p2, float p3, float t) noexcept {
    return p1 + t * (0.5f * (p2 - p0) + t * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
                                             t * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3)));
}

// Filled during static initialisation, before the engine starts.
const std::array<float, 4097>& sineTableInstance = sineTable();
const std::array<int16_t, 1305>& dropTableInstance = curvatureDropTable();

}  // namespace

const std::array<float, 4097>& sineTable() noexcept {
    static const std::array<float, 4097> table = buildSineTable();
    return table;
}

const std::array<int16_t, 1305>& curvatureDropTable() noexcept {
    static const std::array<int16_t, 1305> table = buildDropTable();
    return table;
}

float sinTableLookup(int32_t units) noexcept {
    // Going unsigned makes negative angles wrap: -0x1000 has q = 0 with both quarter bits set, so
    // it reads entry 4096 and gives -1.
    const auto bits = static_cast<uint32_t>(units);
    const uint32_t q = bits & 0xfff;
    const uint32_t index = (bits & 0x1000) ? 4096 - q : q;
    const float value = sineTable()[index];
    return (bits & 0x2000) ? -value : value;
}

int curvatureDrop(int32_t distance) noexcept {
    const auto& table = curvatureDropTable();
    if (distance < 0) {
        return table.front();
    }
    // Rounds down to the step: 25700 m still reads entry 100.
    const auto index = static_cast<std::size_t>(distance / 256);
    return index < table.size() ? table[index] : table.back();
}

float bicubicInterpolate(const std::array<int16_t, 16>& patch, PointF position) noexcept {
    const float fx = position.first;
    const float fy = position.second;
    float v[4];
    // Blends the four rows within each column by fy first; the four results are then blended
    // across by fx.
    for (int c = 0; c < 4; ++c) {
        v[c] = catmullRom(patch[c], patch[4 + c], patch[8 + c], patch[12 + c], fy);
    }
    return catmullRom(v[0], v[1], v[2], v[3], fx);
}

float easeInOutCos(float x) noexcept {
    return static_cast<float>(0.5 - 0.5 * std::cos(3.14159265358979323846 * x));
}
