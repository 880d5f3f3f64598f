#include "map/render/RenderLayers.h"

#include "map/render/LayerPrograms.h"
#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"

#include <cstring>

namespace map {
namespace {

const Color kBlack{0, 0, 0, 1};

void setVec4(gfx::UniformHandle handle, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    gfx::setUniform(handle, v);
}
void setColor(gfx::UniformHandle handle, const Color& c) { setVec4(handle, c.r, c.g, c.b, c.a); }

void setPlacement(const TileDrawPlacement& placement, LayerPrograms& programs) {
    setVec4(programs.tile, placement.pixelsPerUnit, placement.offsetX, placement.offsetY, 0);
    setVec4(programs.size, placement.width, placement.height, 0, 0);
}

template <class Vertex>
bool upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
            const gfx::VertexLayout& layout, gfx::TransientVertexBuffer& tvb,
            gfx::TransientIndexBuffer& tib) {
    const auto nv = static_cast<uint32_t>(vertices.size());
    const auto ni = static_cast<uint32_t>(indices.size());
    if (nv == 0 || ni == 0 || !gfx::allocTransientBuffers(&tvb, layout, nv, &tib, ni, true))
        return false;
    std::memcpy(tvb.data, vertices.data(), nv * sizeof(Vertex));
    std::memcpy(tib.data, indices.data(), ni * sizeof(uint32_t));
    return true;
}

class RenderFillLayer final : public RenderLayer {
public:
    explicit RenderFillLayer(Immutable<style::Layer::Impl> impl)
        : RenderLayer(impl),
          fill_(static_cast<const style::FillLayerImpl&>(*impl)),
          color_(&fill_.paint.fillColor.value, kBlack),
          opacity_(&fill_.paint.fillOpacity.value, 1.0f),
          outline_(&fill_.paint.fillOutlineColor.value, kBlack),
          antialias_(&fill_.paint.fillAntialias.value, true) {}

    void evaluate(float zoom) override {
        color_.evaluate(zoom);
        opacity_.evaluate(zoom);
        outline_.evaluate(zoom);
        antialias_.evaluate(zoom);
    }

    void addFeature(LayerBucket& bucket, const GeometryTileFeature& feature,
                    const CanonicalTileID& tile) const override {
        if (feature.geometryType() != 3)
            return;
        const Color color = color_.at(feature, &tile);
        const Color outline = hasOutlineColor() ? outline_.at(feature, &tile) : color;
        bucket.fill.addFeature(feature.geometries(), packColor(color), packColor(outline),
                               {static_cast<uint8_t>(std::lround(
                                    std::clamp(opacity_.at(feature, &tile), 0.0f, 1.0f) * 255)),
                                0, 0, 0});
    }

    void draw(const TileDrawPlacement& placement, const LayerBucket* bucket,
              LayerPrograms& programs) const override {
        if (!bucket)
            return;
        const FillBucket& fill = bucket->fill;
        const bool outlineUniform = hasOutlineColor() ? !outline_.perFeature() : !color_.perFeature();
        const Color outline = hasOutlineColor() ? outline_.constant() : color_.constant();
        auto submit = [&](const std::vector<uint32_t>& indices, bool outlinePass) {
            gfx::TransientVertexBuffer tvb;
            gfx::TransientIndexBuffer tib;
            if (!upload(fill.vertices, indices, programs.fillLayout, tvb, tib))
                return;
            setPlacement(placement, programs);
            setColor(programs.color0, color_.constant());
            setColor(programs.color1, outline);
            setVec4(programs.color2, opacity_.constant(), 0, 0, 0);
            setVec4(programs.useUniform, color_.perFeature() ? 0.f : 1.f, outlineUniform ? 1.f : 0.f,
                    opacity_.perFeature() ? 0.f : 1.f, outlinePass ? 1.f : 0.f);
            gfx::setVertexBuffer(0, &tvb);
            gfx::setIndexBuffer(&tib);
            gfx::setState(LayerPrograms::kState | (outlinePass ? gfx::STATE_PT_LINES : 0));
            gfx::submit(placement.view, programs.fill);
        };
        submit(fill.triangles, false);
        if (antialias_.constant())
            submit(fill.lines, true);
    }

private:
    bool hasOutlineColor() const { return !fill_.paint.fillOutlineColor.value.isUndefined(); }

    const style::FillLayerImpl& fill_;
    PaintValue<Color> color_;
    PaintValue<float> opacity_;
    PaintValue<Color> outline_;
    PaintValue<bool> antialias_;
};

class RenderLineLayer final : public RenderLayer {
public:
    explicit RenderLineLayer(Immutable<style::Layer::Impl> impl)
        : RenderLayer(impl),
          line_(static_cast<const style::LineLayerImpl&>(*impl)),
          color_(&line_.paint.lineColor.value, kBlack),
          opacity_(&line_.paint.lineOpacity.value, 1.0f),
          width_(&line_.paint.lineWidth.value, 1.0f),
          blur_(&line_.paint.lineBlur.value, 0.0f),
          gap_(&line_.paint.lineGapWidth.value, 0.0f),
          cap_(&line_.layout.lineCap, style::LineCapType::Butt),
          join_(&line_.layout.lineJoin, style::LineJoinType::Miter),
          miterLimit_(&line_.layout.lineMiterLimit, 2.0f),
          roundLimit_(&line_.layout.lineRoundLimit, 1.05f) {}

