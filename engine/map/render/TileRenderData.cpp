#include "map/render/TileRenderData.h"

#include "map/render/GeometryPreparation.h"
#include "map/render/LayerPrograms.h"
#include "map/style/LayerManager.h"

#include <set>

namespace map {

std::size_t TileLayerRenderData::byteSize() const {
    std::size_t bytes = sizeof(*this);
    std::set<const Bucket*> counted;
    for (const auto& [id, data] : buckets) {
        bytes += id.size() + sizeof(data);
        if (counted.insert(data.bucket.get()).second)
            bytes += data.bucket->byteSize();
    }
    return bytes;
}

std::shared_ptr<TileLayerRenderData> buildTileRenderData(RenderLayers& layers,
                                                         const GeometryTileData& data,
                                                         const OverscaledTileAddress& address) {
    auto result = std::make_shared<TileLayerRenderData>();
    result->address = address;
    const float zoom = address.overscaledZ;
    std::vector<std::shared_ptr<const style::LayerProperties>> laidOut;
    for (auto& layer : layers) {
        layer->evaluate(zoom);
        if (layer->hasFeatures() && layer->visibleAt(zoom))
            laidOut.push_back(layer->evaluatedProperties());
    }
    for (const LayerGroup& group : groupByLayout(laidOut)) {
        const style::Layer::Impl& leader = *group.front()->layerImpl;
        auto source = data.getLayer(leader.sourceLayer);
        if (!source)
            continue;
        const BucketParameters bucketParameters{address, leader.getTypeInfo()};
        auto layout = LayerManager::get()->createLayout(LayoutParameters{bucketParameters},
                                                        std::move(source), group);
        if (layout && !layout->hasDependencies())
            layout->createBucket(result->buckets, true, false, address.canonical);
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
