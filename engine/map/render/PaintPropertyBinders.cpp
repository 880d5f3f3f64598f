/*
 * Turns the paint of a fill or line layer into what its shader reads. createBinders makes a colour
 * binder and a parameters binder, and each settles in its constructor whether it is per-vertex or
 * uniform. A per-vertex binder evaluates a feature, packs the result into four bytes and writes
 * them over that feature's vertices; a uniform binder sends four floats stored at construction.
 * variantKey lists the per-vertex binders, so that the chosen program reads each value from where
 * it was put.
 */
#include "map/render/PaintPropertyBinders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace map {
namespace {

const Color kOpaqueBlack{0, 0, 0, 1};

// NaN becomes 0 before the clamp, because std::clamp would let it through and std::lround gives no
// usable result for it. The value is rounded: 0.5 gives 127.5 and so 128, while 1.7 is limited to
// 1 and gives 255.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
}

// Serves constant and data-driven binders alike: a constant one returns nothing from
// evaluateFeature, so its constantValue is taken next.
template <class T>
T valueOf(const PaintPropertyBinder<T>& binder, const GeometryTileFeature& feature,
          const CanonicalTileID& tile, T fallback) {
    if (auto value = binder.evaluateFeature(feature, tile))
        return *value;
    if (auto value = binder.constantValue())
        return *value;
    return fallback;
}

template <class T>
T constantOr(const PossiblyEvaluatedPropertyValue<T>& value, T otherwise) {
    return value.isConstant() ? value.constant() : otherwise;
}

std::string vec4Text(const std::array<float, 4>& v) {
    return fmt::format("vec4({:f}, {:f}, {:f}, {:f})", v[0], v[1], v[2], v[3]);
}

}  // namespace

PackedBytes packColor(const Color& c) { return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)}; }

gfx::VertexLayout& BgfxPropertyBinder::appendAttribute(gfx::VertexLayout& layout) const {
    return layout.add(attribute_, 4, gfx::AttribType::Uint8, true, false);
}

// The feature's vertices need their entries before this call, as it fills the vector but does not
// grow it. With 10 entries and `first` at 6, entries 6 to 9 get the value; with `first` at 10
// nothing is written.
void BgfxPropertyBinder::writeVertexAttributes(std::vector<PackedBytes>& bytes, std::size_t first,
                                               const GeometryTileFeature& feature,
                                               const CanonicalTileID& tile) const {
    if (kind_ != PerVertex || first >= bytes.size())
        return;
    const PackedBytes value = featureBytes(feature, tile);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end(), value);
}

void BgfxPropertyBinder::applyUniform(gfx::UniformHandle handle) const {
    if (kind_ == Uniform && gfx::isValid(handle))
        gfx::setUniform(handle, uniform_.data());
}

ColorPropertyBinder::ColorPropertyBinder(const PossiblyEvaluatedPropertyValue<Color>& color,
                                         float zoom)
    : BgfxPropertyBinder(gfx::Attrib::Color0, "0"),
      color_(PaintPropertyBinder<Color>::create(color, zoom, kOpaqueBlack)) {
    // For a data-driven colour uniform_ holds opaque black, which applyUniform does not send
    // because the kind is then PerVertex.
    kind_ = color.isConstant() ? Uniform : PerVertex;
    const Color c = constantOr(color, kOpaqueBlack);
    uniform_ = {c.r, c.g, c.b, c.a};
}

PackedBytes ColorPropertyBinder::featureBytes(const GeometryTileFeature& feature,
                                              const CanonicalTileID& tile) const {
    return packColor(valueOf(*color_, feature, tile, kOpaqueBlack));
}

std::string ColorPropertyBinder::uniformText() const {
    return Color{uniform_[0], uniform_[1], uniform_[2], uniform_[3]}.stringify();
}