    void evaluate(float zoom) override {
        for (auto* v : {&opacity_, &width_, &blur_, &gap_, &miterLimit_, &roundLimit_})
            v->evaluate(zoom);
        color_.evaluate(zoom);
        cap_.evaluate(zoom);
        join_.evaluate(zoom);
    }

    void addFeature(LayerBucket& bucket, const GeometryTileFeature& feature,
                    const CanonicalTileID& tile) const override {
        const uint8_t type = feature.geometryType();
        if (type != 2 && type != 3)
            return;
        LineLayout layout;
        layout.cap = cap_.at(feature, &tile);
        layout.join = join_.at(feature, &tile);
        layout.miterLimit = miterLimit_.at(feature, &tile);
        layout.roundLimit = roundLimit_.at(feature, &tile);
        auto byte = [](float v, float range) {
            return static_cast<uint8_t>(std::lround(std::clamp(v / range, 0.0f, 1.0f) * 255));
        };
        const PackedBytes params{byte(opacity_.at(feature, &tile), 1), byte(width_.at(feature, &tile), 64),
                                 byte(blur_.at(feature, &tile), 16), byte(gap_.at(feature, &tile), 64)};
        bucket.line.addFeature(feature.geometries(), type, layout,
                               packColor(color_.at(feature, &tile)), params);
    }

    void draw(const TileDrawPlacement& placement, const LayerBucket* bucket,
              LayerPrograms& programs) const override {
        if (!bucket)
            return;
        gfx::TransientVertexBuffer tvb;
        gfx::TransientIndexBuffer tib;
        if (!upload(bucket->line.vertices, bucket->line.triangles, programs.lineLayout, tvb, tib))
            return;
        setPlacement(placement, programs);
        setColor(programs.color0, color_.constant());
        setVec4(programs.color2, opacity_.constant(), width_.constant(), blur_.constant(),
                gap_.constant());
        setVec4(programs.useUniform, color_.perFeature() ? 0.f : 1.f,
                opacity_.perFeature() ? 0.f : 1.f,
                width_.perFeature() || gap_.perFeature() ? 0.f : 1.f,
                blur_.perFeature() ? 0.f : 1.f);
        gfx::setVertexBuffer(0, &tvb);
        gfx::setIndexBuffer(&tib);
        gfx::setState(LayerPrograms::kState);
        gfx::submit(placement.view, programs.line);
    }

private:
    const style::LineLayerImpl& line_;
    PaintValue<Color> color_;
    PaintValue<float> opacity_, width_, blur_, gap_;
    PaintValue<style::LineCapType> cap_;
    PaintValue<style::LineJoinType> join_;
    PaintValue<float> miterLimit_, roundLimit_;
};

class RenderBackgroundLayer final : public RenderLayer {
public:
    explicit RenderBackgroundLayer(Immutable<style::Layer::Impl> impl)
        : RenderLayer(impl),
          background_(static_cast<const style::BackgroundLayerImpl&>(*impl)),
          color_(&background_.paint.backgroundColor.value, kBlack),
          opacity_(&background_.paint.backgroundOpacity.value, 1.0f) {}

    bool hasFeatures() const override { return false; }
    void evaluate(float zoom) override {
        color_.evaluate(zoom);
        opacity_.evaluate(zoom);
    }
    void addFeature(LayerBucket&, const GeometryTileFeature&, const CanonicalTileID&) const override {}

    void draw(const TileDrawPlacement& placement, const LayerBucket*,
              LayerPrograms& programs) const override {
        static const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        if (gfx::getAvailTransientVertexBuffer(6, programs.backgroundLayout) < 6)
            return;
        gfx::TransientVertexBuffer tvb;
        gfx::allocTransientVertexBuffer(&tvb, 6, programs.backgroundLayout);
        std::memcpy(tvb.data, quad, sizeof(quad));
        const Color c = color_.constant();
        const float o = opacity_.constant();
        setVec4(programs.color0, c.r * o, c.g * o, c.b * o, c.a * o);
        gfx::setVertexBuffer(0, &tvb);
        gfx::setState(LayerPrograms::kState);
        gfx::submit(placement.view, programs.background);
    }

private:
    const style::BackgroundLayerImpl& background_;
    PaintValue<Color> color_;
    PaintValue<float> opacity_;
};

}  // namespace

bool RenderLayer::visibleAt(float zoom) const {
    const auto& l = impl();
    return l.visibility != style::VisibilityType::None && zoom >= l.minZoom && zoom < l.maxZoom;
}

std::shared_ptr<RenderLayers> createRenderLayers(
    const std::vector<Immutable<style::Layer::Impl>>& layers) {
    auto result = std::make_shared<RenderLayers>();
    for (const auto& impl : layers) {
        const auto* type = impl->getTypeInfo();
        if (type == &style::FillLayerImpl::staticTypeInfo)
            result->push_back(std::make_unique<RenderFillLayer>(impl));
        else if (type == &style::LineLayerImpl::staticTypeInfo)
            result->push_back(std::make_unique<RenderLineLayer>(impl));
        else if (type == &style::BackgroundLayerImpl::staticTypeInfo)
            result->push_back(std::make_unique<RenderBackgroundLayer>(impl));
    }
    return result;
}

}  // namespace map
