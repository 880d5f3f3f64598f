/*
 * Declares the fill layer: typed setters on the outside, and an implementation object with layout
 * and paint values inside. A setter passes its property id to LayerBase, which copies the
 * implementation, changes the member that visitProperty selects and installs the copy. The same
 * ids link the property table to the members, so access by name and by setter ends at the same
 * place.
 */
#pragma once

#include "map/style/layers/LayerBase.h"

namespace map::style {

// Kept apart from the paint values because cloneRef copies the layout but resets the paint.
struct FillLayoutProperties {
    PropertyValue<float> fillSortKey;
};

// Each member pairs a value with its transition options, and visitProperty hands both out
// together.
struct FillPaintProperties {
    PaintProperty<bool> fillAntialias;
    PaintProperty<Color> fillColor;
    PaintProperty<float> fillOpacity;
    PaintProperty<Color> fillOutlineColor;
    PaintProperty<expression::Image> fillPattern;
    PaintProperty<std::array<float, 2>> fillTranslate;
    PaintProperty<TranslateAnchorType> fillTranslateAnchor;
};

// Copied whole on every change made through LayerBase, so it has to stay copyable.
class FillLayerImpl final : public Layer::Impl {
public:
    using Layer::Impl::Impl;

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;
    const LayerTypeInfo* getTypeInfo() const noexcept override { return &staticTypeInfo; }

    static const LayerTypeInfo staticTypeInfo;

    FillLayoutProperties layout;
    // LayerBase::cloneRef assigns an empty value to this member by name.
    FillPaintProperties paint;
};

/// Draws the polygons of a source layer as filled areas.
class FillLayer final : public LayerBase<FillLayer, FillLayerImpl> {
public:
    using Impl = FillLayerImpl;
    // The ids are shared by the property table, the setters and visitProperty. A new property
    // needs an enumerator, a table entry and a case in the switch.
    enum Property : uint8_t {
        FillAntialias,
        FillColor,
        FillOpacity,
        FillOutlineColor,
        FillPattern,
        FillTranslate,
        FillTranslateAnchor,
        FillSortKey,
    };

    FillLayer(const std::string& id, const std::string& source);
    explicit FillLayer(Immutable<Impl> impl);

    void setFillAntialias(const PropertyValue<bool>& v) { setValue(FillAntialias, v); }
    void setFillColor(const PropertyValue<Color>& v) { setValue(FillColor, v); }
    void setFillOpacity(const PropertyValue<float>& v) { setValue(FillOpacity, v); }
    void setFillOutlineColor(const PropertyValue<Color>& v) { setValue(FillOutlineColor, v); }
    void setFillPattern(const PropertyValue<expression::Image>& v) { setValue(FillPattern, v); }
    void setFillTranslate(const PropertyValue<std::array<float, 2>>& v) {
        setValue(FillTranslate, v);
    }
    void setFillTranslateAnchor(const PropertyValue<TranslateAnchorType>& v) {
        setValue(FillTranslateAnchor, v);
    }
    // There is no matching transition setter, as the sort key stores no transition options.
    void setFillSortKey(const PropertyValue<float>& v) { setValue(FillSortKey, v); }

    void setFillAntialiasTransition(const TransitionOptions& t) { setTransition(FillAntialias, t); }
    void setFillColorTransition(const TransitionOptions& t) { setTransition(FillColor, t); }
    void setFillOpacityTransition(const TransitionOptions& t) { setTransition(FillOpacity, t); }
    void setFillOutlineColorTransition(const TransitionOptions& t) {
        setTransition(FillOutlineColor, t);
    }
    void setFillPatternTransition(const TransitionOptions& t) { setTransition(FillPattern, t); }
    void setFillTranslateTransition(const TransitionOptions& t) { setTransition(FillTranslate, t); }
    void setFillTranslateAnchorTransition(const TransitionOptions& t) {
        setTransition(FillTranslateAnchor, t);
    }

    static std::span<const PropertyEntry> propertyTable();

    template <class I, class F>
    static void visitProperty(I& impl, uint8_t id, F&& f) {
        using Transition =
            std::conditional_t<std::is_const_v<I>, const TransitionOptions, TransitionOptions>;
        // allowData tells the converter whether values may depend on feature data. Colour,
        // opacity, outline colour, pattern and sort key allow it; antialias, translate and its
        // anchor do not.
        auto paint = [&](auto& property, bool allowData) {
            f(property.value, static_cast<Transition*>(&property.transition), allowData);
        };
        switch (id) {
            case FillAntialias: return paint(impl.paint.fillAntialias, false);
            case FillColor: return paint(impl.paint.fillColor, true);
            case FillOpacity: return paint(impl.paint.fillOpacity, true);
            case FillOutlineColor: return paint(impl.paint.fillOutlineColor, true);
            case FillPattern: return paint(impl.paint.fillPattern, true);
            case FillTranslate: return paint(impl.paint.fillTranslate, false);
            case FillTranslateAnchor: return paint(impl.paint.fillTranslateAnchor, false);
            // The null pointer marks a property without transition: setTransition skips it, while
            // transitionOf and reading a transition entry would dereference it.
            case FillSortKey:
                return f(impl.layout.fillSortKey, static_cast<Transition*>(nullptr), true);
        }
    }
    // Nothing here mirrors a property value, so there is nothing to update.
    static void onValueSet(Impl&, uint8_t) {}
};

}  // namespace map::style
