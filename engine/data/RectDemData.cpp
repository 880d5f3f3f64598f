/*
 * Builds and resets one elevation grid, and maps metre offsets to sample indices through cellSize.
 */
#include "data/RectDemData.h"

#include <algorithm>
#include <cmath>

#include "core/WorldMeters.h"

RectDemData::RectDemData(int zoomLevel, float size)
    : samples(kCount, kOffset), zoom(zoomLevel), cellSize(size) {
    for (int i = 0; i < 256; ++i) {
        const float f = static_cast<float>(i) * 0.5f;
        const float square = f * 0.14255f * f;
        const float linear = f * 20.0f;
        lookupTable[i] =
            static_cast<float>(static_cast<double>(square) * 0.5 + static_cast<double>(linear));
    }
}

void RectDemData::clear() {
    // Lowered before the samples go, so the flag does not announce data being erased.
    setLoaded(false);
    std::fill(samples.begin(), samples.end(), kOffset);
}

float RectDemData::cellSizeOf(int zoomLevel) noexcept {
    const float tile =
        static_cast<float>(kEarthCircumference) / static_cast<float>(std::ldexp(1.0, zoomLevel));
    return tile * 0.001953125f;
}

int RectDemData::indexOf(float south, float east) const noexcept {
    // floor, not truncation: an offset of half a cell north gives row -1, stored as 1023, where a
    // cast alone would give 0.
    const int r = std::clamp(static_cast<int>(std::floor(south / cellSize)), -kHalf, kHalf - 1);
    const int c = std::clamp(static_cast<int>(std::floor(east / cellSize)), -kHalf, kHalf - 1);
    return (r + kHalf) * kSide + (c + kHalf);
}
