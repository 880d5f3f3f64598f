/*
 * Turns a tile's feature data into buckets shared by layers of equal layout, and later draws those
 * buckets with the paint of the zoom in view. The build evaluates the layers at the tile's own
 * zoom and files the results by layer id; the draw evaluates them again at the view's zoom and
 * finds each layer's data by that id. Both calls change the evaluated state inside the layers
 * passed in, so one set of layers must not serve two calls at once.
 */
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
        // Layers of one group hold the same bucket, so its bytes are added only when its address
        // is first seen: three ids on one bucket add its size once.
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
        // Evaluation replaces the property set, so it has to come before the set is collected
        // below.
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
        // A layout that still has dependencies makes no bucket here; its layers then find no entry
        // when the tile is drawn.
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
    DrawParameters parameters;
    parameters.view = view;
    parameters.targetWidth = width;
    parameters.targetHeight = height;
    parameters.zoom = zoom;
    parameters.tileZoom = float(data.address.overscaledZ);
    const gfx::Caps* caps = gfx::getCaps();
    parameters.mirrored = !caps || caps->originBottomLeft;
    const auto matrix = tileClipMatrix(offsetX, offsetY, scale, parameters.mirrored);
    // The layers that take part, each with the tile's data for it.
    std::vector<std::pair<RenderLayer*, const LayerRenderData*>> drawn;
    for (auto& layer : layers) {
        if (!layer->visibleAt(zoom))
            continue;
        const auto it = data.buckets.find(layer->impl().id);
        const LayerRenderData* layerData = it == data.buckets.end() ? nullptr : &it->second;
        // The order matters: storing an evaluation overwrites the layer's passes, and `prepare`
        // then adds those recorded at layout time.
        layer->evaluate(zoom);
        layer->prepare(layerData);
        drawn.emplace_back(layer.get(), layerData);
    }
    const auto n = static_cast<uint32_t>(drawn.size());
    const auto render = [&](uint32_t fromTop) {
        // `drawn` keeps style order, bottom first: with three layers, `fromTop` 0 picks index 2,
        // the top one.
        auto [layer, layerData] = drawn[n - 1 - fromTop];
        if (!layer->hasRenderPass(parameters.pass))
            return;
        parameters.currentLayer = fromTop;
        parameters.tileMatrix = matrix;
        parameters.tileMatrix[14] = layerDepth(fromTop, n);
        layer->render(parameters, layerData, programs);
    };
    // Opaque layers from the top down: each keeps the depth test from drawing
    // the ones below where it covers them. Then translucent ones from the
    // bottom up, blended over what lies below.
    parameters.pass = Opaque;
    for (uint32_t fromTop = 0; fromTop < n; ++fromTop)
        render(fromTop);
    parameters.pass = Translucent;
    // Counts down on an unsigned index without passing zero: n = 3 gives 2, 1, 0, and n = 0 gives
    // no turn.
    for (uint32_t fromTop = n; fromTop-- > 0;)
        render(fromTop);
}

}  // namespace map
