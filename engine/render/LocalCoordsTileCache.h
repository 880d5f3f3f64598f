#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "core/LatLng.h"
#include "core/WorldMeters.h"
#include "data/MercatorTile.h"
#include "render/LocalCoordsTile.h"

class PanoramaCamera;

/// The local plane of the terrain renderer (its origin and extent), the tiles
/// laid onto it so far, and the per-frame search for the tiles to draw: a
/// breadth-first walk from the root tiles that keeps a tile when it is
/// detailed enough for its distance and splits it otherwise, inside the
/// camera's frustum footprint, followed by the neighbour flags that let the
/// tile renderer stitch edges between levels. Engine thread only.
class LocalCoordsTileCache {
public:
    /// Half the side of the local plane, metres; also the far distance of the search.
    static constexpr float kExtent = 312474.5625f;
    /// At most this many tiles are chosen: no child is queued past it.
    static constexpr std::size_t kMaxVisibleTiles = 1024;
    /// Above this many cached tiles the cache starts again.
    static constexpr std::size_t kMaxCachedTiles = 4096;
    /// Zooms whose chosen tiles are remembered for the neighbour flags.
    static constexpr int kFirstSelectedZoom = 8;
    static constexpr int kSelectedZooms = 12;

    using TileList = std::vector<std::shared_ptr<LocalCoordsTile>>;

    LocalCoordsTileCache();

    /// Moves the local plane to the origin; drops every tile.
    void setOrigin(const LatLng& origin, int rootZoom);
    /// Drops every tile and the chosen sets.
    void clear();

    const LatLng& origin() const noexcept { return origin_; }
    /// The box of ±`kExtent` metres around the origin.
    const LatLngBounds& bounds() const noexcept { return bounds_; }
    int rootZoom() const noexcept { return rootZoom_; }
    std::size_t tileCount() const noexcept { return tiles_.size(); }

    /// The cached tile, built and kept on first use.
    std::shared_ptr<LocalCoordsTile> tile(const MercatorTile& tile);
    /// The four children (NW, NE, SW, SE), through the cache.
    TileList children(const LocalCoordsTile& tile);

    /// Remembers a chosen tile of zoom 8..19 for the neighbour flags.
    void markSelected(const LocalCoordsTile& tile);
    /// Whether the neighbour was split: its first or last child was chosen.
    bool neighbourIsFiner(const MercatorTile& neighbour) const;
    /// Whether the neighbour's parent was chosen.
    bool neighbourIsCoarser(const MercatorTile& neighbour) const;

    /// Fills `result` with the tiles to draw this frame. `journey` tells that
    /// a fly-to is under way (the eye height is then the arc height);
    /// azimuth, altitude and the vertical field of view shape the footprint;
    /// tiles whose nearest point lies `farDistance` or more away are dropped;
    /// `screenFactor` and `qualityFactor` scale the detail.
    void findVisibleTiles(TileList& result, const PanoramaCamera& camera, bool journey,
                          float azimuth, float altitude, float verticalFieldOfView,
                          float farDistance, float screenFactor, float qualityFactor);

private:
    bool isSelected(const MercatorTile& tile) const;
    void clearSelected();

    int rootZoom_ = 6;
    std::array<absl::flat_hash_set<int64_t>, kSelectedZooms> selected_;
    LatLng origin_;
    LatLngBounds bounds_;
    WorldMeters originWorld_;
    absl::flat_hash_map<int64_t, std::shared_ptr<LocalCoordsTile>> tiles_;
};
