#pragma once

#include "map/render/Layout.h"
#include "map/render/RenderLayers.h"
#include "map/tile/VectorTile.h"

#include <memory>

namespace map {

/// The buckets of one tile, by style layer id (layers of one layout group
/// share a bucket); immutable once built.
struct TileLayerRenderData {
    OverscaledTileAddress address;
    LayerRenderDataMap buckets;
    /// Bytes held, each shared bucket counted once.
    std::size_t byteSize() const;
};

/// Evaluates the layers at the tile's zoom, groups those that read features
/// by their layout key, and lets each group's layout fill one bucket shared
/// by the group (worker thread; the layers are the worker's own).
std::shared_ptr<TileLayerRenderData> buildTileRenderData(RenderLayers& layers,
                                                         const GeometryTileData& data,
                                                         const OverscaledTileAddress& address);

/// Draws the tile's render data into the view's target, with the layers
/// evaluated at `zoom`: an opaque pass from the top layer down, then a
/// translucent pass from the bottom layer up. `offset` (in units of the
/// data's tile) and `scale` select the part of the tile that fills the
/// texture. The target needs a depth buffer for the passes to keep the
/// layers' order.
void drawTile(LayerPrograms& programs, gfx::ViewId view, RenderLayers& layers,
              const TileLayerRenderData& data, float width, float height, float offsetX,
              float offsetY, float scale, float zoom);

}  // namespace map
