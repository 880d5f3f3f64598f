#include "map/render/RenderLayers.h"

#include "map/render/LayerPrograms.h"
#include "map/style/LayerManager.h"
#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>

namespace map {
namespace {

const Color kBlack{0, 0, 0, 1};

void setVec4(gfx::UniformHandle handle, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    gfx::setUniform(handle, v);
}

void setPlacement(const TileDrawPlacement& placement, LayerPrograms& programs) {
    setVec4(programs.tile, placement.pixelsPerUnit, placement.offsetX, placement.offsetY, 0);
    setVec4(programs.size, placement.width, placement.height, 0, 0);
}

/// A constant for properties that never read feature data.
template <class T>
T constantAt(const style::PropertyValue<T>& value, float zoom, T fallback) {
    const auto evaluated = possiblyEvaluate(value, zoom, fallback);
    return evaluated.isConstant() ? evaluated.constant() : fallback;
}

/// Copies the bucket's vertices into a transient buffer with the layer's
/// per-vertex paint bytes in place.
template <class Vertex>
bool upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
            const LayerPaint& paint, const gfx::VertexLayout& layout,
            gfx::TransientVertexBuffer& tvb, gfx::TransientIndexBuffer& tib) {
    const auto nv = static_cast<uint32_t>(vertices.size());
    const auto ni = static_cast<uint32_t>(indices.size());
    if (nv == 0 || ni == 0 || !gfx::allocTransientBuffers(&tvb, layout, nv, &tib, ni, true))
        return false;
    auto* out = reinterpret_cast<Vertex*>(tvb.data);
    std::memcpy(out, vertices.data(), nv * sizeof(Vertex));
    if (paint.color0.size() == nv)
        for (uint32_t i = 0; i < nv; ++i)
            out[i].color0 = paint.color0[i];
    if (paint.color2.size() == nv)
        for (uint32_t i = 0; i < nv; ++i)
            out[i].color2 = paint.color2[i];
    std::memcpy(tib.data, indices.data(), ni * sizeof(uint32_t));
    return true;
}

void applyUniforms(const LayerPaint& paint, const LayerPrograms& programs) {
    for (const auto& binder : paint.binders)
        binder->applyUniform(programs.colorUniformFor(binder->attribute()));
}

class RenderFillLayer final : public RenderLayer {
public:
    explicit RenderFillLayer(Immutable<style::Layer::Impl> impl)
        : RenderLayer(impl), fill_(static_cast<const style::FillLayerImpl&>(*impl)) {}

    void evaluate(float zoom) override {
        const auto& p = fill_.paint;
        style::FillPaintEvaluated e;
        e.fillAntialias = constantAt(p.fillAntialias.value, zoom, true);
        e.fillColor = possiblyEvaluate(p.fillColor.value, zoom, kBlack);
        e.fillOpacity = possiblyEvaluate(p.fillOpacity.value, zoom, 1.0f);
        // The outline is drawn in the fill colour.
        e.fillOutlineColor = e.fillColor;
        e.fillPattern = possiblyEvaluatePattern(p.fillPattern.value, zoom);
        e.fillTranslate = constantAt(p.fillTranslate.value, zoom, std::array<float, 2>{0, 0});
        e.fillTranslateAnchor =
            constantAt(p.fillTranslateAnchor.value, zoom, style::TranslateAnchorType::Map);
        auto properties =
            std::make_shared<style::FillLayerProperties>(implPtr(), CrossFadeParameters{1, 1, 1}, e);
        uint8_t passes = Translucent;
        if (p.fillPattern.value.isUndefined() && e.fillColor.isConstant() &&
            e.fillColor.constant().a >= 1 && e.fillOpacity.isConstant() && e.fillOpacity.constant() >= 1)
            passes |= Opaque;
        properties->renderPasses = passes;
        evaluated_ = std::move(properties);
        if (!p.fillOutlineColor.value.isUndefined() && !warnedOutline_) {
            warnedOutline_ = true;
            spdlog::warn("renderfilllayer: FillOutlineColor not supported");
        }
    }

