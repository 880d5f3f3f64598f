/*
 * Binds the style names of the line layer to property ids, and compares and writes out its layout.
 * The name table is put into lookup order at compile time, and propertyTable hands out a view of
 * it. hasLayoutDifference and stringifyLayout go through the same five layout values, so a new
 * layout property has to be added to both as well as to the table.
 */
#include "map/style/layers/LineLayer.h"

namespace map::style {
namespace {

using P = LineLayer::Property;
using enum PropertyPlacement;

// The written order is free, since makePropertyTable sorts the entries by hash. A property with a
// transition has two entries under one id, told apart by their placement: LineWidth stands behind
// both line-width and line-width-transition.
constexpr auto lineProperties = makePropertyTable(std::array<PropertyEntry, 15>{{
    {"line-blur", P::LineBlur, Paint},
    {"line-color", P::LineColor, Paint},
    {"line-gap-width", P::LineGapWidth, Paint},
    {"line-opacity", P::LineOpacity, Paint},
    {"line-width", P::LineWidth, Paint},
    {"line-cap", P::LineCap, Layout},
    {"line-join", P::LineJoin, Layout},
    {"line-miter-limit", P::LineMiterLimit, Layout},
    {"line-round-limit", P::LineRoundLimit, Layout},
    {"line-sort-key", P::LineSortKey, Layout},
    {"line-blur-transition", P::LineBlur, Transition},
    {"line-color-transition", P::LineColor, Transition},
    {"line-gap-width-transition", P::LineGapWidth, Transition},
    {"line-opacity-transition", P::LineOpacity, Transition},
    {"line-width-transition", P::LineWidth, Transition},
}});

}  // namespace

const LayerTypeInfo LineLayerImpl::staticTypeInfo = {
    "line",
    LayerTypeInfo::Requirement::Required,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::Required,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::TileKind::Geometry,
};

// The cast is unchecked, so the argument must be the implementation of another line layer.
bool LineLayerImpl::hasLayoutDifference(const Layer::Impl& base) const {
    const auto& other = static_cast<const LineLayerImpl&>(base);
    const auto& l = layout;
    const auto& o = other.layout;
    // For layout values any inequality counts, whether or not the value depends on feature data.
    if (!filter.sameExpression(other.filter) || visibility != other.visibility ||
        !(l.lineCap == o.lineCap) || !(l.lineJoin == o.lineJoin) ||
        !(l.lineMiterLimit == o.lineMiterLimit) || !(l.lineRoundLimit == o.lineRoundLimit) ||
        !(l.lineSortKey == o.lineSortKey)) {
        return true;
    }
    // Paint values are held to a weaker test: a width that changes while neither side is
    // data-driven gives false here, but gives true once one side reads feature data.
    const auto& a = paint;
    const auto& b = other.paint;
    return dataDrivenDifference(a.lineBlur, b.lineBlur) ||
           dataDrivenDifference(a.lineColor, b.lineColor) ||
           dataDrivenDifference(a.lineFloorWidth, b.lineFloorWidth) ||
           dataDrivenDifference(a.lineGapWidth, b.lineGapWidth) ||
           dataDrivenDifference(a.lineOpacity, b.lineOpacity) ||
           dataDrivenDifference(a.linePattern, b.linePattern) ||
           dataDrivenDifference(a.lineWidth, b.lineWidth);
}

// Undefined values write neither key nor value, so a layer without layout settings gives an empty
// object.
void LineLayerImpl::stringifyLayout(JSONWriter& writer) const {
    writer.StartObject();
    writeLayoutValue(writer, "line-cap", layout.lineCap);
    writeLayoutValue(writer, "line-join", layout.lineJoin);
    writeLayoutValue(writer, "line-miter-limit", layout.lineMiterLimit);
    writeLayoutValue(writer, "line-round-limit", layout.lineRoundLimit);
    writeLayoutValue(writer, "line-sort-key", layout.lineSortKey);
    writer.EndObject();
}

LineLayer::LineLayer(const std::string& id, const std::string& source)
    : LayerBase(std::make_shared<Impl>(id, source)) {}

LineLayer::LineLayer(Immutable<Impl> impl) : LayerBase(std::move(impl)) {}

std::span<const PropertyEntry> LineLayer::propertyTable() {
    // The span points at a constant with static storage, so it stays valid after the call.
    return lineProperties;
}

}  // namespace map::style
