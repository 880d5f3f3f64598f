#pragma once

#include "map/render/Layout.h"
#include "map/style/Layer.h"
#include "map/style/LayerProperties.h"
#include "map/util/Immutable.h"

#include <gfx/gfx.h>

#include <array>
#include <memory>
#include <vector>

namespace map {

class DynamicBuffer;
class LayerPrograms;

/// Render passes a layer takes part in.
enum RenderPass : uint8_t { Opaque = 1, Translucent = 2 };

/// What one tile draw hands to every render layer.
struct DrawParameters {
    gfx::ViewId view = 0;
    /// Width and height in pixels of the texture being drawn.
    float targetWidth = 512, targetHeight = 512;
    /// Column-major transform from tile units to clip space, set per layer:
    /// its z translation is the layer's depth (see `layerDepth`).
    std::array<float, 16> tileMatrix{};
    RenderPass pass = Opaque;
    /// Index of the layer being drawn, counted from the top layer.
    uint32_t currentLayer = 0;
    /// A layer below this index is drawn only in the translucent pass.
    uint32_t opaquePassCutoff = 0;
    float pixelRatio = 2.0f;
    /// Two over the view state's width and minus two over its height.
    float pixelsToClipX = 2.0f / 512.0f, pixelsToClipY = -2.0f / 512.0f;
    /// Zoom of the view state the texture is drawn for, and of the tile
    /// whose render data is drawn.
    float zoom = 0, tileZoom = 0;
    /// The tile matrix turns y over (see `tileClipMatrix`), which turns the
    /// winding of every triangle round: culling swaps sides with it.
    bool mirrored = false;
};

/// Transform of tile units into the clip space of a texture that shows the
/// part of the tile from `offset` to `offset + 1 / scale` (tile fractions):
/// the tile's north-west corner at clip (-1, 1) and y pointing down. Where
/// the renderer's texture origin is the bottom-left corner the y axis is
/// turned over, so that the texture's first row is the north edge either way.
std::array<float, 16> tileClipMatrix(float offsetX, float offsetY, float scale, bool originBottomLeft);

/// The clip depth of the layer with index `currentLayer` (from the top) of
/// `count` layers: the top layer nearest. Opaque layers drawn top-down with
/// a less-than test keep what lies above them; translucent layers drawn
/// bottom-up with less-or-equal blend only where no opaque layer above them
/// has drawn.
float layerDepth(uint32_t currentLayer, std::size_t count);

/// A style layer's renderer: evaluates its paint at a zoom into an evaluated
/// property set (which the tile's layout and binders read on the worker) and
/// draws a bucket with the paint its binders hold (engine thread).
class RenderLayer {
public:
    explicit RenderLayer(Immutable<style::Layer::Impl> impl) : impl_(std::move(impl)) {}
    virtual ~RenderLayer() = default;
    const style::Layer::Impl& impl() const { return *impl_; }
    /// Visible and inside its zoom range.
    bool visibleAt(float zoom) const;
    virtual bool hasFeatures() const { return true; }
    /// Replaces the evaluated properties: constants, and expressions for the
    /// values that read feature data.
    virtual void evaluate(float zoom) = 0;
    const std::shared_ptr<const style::LayerProperties>& evaluatedProperties() const {
        return evaluated_;
    }
    /// Passes of the latest evaluation, widened by `prepare`.
    uint8_t passes() const { return passes_; }
    bool hasRenderPass(RenderPass pass) const { return (passes_ & pass) != 0; }
    /// Takes in the passes that the tile's layout-time evaluation of this
    /// layer recorded (none when the tile has no data for it).
    virtual void prepare(const LayerRenderData* data) {
        if (data && data->layerProperties)
            passes_ |= data->layerProperties->renderPasses;
    }
    /// Draws the layer's part of the tile in `parameters.pass`; `data` is the
    /// tile's data for this layer, none when it has none.
    virtual void render(const DrawParameters& parameters, const LayerRenderData* data,
                        LayerPrograms& programs) const = 0;
    /// The GPU geometry the layer draws its tile from, once it has drawn one
    /// (fill and line layers); it lives as long as the layer.
    virtual const DynamicBuffer* dynamicBuffer() const { return nullptr; }

protected:
    const Immutable<style::Layer::Impl>& implPtr() const { return impl_; }
    /// Stores a new evaluation and its passes.
    void setEvaluated(std::shared_ptr<style::LayerProperties> properties, uint8_t passes) {
        properties->renderPasses = passes;
        passes_ = passes;
        evaluated_ = std::move(properties);
    }
    std::shared_ptr<const style::LayerProperties> evaluated_;
    uint8_t passes_ = 0;

private:
    Immutable<style::Layer::Impl> impl_;
};

using RenderLayers = std::vector<std::unique_ptr<RenderLayer>>;

std::unique_ptr<RenderLayer> makeRenderFillLayer(Immutable<style::Layer::Impl> impl);
std::unique_ptr<RenderLayer> makeRenderLineLayer(Immutable<style::Layer::Impl> impl);
std::unique_ptr<RenderLayer> makeRenderBackgroundLayer(Immutable<style::Layer::Impl> impl);

/// Render layers for the fill, line and background layers of a style (in
/// style order); others are left out.
std::shared_ptr<RenderLayers> createRenderLayers(
    const std::vector<Immutable<style::Layer::Impl>>& layers);

/// One value at a zoom: undefined gives `fallback`; a constant is kept; an
/// expression that reads no feature data is evaluated at the zoom, one that
/// does stays an expression for the binders.
template <class T>
PossiblyEvaluatedPropertyValue<T> possiblyEvaluate(const style::PropertyValue<T>& value, float zoom,
                                                   T fallback) {
    if (value.isUndefined())
        return fallback;
    if (value.isConstant())
        return value.asConstant();
    const auto& expression = value.asExpression();
    if (expression.isFeatureConstant() && expression.isRuntimeConstant())
        return expression.evaluate(style::expression::EvaluationContext(zoom), fallback);
    return expression;
}

/// A pattern at a zoom: no image when undefined; a constant or an expression
/// without feature data (evaluated at the integer zoom) gives the image faded
/// with itself; otherwise the expression.
style::PossiblyEvaluatedPattern possiblyEvaluatePattern(
    const style::PropertyValue<style::expression::Image>& value, float zoom);

}  // namespace map
