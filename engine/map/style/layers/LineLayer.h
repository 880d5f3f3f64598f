/*
 * Holds the values of a line layer and routes access to them through small numeric ids. A setter
 * passes its id and value to the base class, and visitProperty turns such an id into the matching
 * member, its transition if it has one, and a flag for feature data. onValueSet then carries a new
 * line width over to the floor width. A new property needs an id, a member and a case in the
 * switch, and a name in the table if styles are to set it.
 */
#pragma once

#include "map/style/layers/LayerBase.h"

namespace map::style {

// Plain values without transitions; visitProperty passes a null transition for them.
struct LineLayoutProperties {
    PropertyValue<LineCapType> lineCap;
    PropertyValue<LineJoinType> lineJoin;
    PropertyValue<float> lineMiterLimit;
    PropertyValue<float> lineRoundLimit;
    PropertyValue<float> lineSortKey;
};

// Each member pairs a value with its transition, and visitProperty hands out both.
struct LinePaintProperties {
    PaintProperty<float> lineBlur;
    PaintProperty<Color> lineColor;
    /// Always the value last given to line-width; it has no name of its own.
    PaintProperty<float> lineFloorWidth;
    PaintProperty<float> lineGapWidth;
    PaintProperty<float> lineOpacity;
    /// Never set from a style; stays undefined.
    PaintProperty<expression::Image> linePattern;
    PaintProperty<float> lineWidth;
};

class LineLayerImpl final : public Layer::Impl {
public:
    using Layer::Impl::Impl;

    bool hasLayoutDifference(const Layer::Impl& other) const override;
    void stringifyLayout(JSONWriter& writer) const override;
    // The address of the one static object is returned, so layers of this kind share it.
    const LayerTypeInfo* getTypeInfo() const noexcept override { return &staticTypeInfo; }

    static const LayerTypeInfo staticTypeInfo;

    LineLayoutProperties layout;
    LinePaintProperties paint;
};

/// Draws the lines of a source layer as stroked lines.
class LineLayer final : public LayerBase<LineLayer, LineLayerImpl> {
public:
    using Impl = LineLayerImpl;
    // The ids cover paint and layout in one sequence, because visitProperty receives just the
    // number and has to find the member from it.
    enum Property : uint8_t {
        LineBlur,
        LineColor,
        LineFloorWidth,
        LineGapWidth,
        LineOpacity,
        LinePattern,
        LineWidth,
        LineCap,
        LineJoin,
        LineMiterLimit,
        LineRoundLimit,
        LineSortKey,
    };

    LineLayer(const std::string& id, const std::string& source);
    explicit LineLayer(Immutable<Impl> impl);

    void setLineBlur(const PropertyValue<float>& v) { setValue(LineBlur, v); }
    void setLineColor(const PropertyValue<Color>& v) { setValue(LineColor, v); }
    void setLineGapWidth(const PropertyValue<float>& v) { setValue(LineGapWidth, v); }
    void setLineOpacity(const PropertyValue<float>& v) { setValue(LineOpacity, v); }
    /// Also sets the floor width.
    void setLineWidth(const PropertyValue<float>& v) { setValue(LineWidth, v); }
    void setLineCap(const PropertyValue<LineCapType>& v) { setValue(LineCap, v); }
    void setLineJoin(const PropertyValue<LineJoinType>& v) { setValue(LineJoin, v); }
    void setLineMiterLimit(const PropertyValue<float>& v) { setValue(LineMiterLimit, v); }
    void setLineRoundLimit(const PropertyValue<float>& v) { setValue(LineRoundLimit, v); }
    void setLineSortKey(const PropertyValue<float>& v) { setValue(LineSortKey, v); }

    void setLineBlurTransition(const TransitionOptions& t) { setTransition(LineBlur, t); }
    void setLineColorTransition(const TransitionOptions& t) { setTransition(LineColor, t); }
    void setLineGapWidthTransition(const TransitionOptions& t) { setTransition(LineGapWidth, t); }
    void setLineOpacityTransition(const TransitionOptions& t) { setTransition(LineOpacity, t); }
    void setLineWidthTransition(const TransitionOptions& t) { setTransition(LineWidth, t); }

    static std::span<const PropertyEntry> propertyTable();

    template <class I, class F>
    static void visitProperty(I& impl, uint8_t id, F&& f) {
        using Transition =
            std::conditional_t<std::is_const_v<I>, const TransitionOptions, TransitionOptions>;
        // Paint properties come with their transition and with feature data allowed. For a const
        // implementation the transition pointer is const too, so a reading visitor cannot change
        // it.
        auto paint = [&](auto& property) {
            f(property.value, static_cast<Transition*>(&property.transition), true);
        };
        // Layout values have no transition, so the visitor must test the pointer before using it.
        auto layout = [&](auto& value, bool allowData) {
            f(value, static_cast<Transition*>(nullptr), allowData);
        };
        // The branches pass different value types, so the visitor must compile for each of them,
        // though one call runs a single branch. An id outside the enumeration matches no case and
        // the visitor is not called.
        switch (id) {
            case LineBlur: return paint(impl.paint.lineBlur);
            case LineColor: return paint(impl.paint.lineColor);
            case LineFloorWidth: return paint(impl.paint.lineFloorWidth);
            case LineGapWidth: return paint(impl.paint.lineGapWidth);
            case LineOpacity: return paint(impl.paint.lineOpacity);
            case LinePattern: return paint(impl.paint.linePattern);
            case LineWidth: return paint(impl.paint.lineWidth);
            case LineCap: return layout(impl.layout.lineCap, false);
            // Join and sort key may read feature data; cap, miter limit and round limit may not.
            case LineJoin: return layout(impl.layout.lineJoin, true);
            case LineMiterLimit: return layout(impl.layout.lineMiterLimit, false);
            case LineRoundLimit: return layout(impl.layout.lineRoundLimit, false);
            case LineSortKey: return layout(impl.layout.lineSortKey, true);
        }
    }
    // Has to run after the new width is stored, because it copies from the implementation and not
    // from an argument. Other ids leave the object as it is.
    static void onValueSet(Impl& impl, uint8_t id) {
        if (id == LineWidth)
            impl.paint.lineFloorWidth.value = impl.paint.lineWidth.value;
    }
};

}  // namespace map::style
