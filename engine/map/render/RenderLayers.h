#pragma once

#include "map/render/Layout.h"
#include "map/style/Layer.h"
#include "map/style/LayerProperties.h"
#include "map/util/Immutable.h"

#include <gfx/gfx.h>

#include <memory>
#include <vector>

namespace map {

class LayerPrograms;

/// How a tile is placed in the texture being drawn.
struct TileDrawPlacement {
    gfx::ViewId view = 0;
    float width = 512, height = 512;
    float pixelsPerUnit = 512.0f / 8192.0f;
    float offsetX = 0, offsetY = 0;  // pixels
    float zoom = 0;
};

/// Render passes a layer takes part in.
enum RenderPass : uint8_t { Opaque = 1, Translucent = 2 };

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
    uint8_t passes() const { return evaluated_ ? evaluated_->renderPasses : 0; }
    virtual void draw(const TileDrawPlacement& placement, const LayerRenderData* data,
                      LayerPrograms& programs) const = 0;

protected:
    const Immutable<style::Layer::Impl>& implPtr() const { return impl_; }
    std::shared_ptr<const style::LayerProperties> evaluated_;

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
