/*
 * Evaluates fill, line and background layers for a zoom and draws them one tile and one pass at a
 * time. evaluate resolves the style's values and records the passes the layer can take part in;
 * render then returns early unless the current pass is one it draws in. Fills and lines draw from
 * the tile's bucket and the paint made for their layer id, while the background needs only its own
 * evaluated values. Each draw sets transform, uniforms, buffers and state before gfx::submit,
 * which ends it. The free functions at the end supply tile matrices, layer depths and the render
 * layers themselves.
 */
#include "map/render/RenderLayers.h"

#include "map/render/DynamicBuffer.h"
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

/// A constant colour with full alpha and a constant opacity of at least one:
/// such paint covers what lies below, so it may be drawn in the opaque pass.
bool coversBelow(const PossiblyEvaluatedPropertyValue<Color>& color,
                 const PossiblyEvaluatedPropertyValue<float>& opacity) {
    // A data-driven colour or opacity counts as not covering, since some feature may turn out
    // translucent. An opacity of 0.99 fails as well.
    return color.isConstant() && color.constant().a >= 1 && opacity.isConstant() &&
           opacity.constant() >= 1;
}

/// A state's culling as seen through a mirrored tile matrix.
uint64_t culled(uint64_t state, const DrawParameters& parameters) {
    // Mirroring reverses the winding of triangles on screen, so the culled side has to be swapped
    // to keep the same faces visible. A state that culls nothing stays as it is.
    if (!parameters.mirrored || (state & gfx::STATE_CULL_MASK) == 0)
        return state;
    // The cull bits are cleared before the opposite ones are set, which keeps the rest of the
    // state.
    return (state & ~gfx::STATE_CULL_MASK) |
           ((state & gfx::STATE_CULL_MASK) == gfx::STATE_CULL_CCW ? gfx::STATE_CULL_CW : gfx::STATE_CULL_CCW);
}

/// The pass that paint which may cover what lies below is drawn in.
RenderPass passOf(bool covers, const DrawParameters& parameters) {
    // Gives exactly one pass, so callers that compare it with the current pass draw the paint
    // once. With a cutoff of 3, covering paint on layer 3 goes to Opaque but on layer 2 to
    // Translucent.
    return covers && parameters.currentLayer >= parameters.opaquePassCutoff ? Opaque : Translucent;
}

/// A constant for properties that never read feature data.
template <class T>
T constantAt(const style::PropertyValue<T>& value, float zoom, T fallback) {
    // A value that still depends on the feature is not evaluated here; the fallback takes its
    // place.
    const auto evaluated = possiblyEvaluate(value, zoom, fallback);
    return evaluated.isConstant() ? evaluated.constant() : fallback;
}

/// The bucket's vertices with the layer's per-vertex paint bytes in place.
template <class Vertex>
const gfx::Memory* vertexBytes(const std::vector<Vertex>& vertices, const LayerPaint& paint) {
    // Works on a copy, because the paint belongs to one layer while the bucket's vertices must
    // stay as they were laid out. The memory is handed to gfx through the buffer's upload and is
    // not freed here.
    const auto nv = static_cast<uint32_t>(vertices.size());
    const gfx::Memory* memory = gfx::alloc(nv * uint32_t(sizeof(Vertex)));
    auto* out = reinterpret_cast<Vertex*>(memory->data);
    std::memcpy(out, vertices.data(), nv * sizeof(Vertex));
    // A paint array replaces the vertex bytes only when it has one entry per vertex. Any other
    // length, such as an empty array, leaves the bucket's own bytes, and the size test also keeps
    // the loop within the array.
    if (paint.color0.size() == nv)
        for (uint32_t i = 0; i < nv; ++i)
            out[i].color0 = paint.color0[i];
    if (paint.color2.size() == nv)
        for (uint32_t i = 0; i < nv; ++i)
            out[i].color2 = paint.color2[i];
    return memory;
}

// Per-vertex binders ignore the call, so only values that are the same for the whole layer are
// sent. The attribute selects the uniform, which keeps colour and parameters apart.
void applyUniforms(const LayerPaint& paint, const LayerPrograms& programs) {
    for (const auto& binder : paint.binders)
        binder->applyUniform(programs.colorUniformFor(binder->attribute()));
}