    void draw(const TileDrawPlacement& placement, const LayerRenderData* data,
              LayerPrograms& programs) const override {
        if (!data)
            return;
        if (!fill_.paint.fillPattern.value.isUndefined()) {
            if (!warnedPattern_) {
                warnedPattern_ = true;
                spdlog::warn("renderfilllayer: fill pattern not supported");
            }
            return;
        }
        const auto* fill = dynamic_cast<const FillBucket*>(data->bucket.get());
        const LayerPaint* paint = fill ? fill->paintOf(impl().id) : nullptr;
        if (!paint)
            return;
        // Drawn with the drawing zoom's evaluation where there is one.
        const auto& properties = evaluated_ ? *evaluated_ : *data->layerProperties;
        const bool antialias =
            static_cast<const style::FillLayerProperties&>(properties).evaluated.fillAntialias;
        auto submit = [&](const std::vector<uint32_t>& indices, bool outline) {
            gfx::TransientVertexBuffer tvb;
            gfx::TransientIndexBuffer tib;
            if (!upload(fill->vertices, indices, *paint, programs.fillLayout, tvb, tib))
                return;
            setPlacement(placement, programs);
            applyUniforms(*paint, programs);
            gfx::setVertexBuffer(0, &tvb);
            gfx::setIndexBuffer(&tib);
            gfx::setState(LayerPrograms::kState | (outline ? gfx::STATE_PT_LINES : 0));
            gfx::submit(placement.view, outline ? programs.outlineProgram(paint->variantKey)
                                                : programs.fillProgram(paint->variantKey));
        };
        submit(fill->triangles, false);
        if (antialias)
            submit(fill->lines, true);
    }

private:
    const style::FillLayerImpl& fill_;
    bool warnedOutline_ = false;
    mutable bool warnedPattern_ = false;
};

class RenderLineLayer final : public RenderLayer {
public:
    explicit RenderLineLayer(Immutable<style::Layer::Impl> impl)
        : RenderLayer(impl), line_(static_cast<const style::LineLayerImpl&>(*impl)) {}

    void evaluate(float zoom) override {
        const auto& p = line_.paint;
        style::LinePaintEvaluated e;
        e.lineBlur = possiblyEvaluate(p.lineBlur.value, zoom, 0.0f);
        e.lineColor = possiblyEvaluate(p.lineColor.value, zoom, kBlack);
        e.lineFloorWidth = possiblyEvaluate(p.lineFloorWidth.value, std::floor(zoom), 1.0f);
        e.lineGapWidth = possiblyEvaluate(p.lineGapWidth.value, zoom, 0.0f);
        e.lineOpacity = possiblyEvaluate(p.lineOpacity.value, zoom, 1.0f);
        e.linePattern = possiblyEvaluatePattern(p.linePattern.value, zoom);
        e.lineWidth = possiblyEvaluate(p.lineWidth.value, zoom, 1.0f);
        auto properties =
            std::make_shared<style::LineLayerProperties>(implPtr(), CrossFadeParameters{1, 1, 1}, e);
        properties->renderPasses = Translucent;
        evaluated_ = std::move(properties);
    }

    void draw(const TileDrawPlacement& placement, const LayerRenderData* data,
              LayerPrograms& programs) const override {
        const auto* line = data ? dynamic_cast<const LineBucket*>(data->bucket.get()) : nullptr;
        const LayerPaint* paint = line ? line->paintOf(impl().id) : nullptr;
        if (!paint)
            return;
        gfx::TransientVertexBuffer tvb;
        gfx::TransientIndexBuffer tib;
        if (!upload(line->vertices, line->triangles, *paint, programs.lineLayout, tvb, tib))
            return;
        setPlacement(placement, programs);
        applyUniforms(*paint, programs);
        gfx::setVertexBuffer(0, &tvb);
        gfx::setIndexBuffer(&tib);
        gfx::setState(LayerPrograms::kState);
        gfx::submit(placement.view, programs.lineProgram(paint->variantKey));
    }

private:
    const style::LineLayerImpl& line_;
};

class RenderBackgroundLayer final : public RenderLayer {
public:
    explicit RenderBackgroundLayer(Immutable<style::Layer::Impl> impl)
        : RenderLayer(impl), background_(static_cast<const style::BackgroundLayerImpl&>(*impl)) {}

