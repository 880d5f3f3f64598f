#include "map/render/TileRenderData.h"

#include "map/render/GeometryPreparation.h"
#include "map/render/LayerPrograms.h"

namespace map {

std::size_t TileLayerRenderData::byteSize() const {
    std::size_t bytes = sizeof(*this);
    for (const auto& [id, bucket] : buckets)
        bytes += id.size() + sizeof(bucket) + bucket.byteSize();
    return bytes;
}

std::shared_ptr<TileLayerRenderData> buildTileRenderData(RenderLayers& layers,
                                                         const GeometryTileData& data,
                                                         const OverscaledTileAddress& address) {
    auto result = std::make_shared<TileLayerRenderData>();
    result->address = address;
    const float zoom = address.overscaledZ;
    const CanonicalTileID& tile = address.canonical;
    // Source layers are decoded once per tile, whichever style layers read them.
    std::map<std::string, std::unique_ptr<GeometryTileLayer>, std::less<>> sourceLayers;
    for (auto& layer : layers) {
        layer->evaluate(zoom);
        if (!layer->hasFeatures() || !layer->visibleAt(zoom))
            continue;
        const auto& impl = layer->impl();
        auto found = sourceLayers.find(impl.sourceLayer);
        if (found == sourceLayers.end())
            found = sourceLayers.emplace(impl.sourceLayer, data.getLayer(impl.sourceLayer)).first;
        const GeometryTileLayer* source = found->second.get();
        if (!source)
            continue;
        LayerBucket bucket;
        for (std::size_t i = 0; i < source->featureCount(); ++i) {
            const auto feature = source->getFeature(i);
            style::expression::EvaluationContext context(zoom, feature.get());
            context.tileId = &tile;
            if (!style::featurePassesFilter(impl.filter, context))
                continue;
            layer->addFeature(bucket, *feature, tile);
        }
        if (!bucket.fill.vertices.empty() || !bucket.line.vertices.empty())
            result->buckets.emplace(impl.id, std::move(bucket));
    }
    return result;
}

void drawTile(LayerPrograms& programs, gfx::ViewId view, RenderLayers& layers,
              const TileLayerRenderData& data, float width, float height, float offsetX,
              float offsetY, float scale, float zoom) {
    if (!programs.ensure())
        return;
    TileDrawPlacement placement;
    placement.view = view;
    placement.width = width;
    placement.height = height;
    placement.pixelsPerUnit = width * scale / float(tileExtent);
    placement.offsetX = offsetX * width * scale;
    placement.offsetY = offsetY * height * scale;
    placement.zoom = zoom;
    // Bottom-up in style order with premultiplied blending: each layer lies
    // over the ones before it.
    for (auto& layer : layers) {
        if (!layer->visibleAt(zoom))
            continue;
        layer->evaluate(zoom);
        const auto it = data.buckets.find(layer->impl().id);
        if (layer->hasFeatures() && it == data.buckets.end())
            continue;
        layer->draw(placement, it == data.buckets.end() ? nullptr : &it->second, programs);
    }
}

}  // namespace map
