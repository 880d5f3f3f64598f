#pragma once

// Paint values of one fill or line layer as the map shaders read them: four
// bytes per vertex where a value depends on feature data, one vec4 uniform
// where it is the same for the whole layer.

#include "map/style/LayerProperties.h"
#include "map/tile/GeometryTileFeature.h"

#include <gfx/gfx.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map {

/// Four normalised bytes: a premultiplied colour or four parameters.
using PackedBytes = std::array<uint8_t, 4>;
/// Red in the lowest byte; each channel times 255, truncated.
PackedBytes packColor(const Color& color);

/// One property's value for one feature: a constant, or an expression
/// evaluated per feature (without a zoom, or once at the middle of the
/// bucket's zoom range when it also depends on the zoom).
template <class T>
class PaintPropertyBinder {
public:
    virtual ~PaintPropertyBinder() = default;
    virtual std::optional<T> evaluateFeature(const GeometryTileFeature& feature,
                                             const CanonicalTileID& tile) const = 0;
    virtual std::optional<T> constantValue() const = 0;
    /// How far `zoom` lies between the ends of the binder's zoom range.
    virtual float interpolationFactor(float zoom) const = 0;

    /// The binder for a possibly-evaluated value at the bucket's zoom.
    static std::unique_ptr<PaintPropertyBinder> create(const PossiblyEvaluatedPropertyValue<T>& value,
                                                       float zoom, T defaultValue);
};

template <class T>
class ConstantPaintPropertyBinder final : public PaintPropertyBinder<T> {
public:
    explicit ConstantPaintPropertyBinder(T constant) : constant_(std::move(constant)) {}
    std::optional<T> evaluateFeature(const GeometryTileFeature&, const CanonicalTileID&) const override {
        return std::nullopt;
    }
    std::optional<T> constantValue() const override { return constant_; }
    float interpolationFactor(float) const override { return 0; }

private:
    T constant_;
};

template <class T>
class SourceFunctionPaintPropertyBinder final : public PaintPropertyBinder<T> {
public:
    SourceFunctionPaintPropertyBinder(style::PropertyExpression<T> expression, T defaultValue)
        : expression_(std::move(expression)), default_(std::move(defaultValue)) {}
    std::optional<T> evaluateFeature(const GeometryTileFeature& feature,
                                     const CanonicalTileID& tile) const override {
        style::expression::EvaluationContext context(&feature);
        context.tileId = &tile;
        return expression_.evaluate(context, default_);
    }
    std::optional<T> constantValue() const override { return std::nullopt; }
    float interpolationFactor(float) const override { return 0; }

private:
    style::PropertyExpression<T> expression_;
    T default_;
};

template <class T>
class CompositeFunctionPaintPropertyBinder final : public PaintPropertyBinder<T> {
public:
    CompositeFunctionPaintPropertyBinder(style::PropertyExpression<T> expression, T defaultValue,
                                         float zoom)
        : expression_(std::move(expression)), default_(std::move(defaultValue)),
          range_(zoom, zoom + 1) {}
    std::optional<T> evaluateFeature(const GeometryTileFeature& feature,
                                     const CanonicalTileID& tile) const override {
        // Once per feature at the middle of the bucket's range: the value does
        // not follow the drawing zoom.
        style::expression::EvaluationContext context((range_.first + range_.second) / 2, &feature);
        context.tileId = &tile;
        return expression_.evaluate(context, default_);
    }
    std::optional<T> constantValue() const override { return std::nullopt; }
    float interpolationFactor(float zoom) const override {
        const float z = expression_.useIntegerZoom ? std::floor(zoom) : zoom;
        return std::clamp(expression_.interpolationFactor(range_, z), 0.0f, 1.0f);
    }

private:
    style::PropertyExpression<T> expression_;
    T default_;
    std::pair<float, float> range_;
};

template <class T>
std::unique_ptr<PaintPropertyBinder<T>> PaintPropertyBinder<T>::create(
    const PossiblyEvaluatedPropertyValue<T>& value, float zoom, T defaultValue) {
    if (value.isConstant())
        return std::make_unique<ConstantPaintPropertyBinder<T>>(value.constant());
    if (value.expression().isZoomConstant())
        return std::make_unique<SourceFunctionPaintPropertyBinder<T>>(value.expression(),
                                                                      std::move(defaultValue));
    return std::make_unique<CompositeFunctionPaintPropertyBinder<T>>(
        value.expression(), std::move(defaultValue), zoom);
}

