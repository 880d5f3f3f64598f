/*
 * Declares the background layer as a typed front over LayerBase, with its values held in a
 * separate implementation object. Each setter names a property id, and LayerBase uses
 * visitProperty to reach the matching member in a copy of that object.
 */
#pragma once

#include "map/style/layers/LayerBase.h"

namespace map::style {

struct BackgroundPaintProperties {
    PaintProperty<Color> backgroundColor;
    PaintProperty<float> backgroundOpacity;
};

class BackgroundLayerImpl final : public Layer::Impl {
public:
    using Layer::Impl::Impl;

    /// A background lays out nothing, so nothing about it changes the built geometry.
    bool hasLayoutDifference(const Layer::Impl&) const override { return false; }
    void stringifyLayout(JSONWriter&) const override {}
    const LayerTypeInfo* getTypeInfo() const noexcept override { return &staticTypeInfo; }

    static const LayerTypeInfo staticTypeInfo;

    // LayerBase::cloneRef resets the member of this name, so it has to be called paint.
    BackgroundPaintProperties paint;
};

/// Fills the map with one colour at one opacity.
class BackgroundLayer final : public LayerBase<BackgroundLayer, BackgroundLayerImpl> {
public:
    using Impl = BackgroundLayerImpl;
    // These values are the ids in the property table and in visitProperty; a new one needs an
    // entry in both.
    enum Property : uint8_t { BackgroundColor, BackgroundOpacity };

    explicit BackgroundLayer(const std::string& id);
    explicit BackgroundLayer(Immutable<Impl> impl);

    void setBackgroundColor(const PropertyValue<Color>& v) { setValue(BackgroundColor, v); }
    void setBackgroundOpacity(const PropertyValue<float>& v) { setValue(BackgroundOpacity, v); }
    void setBackgroundColorTransition(const TransitionOptions& t) {
        setTransition(BackgroundColor, t);
    }
    void setBackgroundOpacityTransition(const TransitionOptions& t) {
        setTransition(BackgroundOpacity, t);
    }

    static std::span<const PropertyEntry> propertyTable();

    template <class I, class F>
    static void visitProperty(I& impl, uint8_t id, F&& f) {
        using Transition =
            std::conditional_t<std::is_const_v<I>, const TransitionOptions, TransitionOptions>;
        // The final false is allowData: neither property accepts data-driven values on conversion.
        auto paint = [&](auto& property) {
            f(property.value, static_cast<Transition*>(&property.transition), false);
        };
        switch (id) {
            case BackgroundColor: return paint(impl.paint.backgroundColor);
            case BackgroundOpacity: return paint(impl.paint.backgroundOpacity);
        }
    }
    static void onValueSet(Impl&, uint8_t) {}
};

}  // namespace map::style
