/*
 * Holds the property table and type information of the fill kind and decides when a changed fill
 * layer needs its geometry laid out again. Names resolve through the table to ids, which
 * FillLayer::visitProperty maps to members.
 */
#include "map/style/layers/FillLayer.h"

namespace map::style {
namespace {

using P = FillLayer::Property;
using enum PropertyPlacement;

// The sort key is the one layout property and has no transition entry, because visitProperty
// passes a null transition for it and reading such an entry would dereference that pointer.
constexpr auto fillProperties = makePropertyTable(std::array<PropertyEntry, 15>{{
    {"fill-antialias", P::FillAntialias, Paint},
    {"fill-color", P::FillColor, Paint},
    {"fill-opacity", P::FillOpacity, Paint},
    {"fill-outline-color", P::FillOutlineColor, Paint},
    {"fill-pattern", P::FillPattern, Paint},
    {"fill-translate", P::FillTranslate, Paint},
    {"fill-translate-anchor", P::FillTranslateAnchor, Paint},
    {"fill-sort-key", P::FillSortKey, Layout},
    {"fill-antialias-transition", P::FillAntialias, Transition},
    {"fill-color-transition", P::FillColor, Transition},
    {"fill-opacity-transition", P::FillOpacity, Transition},
    {"fill-outline-color-transition", P::FillOutlineColor, Transition},
    {"fill-pattern-transition", P::FillPattern, Transition},
    {"fill-translate-transition", P::FillTranslate, Transition},
    {"fill-translate-anchor-transition", P::FillTranslateAnchor, Transition},
}});

}  // namespace

const LayerTypeInfo FillLayerImpl::staticTypeInfo = {
    "fill",
    LayerTypeInfo::Requirement::Required,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::Required,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::TileKind::Geometry,
};

// The argument is cast without a check, so the caller has to pass the implementation of another
// fill layer.
bool FillLayerImpl::hasLayoutDifference(const Layer::Impl& base) const {
    const auto& other = static_cast<const FillLayerImpl&>(base);
    // A change of filter, visibility or sort key settles the answer before any paint property is
    // compared.
    if (!filter.sameExpression(other.filter) || visibility != other.visibility ||
        !(layout.fillSortKey == other.layout.fillSortKey)) {
        return true;
    }
    const auto& a = paint;
    const auto& b = other.paint;
    // Paint values are compared through dataDrivenDifference rather than plain equality. A new
    // paint property has to be added to this chain, or its changes will not be noticed here.
    return dataDrivenDifference(a.fillAntialias, b.fillAntialias) ||
           dataDrivenDifference(a.fillColor, b.fillColor) ||
           dataDrivenDifference(a.fillOpacity, b.fillOpacity) ||
           dataDrivenDifference(a.fillOutlineColor, b.fillOutlineColor) ||
           dataDrivenDifference(a.fillPattern, b.fillPattern) ||
           dataDrivenDifference(a.fillTranslate, b.fillTranslate) ||
           dataDrivenDifference(a.fillTranslateAnchor, b.fillTranslateAnchor);
}

// Writes an object holding the layout properties alone; paint properties do not appear in it.
void FillLayerImpl::stringifyLayout(JSONWriter& writer) const {
    writer.StartObject();
    writeLayoutValue(writer, "fill-sort-key", layout.fillSortKey);
    writer.EndObject();
}

FillLayer::FillLayer(const std::string& id, const std::string& source)
    : LayerBase(std::make_shared<Impl>(id, source)) {}

FillLayer::FillLayer(Immutable<Impl> impl) : LayerBase(std::move(impl)) {}

std::span<const PropertyEntry> FillLayer::propertyTable() {
    return fillProperties;
}

}  // namespace map::style