FillParamsPropertyBinder::FillParamsPropertyBinder(const style::FillPaintEvaluated& paint, float zoom)
    : BgfxPropertyBinder(gfx::Attrib::Color2, "2"),
      opacity_(PaintPropertyBinder<float>::create(paint.fillOpacity, zoom, 1.0f)) {
    kind_ = paint.fillOpacity.isConstant() ? Uniform : PerVertex;
    uniform_ = {0, constantOr(paint.fillOpacity, 1.0f), 0, 0};
}

PackedBytes FillParamsPropertyBinder::featureBytes(const GeometryTileFeature& feature,
                                                   const CanonicalTileID& tile) const {
    return {0, toByte(valueOf(*opacity_, feature, tile, 1.0f)), 0, 0};
}

std::string FillParamsPropertyBinder::uniformText() const { return vec4Text(uniform_); }

LineParamsPropertyBinder::LineParamsPropertyBinder(const style::LinePaintEvaluated& paint, float zoom)
    : BgfxPropertyBinder(gfx::Attrib::Color2, "2"),
      blur_(PaintPropertyBinder<float>::create(paint.lineBlur, zoom, 0.0f)),
      opacity_(PaintPropertyBinder<float>::create(paint.lineOpacity, zoom, 1.0f)),
      gapWidth_(PaintPropertyBinder<float>::create(paint.lineGapWidth, zoom, 0.0f)),
      width_(PaintPropertyBinder<float>::create(paint.lineWidth, zoom, 1.0f)) {
    // The four values share one attribute, so a single data-driven one makes them all per-vertex;
    // the constant ones are then repeated in the bytes through valueOf.
    const bool constant = paint.lineBlur.isConstant() && paint.lineOpacity.isConstant() &&
                          paint.lineGapWidth.isConstant() && paint.lineWidth.isConstant();
    kind_ = constant ? Uniform : PerVertex;
    uniform_ = {constantOr(paint.lineBlur, 0.0f), constantOr(paint.lineOpacity, 1.0f),
                constantOr(paint.lineGapWidth, 0.0f), constantOr(paint.lineWidth, 1.0f)};
}

PackedBytes LineParamsPropertyBinder::featureBytes(const GeometryTileFeature& feature,
                                                   const CanonicalTileID& tile) const {
    // Only the bytes are scaled; the uniform keeps plain pixels. A width of 8 gives 8 / 64 * 255 =
    // 31.875, stored as 32, and a width of 100 is limited to 255, the same as 64.
    return {toByte(valueOf(*blur_, feature, tile, 0.0f) / kBlurRange),
            toByte(valueOf(*opacity_, feature, tile, 1.0f)),
            toByte(valueOf(*gapWidth_, feature, tile, 0.0f) / kWidthRange),
            toByte(valueOf(*width_, feature, tile, 1.0f) / kWidthRange)};
}

std::string LineParamsPropertyBinder::uniformText() const { return vec4Text(uniform_); }

LayerBinders createBinders(const style::LayerProperties& properties, float zoom) {
    LayerBinders binders;
    // The properties are those of the layer's type.
    if (const auto* fill = dynamic_cast<const style::FillLayerProperties*>(&properties)) {
        binders.push_back(std::make_unique<ColorPropertyBinder>(fill->evaluated.fillColor, zoom));
        binders.push_back(std::make_unique<FillParamsPropertyBinder>(fill->evaluated, zoom));
    } else if (const auto* line = dynamic_cast<const style::LineLayerProperties*>(&properties)) {
        binders.push_back(std::make_unique<ColorPropertyBinder>(line->evaluated.lineColor, zoom));
        binders.push_back(std::make_unique<LineParamsPropertyBinder>(line->evaluated, zoom));
    }
    return binders;
}

// The key follows the list's order, so createBinders has to add colour before parameters: the
// reverse would give "20" instead of "02".
std::string variantKey(const LayerBinders& binders) {
    std::string key;
    for (const auto& binder : binders)
        if (binder->kind() == BgfxPropertyBinder::PerVertex)
            key += binder->key();
    return key;
}

}  // namespace map