class RenderFillLayer final : public RenderLayer {
public:
    // The cast is unchecked, so impl must be a fill layer's. fill_ is a reference into that object
    // and is valid only while it is kept alive.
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
        // Translucent is set even for covering paint: the outline is drawn there, and so is the
        // fill when the layer lies below the opaque cutoff. Opaque is added only when no pattern
        // is set.
        const uint8_t passes =
            Translucent | (p.fillPattern.value.isUndefined() && coversBelow(e.fillColor, e.fillOpacity)
                               ? Opaque
                               : 0);
        setEvaluated(
            std::make_shared<style::FillLayerProperties>(implPtr(), CrossFadeParameters{1, 1, 1}, e),
            passes);
        // evaluate may run for many zooms, so the flag limits this warning to one for each render
        // layer.
        if (!p.fillOutlineColor.value.isUndefined() && !warnedOutline_) {
            warnedOutline_ = true;
            spdlog::warn("renderfilllayer: FillOutlineColor not supported");
        }
    }

    void render(const DrawParameters& parameters, const LayerRenderData* data,
                LayerPrograms& programs) const override {
        if (!fill_.paint.fillPattern.value.isUndefined()) {
            // Warning in one pass only keeps a tile that is drawn in both passes from logging
            // twice.
            if (parameters.pass == Translucent)
                spdlog::warn("renderfilllayer: fill pattern not supported");
            return;
        }
        // Only data whose layout-time evaluation takes part in this pass.
        if (!data || !data->layerProperties || !(data->layerProperties->renderPasses & parameters.pass))
            return;
        // The tile's bucket is of the kind its layout made.
        const auto* fill = dynamic_cast<const FillBucket*>(data->bucket.get());
        // One bucket can hold paint for several layers, so it is looked up by this layer's id. No
        // paint, or a bucket of another kind, means nothing is drawn.
        const LayerPaint* paint = fill ? fill->paintOf(impl().id) : nullptr;
        if (!paint)
            return;
        const auto& laidOut = static_cast<const style::FillLayerProperties&>(*data->layerProperties).evaluated;
        // Antialiasing follows the drawing zoom's evaluation where there is one.
        const bool antialias =
            evaluated_ ? static_cast<const style::FillLayerProperties&>(*evaluated_).evaluated.fillAntialias
                       : laidOut.fillAntialias;
        // The pass follows the laid-out evaluation, the same one whose renderPasses were tested
        // above. A covering fill at or above the cutoff is drawn in Opaque and its outline in
        // Translucent, in two separate calls; other fills draw both in the one Translucent call.
        const RenderPass fillPass = passOf(coversBelow(laidOut.fillColor, laidOut.fillOpacity), parameters);
        const bool drawFill = parameters.pass == fillPass && !fill->triangles.empty();
        const bool drawOutline = antialias && parameters.pass == Translucent && !fill->lines.empty();
        if (!drawFill && !drawOutline)
            return;
        // Made on the first draw because the vertex layout comes from the programs, which evaluate
        // does not receive.
        if (!buffer_)
            buffer_ = std::make_unique<DynamicBuffer>(programs.fillLayout, true);
        buffer_->upload(vertexBytes(fill->vertices, *paint), fill->triangles, fill->lines);
        const auto vertexCount = static_cast<uint32_t>(fill->vertices.size());
        // A submit uses up the transform, buffers and state set before it, so the fill and its
        // outline each set everything again. The buffer handles come from buffer_, which is why
        // the upload has to come first.
        auto submit = [&](gfx::DynamicIndexBufferHandle indices, uint32_t indexCount, bool outline) {
            gfx::setTransform(parameters.tileMatrix.data());
            if (outline)
                setVec4(programs.displaySize, parameters.targetWidth, parameters.targetHeight, 0, 0);
            applyUniforms(*paint, programs);
            gfx::setVertexBuffer(0, buffer_->vertexBuffer(), 0, vertexCount);
            gfx::setIndexBuffer(indices, 0, indexCount);
            gfx::setState(culled(outline                   ? LayerPrograms::kFillOutlineState
                                 : parameters.pass == Opaque ? LayerPrograms::kFillOpaqueState
                                                             : LayerPrograms::kFillTranslucentState,
                                 parameters));
            // The variant must match the paint: with key "2" the program reads parameters from the
            // vertices and colour from the uniform that applyUniforms has set.
            gfx::submit(parameters.view, outline ? programs.outlineProgram(paint->variantKey)
                                                 : programs.fillProgram(paint->variantKey));
        };
        if (drawFill)
            submit(buffer_->indexBuffer(), uint32_t(fill->triangles.size()), false);
        if (drawOutline)
            submit(buffer_->outlineIndexBuffer(), uint32_t(fill->lines.size()), true);
    }

    // Null until a render call has had something to draw.
    const DynamicBuffer* dynamicBuffer() const override { return buffer_.get(); }

