#pragma once

#include "map/render/RenderLayers.h"
#include "map/tile/VectorTile.h"

#include <map>
#include <memory>
#include <string>

namespace map {

/// The address of a tile's render data: overscaled zoom, wrap and canonical tile.
struct OverscaledTileAddress {
    uint8_t overscaledZ = 0;
    int16_t wrap = 0;
    CanonicalTileID canonical;
};

/// The buckets of one tile, by style layer id; immutable once built.
struct TileLayerRenderData {
    OverscaledTileAddress address;
    std::map<std::string, LayerBucket, std::less<>> buckets;
    std::size_t byteSize() const;
};

/// Evaluates the layers at the tile's zoom and lays the features that pass
/// each layer's filter into its bucket (worker thread; the layers are the
/// worker's own).
std::shared_ptr<TileLayerRenderData> buildTileRenderData(RenderLayers& layers,
                                                         const GeometryTileData& data,
                                                         const OverscaledTileAddress& address);

/// Draws the tile's render data into the view's target in style order, with
/// the layers evaluated at `zoom`; `offset` (in units of the data's tile) and
/// `scale` select the part of the tile that fills the texture.
void drawTile(LayerPrograms& programs, gfx::ViewId view, RenderLayers& layers,
              const TileLayerRenderData& data, float width, float height, float offsetX,
              float offsetY, float scale, float zoom);

}  // namespace map
