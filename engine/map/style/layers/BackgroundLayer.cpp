/*
 * Supplies the constant data of the background kind, its property names and its type information,
 * which the base class and the implementation class hand out. The constructors only pass an
 * implementation on to LayerBase.
 */
#include "map/style/layers/BackgroundLayer.h"

namespace map::style {
namespace {

using P = BackgroundLayer::Property;
using enum PropertyPlacement;

// A property and its transition share one id, so the placement has to tell them apart once the
// name is found.
constexpr auto backgroundProperties = makePropertyTable(std::array<PropertyEntry, 4>{{
    {"background-color", P::BackgroundColor, Paint},
    {"background-opacity", P::BackgroundOpacity, Paint},
    {"background-color-transition", P::BackgroundColor, Transition},
    {"background-opacity-transition", P::BackgroundOpacity, Transition},
}});

}  // namespace

const LayerTypeInfo BackgroundLayerImpl::staticTypeInfo = {
    "background",
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::Requirement::NotRequired,
    LayerTypeInfo::TileKind::NotRequired,
};

BackgroundLayer::BackgroundLayer(const std::string& id)
    : LayerBase(std::make_shared<Impl>(id, std::string())) {}

BackgroundLayer::BackgroundLayer(Immutable<Impl> impl) : LayerBase(std::move(impl)) {}

std::span<const PropertyEntry> BackgroundLayer::propertyTable() {
    return backgroundProperties;
}

}  // namespace map::style
