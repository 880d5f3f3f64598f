#pragma once

#include "map/render/Buckets.h"
#include "map/style/Layer.h"
#include "map/style/PropertyValue.h"
#include "map/util/Immutable.h"

#include <gfx/gfx.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace map {

class LayerPrograms;

/// One paint or layout value of a layer, evaluated at a zoom: a constant for
/// the layer when it reads no feature data, else evaluated per feature.
template <class T>
class PaintValue {
public:
    PaintValue(const style::PropertyValue<T>* value, T fallback)
        : value_(value), fallback_(fallback), constant_(fallback) {}

    void evaluate(float zoom) {
        zoom_ = zoom;
        perFeature_ = false;
        if (!value_ || value_->isUndefined()) {
            constant_ = fallback_;
        } else if (value_->isConstant()) {
            constant_ = value_->asConstant();
        } else if (value_->asExpression().isFeatureConstant()) {
            constant_ = value_->asExpression().evaluate(style::expression::EvaluationContext(zoom),
                                                        fallback_);
        } else {
            perFeature_ = true;
            constant_ = fallback_;
        }
    }
    bool perFeature() const { return perFeature_; }
    const T& constant() const { return constant_; }
    T at(const GeometryTileFeature& feature, const CanonicalTileID* tile) const {
        if (!perFeature_)
            return constant_;
        style::expression::EvaluationContext context(zoom_, &feature);
        context.tileId = tile;
        return value_->asExpression().evaluate(context, fallback_);
    }

private:
    const style::PropertyValue<T>* value_;
    T fallback_;
    T constant_;
    bool perFeature_ = false;
    float zoom_ = 0;
};

/// Buckets of one layer of one tile.
struct LayerBucket {
    FillBucket fill;
    LineBucket line;
    std::size_t byteSize() const { return fill.byteSize() + line.byteSize(); }
};

/// How a tile is placed in the texture being drawn.
struct TileDrawPlacement {
    gfx::ViewId view = 0;
    float width = 512, height = 512;
    float pixelsPerUnit = 512.0f / 8192.0f;
    float offsetX = 0, offsetY = 0;  // pixels
    float zoom = 0;
};

/// A style layer's renderer: evaluates its paint at a zoom, lays features
/// into a bucket (worker) and draws the bucket (engine thread).
class RenderLayer {
public:
    explicit RenderLayer(Immutable<style::Layer::Impl> impl) : impl_(std::move(impl)) {}
    virtual ~RenderLayer() = default;
    const style::Layer::Impl& impl() const { return *impl_; }
    /// Visible and inside its zoom range.
    bool visibleAt(float zoom) const;
    virtual bool hasFeatures() const { return true; }
    virtual void evaluate(float zoom) = 0;
    /// Adds the feature when it has a geometry this layer draws.
    virtual void addFeature(LayerBucket& bucket, const GeometryTileFeature& feature,
                            const CanonicalTileID& tile) const = 0;
    virtual void draw(const TileDrawPlacement& placement, const LayerBucket* bucket,
                      LayerPrograms& programs) const = 0;

private:
    Immutable<style::Layer::Impl> impl_;
};

using RenderLayers = std::vector<std::unique_ptr<RenderLayer>>;

/// Render layers for the fill, line and background layers of a style (in
/// style order); others are left out.
std::shared_ptr<RenderLayers> createRenderLayers(
    const std::vector<Immutable<style::Layer::Impl>>& layers);

}  // namespace map
