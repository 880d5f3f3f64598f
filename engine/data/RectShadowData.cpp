/*
 * Fills a shadow grid with neutral shade and zero seeds, at construction and in clear, which also
 * sets changed again.
 */
#include "data/RectShadowData.h"

#include <algorithm>

#include "data/RectDemData.h"

RectShadowData::RectShadowData(int zoomLevel, float size)
    : shade(RectDemData::kCount, 128),
      rowSeeds(RectDemData::kSide),
      zoom(zoomLevel),
      cellSize(size) {}

void RectShadowData::clear() {
    std::fill(shade.begin(), shade.end(), uint8_t{128});
    std::fill(rowSeeds.begin(), rowSeeds.end(), RowSeed{});
    changed = true;
}