private:
    const style::FillLayerImpl& fill_;
    bool warnedOutline_ = false;
    // Mutable because render is const yet creates the buffer when first needed.
    mutable std::unique_ptr<DynamicBuffer> buffer_;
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
        // Evaluated at the whole zoom level, so the value steps instead of sliding: zoom 14.7 uses
        // the value for 14.
        e.lineFloorWidth = possiblyEvaluate(p.lineFloorWidth.value, std::floor(zoom), 1.0f);
        e.lineGapWidth = possiblyEvaluate(p.lineGapWidth.value, zoom, 0.0f);
        e.lineOpacity = possiblyEvaluate(p.lineOpacity.value, zoom, 1.0f);
        e.linePattern = possiblyEvaluatePattern(p.linePattern.value, zoom);
        e.lineWidth = possiblyEvaluate(p.lineWidth.value, zoom, 1.0f);
        // A line that is plainly invisible takes part in no pass; one whose
        // values depend on the feature may show.
        const bool visible = (!e.lineOpacity.isConstant() || e.lineOpacity.constant() > 0) &&
                             (!e.lineColor.isConstant() || e.lineColor.constant().a > 0) &&
                             (!e.lineWidth.isConstant() || e.lineWidth.constant() > 0);
        // Lines are not offered to the opaque pass. A constant width of 0 records no pass at all,
        // whereas a data-driven width keeps Translucent.
        setEvaluated(
            std::make_shared<style::LineLayerProperties>(implPtr(), CrossFadeParameters{1, 1, 1}, e),
            visible ? Translucent : 0);
    }

    void render(const DrawParameters& parameters, const LayerRenderData* data,
                LayerPrograms& programs) const override {
        if (parameters.pass != Translucent || !data || !data->layerProperties ||
            !(data->layerProperties->renderPasses & Translucent))
            return;
        // The tile's bucket is of the kind its layout made.
        const auto* line = dynamic_cast<const LineBucket*>(data->bucket.get());
        const LayerPaint* paint = line ? line->paintOf(impl().id) : nullptr;
        if (!paint)
            return;
        if (line->triangles.empty())
            return;
        if (!buffer_)
            buffer_ = std::make_unique<DynamicBuffer>(programs.lineLayout, false);
        buffer_->upload(vertexBytes(line->vertices, *paint), line->triangles);
        gfx::setTransform(parameters.tileMatrix.data());
        applyUniforms(*paint, programs);
        // Tile units per pixel of the view state: the tile's 8192 units span
        // 512 pixels, times 2 for each zoom level the view lies above the tile.
        const float ratio = 1.0f / (float(tileExtent) / (512.0f * std::exp2(parameters.zoom - parameters.tileZoom)));
        // Here ratio is pixels per tile unit. With the view at the tile's zoom it is 1 / (8192 /
        // 512) = 0.0625, and one level deeper 1 / (8192 / 1024) = 0.125. The clip factors are
        // inverted, so neither may be zero.
        setVec4(programs.unitsRatio, 1.0f / parameters.pixelsToClipX, 1.0f / parameters.pixelsToClipY, ratio,
                parameters.pixelRatio);
        gfx::setVertexBuffer(0, buffer_->vertexBuffer(), 0, uint32_t(line->vertices.size()));
        gfx::setIndexBuffer(buffer_->indexBuffer(), 0, uint32_t(line->triangles.size()));
        gfx::setState(LayerPrograms::kLineState);
        gfx::submit(parameters.view, programs.lineProgram(paint->variantKey));
    }

    const DynamicBuffer* dynamicBuffer() const override { return buffer_.get(); }