    bool hasFeatures() const override { return false; }
    void evaluate(float zoom) override {
        style::BackgroundPaintEvaluated e;
        e.backgroundColor = constantAt(background_.paint.backgroundColor.value, zoom, kBlack);
        e.backgroundOpacity = constantAt(background_.paint.backgroundOpacity.value, zoom, 1.0f);
        auto properties = std::make_shared<style::BackgroundLayerProperties>(
            implPtr(), CrossFadeParameters{1, 1, 1}, e);
        properties->renderPasses =
            Translucent | (e.backgroundColor.a >= 1 && e.backgroundOpacity >= 1 ? Opaque : 0);
        evaluated_ = std::move(properties);
    }

    void draw(const TileDrawPlacement& placement, const LayerRenderData*,
              LayerPrograms& programs) const override {
        static const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        if (!evaluated_ || gfx::getAvailTransientVertexBuffer(6, programs.backgroundLayout) < 6)
            return;
        gfx::TransientVertexBuffer tvb;
        gfx::allocTransientVertexBuffer(&tvb, 6, programs.backgroundLayout);
        std::memcpy(tvb.data, quad, sizeof(quad));
        const auto& e = static_cast<const style::BackgroundLayerProperties&>(*evaluated_).evaluated;
        const Color c = e.backgroundColor;
        const float o = e.backgroundOpacity;
        setVec4(programs.color0, c.r * o, c.g * o, c.b * o, c.a * o);
        gfx::setVertexBuffer(0, &tvb);
        gfx::setState(LayerPrograms::kState);
        gfx::submit(placement.view, programs.background);
    }

private:
    const style::BackgroundLayerImpl& background_;
};

}  // namespace

style::PossiblyEvaluatedPattern possiblyEvaluatePattern(
    const style::PropertyValue<style::expression::Image>& value, float zoom) {
    using style::expression::Image;
    if (value.isUndefined())
        return style::FadedImage{};
    if (value.isConstant())
        return style::FadedImage{value.asConstant(), value.asConstant()};
    const auto& expression = value.asExpression();
    if (expression.isFeatureConstant() && expression.isRuntimeConstant()) {
        const Image image =
            expression.evaluate(style::expression::EvaluationContext(std::floor(zoom)), Image());
        return style::FadedImage{image, image};
    }
    return expression;
}

bool RenderLayer::visibleAt(float zoom) const {
    const auto& l = impl();
    return l.visibility != style::VisibilityType::None && zoom >= l.minZoom && zoom < l.maxZoom;
}

std::unique_ptr<RenderLayer> makeRenderFillLayer(Immutable<style::Layer::Impl> impl) {
    return std::make_unique<RenderFillLayer>(std::move(impl));
}
std::unique_ptr<RenderLayer> makeRenderLineLayer(Immutable<style::Layer::Impl> impl) {
    return std::make_unique<RenderLineLayer>(std::move(impl));
}
std::unique_ptr<RenderLayer> makeRenderBackgroundLayer(Immutable<style::Layer::Impl> impl) {
    return std::make_unique<RenderBackgroundLayer>(std::move(impl));
}

std::shared_ptr<RenderLayers> createRenderLayers(
    const std::vector<Immutable<style::Layer::Impl>>& layers) {
    auto result = std::make_shared<RenderLayers>();
    // Only kinds with a factory were ever parsed; others are skipped.
    for (const auto& impl : layers)
        if (LayerManager::get()->getFactory(impl->getTypeInfo()))
            result->push_back(LayerManager::get()->createRenderLayer(impl));
    return result;
}

}  // namespace map