/// The paint of one layer in a bucket: per-vertex bytes on gfx's Color0
/// (colour, key "0") or Color2 (parameters, key "2"), or a uniform.
class BgfxPropertyBinder {
public:
    enum Kind : uint8_t { PerVertex = 1, Uniform = 2 };

    BgfxPropertyBinder(gfx::Attrib::Enum attribute, std::string key)
        : attribute_(attribute), key_(std::move(key)) {}
    virtual ~BgfxPropertyBinder() = default;

    gfx::Attrib::Enum attribute() const { return attribute_; }
    Kind kind() const { return kind_; }
    const std::string& key() const { return key_; }
    /// The bytes of one feature (per-vertex binders).
    virtual PackedBytes featureBytes(const GeometryTileFeature& feature,
                                     const CanonicalTileID& tile) const = 0;
    /// The four floats of the uniform, fixed when the binder was built.
    const std::array<float, 4>& uniformValue() const { return uniform_; }

    /// Adds the binder's four normalised bytes to a vertex layout.
    gfx::VertexLayout& appendAttribute(gfx::VertexLayout& layout) const;
    /// Writes the feature's bytes into `bytes` (one entry per vertex) from
    /// `first` to the end; nothing for a uniform binder.
    void writeVertexAttributes(std::vector<PackedBytes>& bytes, std::size_t first,
                               const GeometryTileFeature& feature, const CanonicalTileID& tile) const;
    /// Sets the uniform (uniform binders only).
    void applyUniform(gfx::UniformHandle handle) const;
    virtual std::string uniformText() const { return {}; }

protected:
    Kind kind_ = Uniform;
    std::array<float, 4> uniform_{};

private:
    gfx::Attrib::Enum attribute_;
    std::string key_;
};

/// The colour of a fill (fill-color) or a line (line-color).
class ColorPropertyBinder final : public BgfxPropertyBinder {
public:
    ColorPropertyBinder(const PossiblyEvaluatedPropertyValue<Color>& color, float zoom);
    PackedBytes featureBytes(const GeometryTileFeature& feature,
                             const CanonicalTileID& tile) const override;
    std::string uniformText() const override;

private:
    std::unique_ptr<PaintPropertyBinder<Color>> color_;
};

/// Fill parameters: (0, fill-opacity, 0, 0).
class FillParamsPropertyBinder final : public BgfxPropertyBinder {
public:
    FillParamsPropertyBinder(const style::FillPaintEvaluated& paint, float zoom);
    PackedBytes featureBytes(const GeometryTileFeature& feature,
                             const CanonicalTileID& tile) const override;
    std::string uniformText() const override;

private:
    std::unique_ptr<PaintPropertyBinder<float>> opacity_;
};

/// Line parameters: blur, opacity, gap width and width in pixels. The vertex
/// bytes hold blur / 16, opacity, gap width / 64 and width / 64 (each limited
/// to 0..1), so data-driven widths up to 64 pixels draw as given.
class LineParamsPropertyBinder final : public BgfxPropertyBinder {
public:
    static constexpr float kBlurRange = 16.0f;
    static constexpr float kWidthRange = 64.0f;

    LineParamsPropertyBinder(const style::LinePaintEvaluated& paint, float zoom);
    PackedBytes featureBytes(const GeometryTileFeature& feature,
                             const CanonicalTileID& tile) const override;
    std::string uniformText() const override;

private:
    std::unique_ptr<PaintPropertyBinder<float>> blur_, opacity_, gapWidth_, width_;
};

/// The colour and parameters binders of one layer, in that order.
using LayerBinders = std::vector<std::unique_ptr<BgfxPropertyBinder>>;
LayerBinders createBinders(const style::LayerProperties& properties, float zoom);
/// The shader variant of the binders: the keys of the per-vertex ones joined
/// ("", "0", "2" or "02").
std::string variantKey(const LayerBinders& binders);

}  // namespace map
