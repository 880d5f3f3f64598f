/*
 * Packs which data-driven paint values of fill and line layers are constant into a bit mask.
 * Argument order fixes the bits: a fill with only colour and pattern constant gives 1 + 8 = 9.
 */
#include "map/style/LayerProperties.h"

namespace map::style {
namespace {

template <class... Values>
unsigned maskOf(const Values&... values) {
    unsigned mask = 0;
    unsigned bit = 0;
    ((mask |= values.isConstant() ? 1u << bit : 0u, ++bit), ...);
    return mask;
}

}  // namespace

unsigned FillLayerProperties::constantPropertyMask() const {
    const auto& e = evaluated;
    return maskOf(e.fillColor, e.fillOpacity, e.fillOutlineColor, e.fillPattern);
}

unsigned LineLayerProperties::constantPropertyMask() const {
    const auto& e = evaluated;
    return maskOf(e.lineBlur, e.lineColor, e.lineFloorWidth, e.lineGapWidth, e.lineOpacity,
                  e.linePattern, e.lineWidth);
}

}  // namespace map::style
