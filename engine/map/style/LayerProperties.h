/*
 * Holds each data-driven paint value as either a constant or an expression, and groups these
 * values in one struct per layer kind. A properties object joins such a struct with the layer
 * implementation and the cross-fade numbers; through the base class its mask tells which values
 * need no evaluation per feature. A reader asks isConstant first, since each accessor fits only
 * one of the two forms.
 */
#pragma once

// The evaluated property sets that render layers build from their style layers and that
// buckets, binders and programs read. Immutable once built.

#include "map/style/Layer.h"
#include "map/style/PropertyValue.h"

#include <array>
#include <variant>

namespace map {

/// A constant, or an expression (of E) still to be evaluated per feature.
template <class T, class E = T>
class PossiblyEvaluatedPropertyValue {
public:
    // Starts as the constant T{}, so a default-built set counts as fully constant: the fill mask
    // is then 15 and the line mask 127.
    PossiblyEvaluatedPropertyValue() : value(T{}) {}
    PossiblyEvaluatedPropertyValue(T constant) : value(std::move(constant)) {}
    PossiblyEvaluatedPropertyValue(style::PropertyExpression<E> expression)
        : value(std::move(expression)) {}

    bool isConstant() const noexcept { return value.index() == 0; }
    // Throws std::bad_variant_access when an expression is held, as expression() does for a
    // constant.
    const T& constant() const { return std::get<0>(value); }
    const style::PropertyExpression<E>& expression() const { return std::get<1>(value); }

private:
    // Index 0 is the constant and index 1 the expression; isConstant and both accessors rely on
    // this order.
    std::variant<T, style::PropertyExpression<E>> value;
};

/// Two values that patterns cross-fade between.
template <class T>
struct Faded {
    T from;
    T to;
};

struct CrossFadeParameters {
    float fromScale = 0;
    float toScale = 0;
    float t = 0;
};

}  // namespace map

namespace map::style {

using FadedImage = Faded<expression::Image>;
/// A pattern: two images to cross-fade, or an expression of the image per feature.
using PossiblyEvaluatedPattern = PossiblyEvaluatedPropertyValue<FadedImage, expression::Image>;

class LayerProperties {
public:
    explicit LayerProperties(Immutable<Layer::Impl> impl) : layerImpl(std::move(impl)) {}
    virtual ~LayerProperties() = default;

    /// Bit n set when the n-th data-driven member currently holds a constant.
    virtual unsigned constantPropertyMask() const { return 0; }

    Immutable<Layer::Impl> layerImpl;
    // No constructor here takes this, so it stays 0 until set from outside.
    uint8_t renderPasses = 0;
};

struct FillPaintEvaluated {
    bool fillAntialias = false;
    PossiblyEvaluatedPropertyValue<Color> fillColor;
    PossiblyEvaluatedPropertyValue<float> fillOpacity;
    PossiblyEvaluatedPropertyValue<Color> fillOutlineColor;
    PossiblyEvaluatedPattern fillPattern;
    std::array<float, 2> fillTranslate{};
    TranslateAnchorType fillTranslateAnchor = TranslateAnchorType::Map;
};

// The mask function lists these members in this order, lineBlur as bit 0 to lineWidth as bit 6; a
// member added here must be added there too.
struct LinePaintEvaluated {
    PossiblyEvaluatedPropertyValue<float> lineBlur;
    PossiblyEvaluatedPropertyValue<Color> lineColor;
    PossiblyEvaluatedPropertyValue<float> lineFloorWidth;
    PossiblyEvaluatedPropertyValue<float> lineGapWidth;
    PossiblyEvaluatedPropertyValue<float> lineOpacity;
    PossiblyEvaluatedPattern linePattern;
    PossiblyEvaluatedPropertyValue<float> lineWidth;
};

// Has plain values only, so the background keeps the base mask of 0, which here means no
// data-driven members rather than members that are expressions.
struct BackgroundPaintEvaluated {
    Color backgroundColor;
    float backgroundOpacity = 0;
};

class FillLayerProperties final : public LayerProperties {
public:
    // Leaves the evaluated values at their defaults, among them an opacity of 0.
    explicit FillLayerProperties(Immutable<Layer::Impl> impl) : LayerProperties(std::move(impl)) {}
    FillLayerProperties(Immutable<Layer::Impl> impl, CrossFadeParameters crossfade_,
                        FillPaintEvaluated evaluated_)
        : LayerProperties(std::move(impl)), crossfade(crossfade_), evaluated(std::move(evaluated_)) {}

    unsigned constantPropertyMask() const override;

    CrossFadeParameters crossfade;
    FillPaintEvaluated evaluated;
};

class LineLayerProperties final : public LayerProperties {
public:
    explicit LineLayerProperties(Immutable<Layer::Impl> impl) : LayerProperties(std::move(impl)) {}
    LineLayerProperties(Immutable<Layer::Impl> impl, CrossFadeParameters crossfade_,
                        LinePaintEvaluated evaluated_)
        : LayerProperties(std::move(impl)), crossfade(crossfade_), evaluated(std::move(evaluated_)) {}

    unsigned constantPropertyMask() const override;

    CrossFadeParameters crossfade;
    LinePaintEvaluated evaluated;
};

class BackgroundLayerProperties final : public LayerProperties {
public:
    explicit BackgroundLayerProperties(Immutable<Layer::Impl> impl)
        : LayerProperties(std::move(impl)) {}
    BackgroundLayerProperties(Immutable<Layer::Impl> impl, CrossFadeParameters crossfade_,
                              BackgroundPaintEvaluated evaluated_)
        : LayerProperties(std::move(impl)), crossfade(crossfade_), evaluated(evaluated_) {}

    CrossFadeParameters crossfade;
    BackgroundPaintEvaluated evaluated;
};

}  // namespace map::style