private:
    const style::LineLayerImpl& line_;
    mutable std::unique_ptr<DynamicBuffer> buffer_;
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
        // An opacity of 0 takes part in no pass, and 0.5 or a translucent colour only in
        // Translucent. A fully covering background records both, because passOf picks between them
        // by layer position at draw time.
        const uint8_t passes = e.backgroundOpacity == 0 ? 0
                               : e.backgroundOpacity < 1 || e.backgroundColor.a < 1
                                   ? Translucent
                                   : Opaque | Translucent;
        setEvaluated(std::make_shared<style::BackgroundLayerProperties>(
                         implPtr(), CrossFadeParameters{1, 1, 1}, e),
                     passes);
    }

    /// The background covers the whole tile whatever data the tile has.
    void prepare(const LayerRenderData*) override {}

    void render(const DrawParameters& parameters, const LayerRenderData*,
                LayerPrograms& programs) const override {
        // Without an earlier evaluate there are no values to draw with, since the tile's data is
        // not used as a substitute.
        if (!evaluated_)
            return;
        const auto& e = static_cast<const style::BackgroundLayerProperties&>(*evaluated_).evaluated;
        const Color c = e.backgroundColor;
        const float o = e.backgroundOpacity;
        // Colour and opacity are plain values here, so they are compared directly instead of
        // through coversBelow.
        const RenderPass pass = passOf(c.a >= 1 && o >= 1, parameters);
        if (parameters.pass != pass || !programs.backgroundQuad())
            return;
        gfx::setTransform(parameters.tileMatrix.data());
        setVec4(programs.backgroundColor, c.r, c.g, c.b, c.a);
        setVec4(programs.backgroundOpacity, 0, 0, 0, o);
        programs.setBackgroundQuad();
        gfx::setState(pass == Opaque ? LayerPrograms::kBackgroundOpaqueState
                                     : LayerPrograms::kBackgroundTranslucentState);
        gfx::submit(parameters.view, programs.background);
    }

private:
    const style::BackgroundLayerImpl& background_;
};

}  // namespace

// The same image is used for both ends of the fade. An expression is resolved only if neither the
// feature nor runtime state can change it, and then at the whole zoom: 5.8 evaluates at 5. Others
// are returned unevaluated for later use per feature.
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

// Column-major matrix from tile units to clip space; offsets are fractions of the tile, and scale
// must not be zero. With offsets 0 and scale 1, x from 0 to 8192 maps to -1 to 1 and y to 1 down
// to -1, or the reverse with originBottomLeft. With offsetX 0.5 and scale 2, k is 4096 and x from
// 4096 to 8192 fills the width.
std::array<float, 16> tileClipMatrix(float offsetX, float offsetY, float scale, bool originBottomLeft) {
    const float k = float(tileExtent) / scale;
    const float flip = originBottomLeft ? -1.0f : 1.0f;
    return {2 / k, 0, 0, 0,
            0, flip * -2 / k, 0, 0,
            0, 0, 1, 0,
            -1 - 2 * float(tileExtent) * offsetX / k, flip * (1 + 2 * float(tileExtent) * offsetY / k), 0, 1};
}

// Spaces the layers evenly, with larger indexes farther back; currentLayer must be below count.
// Three layers get -0.6, -0.2 and 0.2. Adding 1 to the index keeps layer 0 off the near limit of
// -1.
float layerDepth(uint32_t currentLayer, std::size_t count) {
    // Inside the open clip range, so the depth clear of 1 lies behind all.
    return -1.0f + 2.0f * float(currentLayer + 1) / float(count + 2);
}

// The range includes minZoom but not maxZoom: with 5 and 10, a layer shows at 5 and 9.99 but not
// at 10. Two layers that meet at 10 therefore do not both show there.
bool RenderLayer::visibleAt(float zoom) const {
    const auto& l = impl();
    return l.visibility != style::VisibilityType::None && zoom >= l.minZoom && zoom < l.maxZoom;
}

// The render classes are local to this namespace block, so these three functions are how other
// code creates them. Each expects an impl of its own layer type.
std::unique_ptr<RenderLayer> makeRenderFillLayer(Immutable<style::Layer::Impl> impl) {
    return std::make_unique<RenderFillLayer>(std::move(impl));
}
std::unique_ptr<RenderLayer> makeRenderLineLayer(Immutable<style::Layer::Impl> impl) {
    return std::make_unique<RenderLineLayer>(std::move(impl));
}
std::unique_ptr<RenderLayer> makeRenderBackgroundLayer(Immutable<style::Layer::Impl> impl) {
    return std::make_unique<RenderBackgroundLayer>(std::move(impl));
}

// The style's order is kept, but skipped layers leave no gap, so an index into the result need not
// match one into the input.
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
