#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/data/Color.h"
#include "core/PointF.h"
#include "data/MercatorTile.h"
#include "core/VectorTypes.h"

/// A Web-Mercator tile laid onto the local plane: its corners and those of its
/// parent, the footprint polygon the visible-tile search tests, its size, its
/// distances from the camera and, for a chosen tile, whether each neighbour
/// is drawn finer or coarser (so the tile renderer can stitch the edges).
/// Built once per tile by the cache and shared with the search result.
class LocalCoordsTile {
public:
    /// Edge flag indices: neighbour finer, then neighbour coarser, each north,
    /// east, south, west.
    enum EdgeFlag : int {
        kFinerNorth = 0,
        kFinerEast,
        kFinerSouth,
        kFinerWest,
        kCoarserNorth,
        kCoarserEast,
        kCoarserSouth,
        kCoarserWest,
    };

    /// `corners` and `parentCorners` are (south, east) metres on the local
    /// plane in the order north-west, north-east, south-west, south-east.
    /// The distances start measured from the local origin.
    LocalCoordsTile(const std::array<PointF, 4>& corners,
                    const std::array<PointF, 4>& parentCorners, const MercatorTile& tile);

    const MercatorTile& tile() const noexcept { return tile_; }
    const std::array<PointF, 4>& corners() const noexcept { return corners_; }
    const std::array<PointF, 4>& parentCorners() const noexcept { return parentCorners_; }
    /// (east, south) points NW, NE, SE, SW, the northern pair moved north and
    /// the southern pair moved south by 2.5 % of the tile's north-south extent,
    /// so that relief leaning out of the tile still counts as inside.
    const std::vector<Vec2f>& polygon() const noexcept { return polygon_; }
    /// Mean of the east-west and north-south extents, metres.
    float size() const noexcept { return size_; }
    float minDistance() const noexcept { return minDistance_; }
    float maxDistance() const noexcept { return maxDistance_; }

    std::array<uint8_t, 8> edgeFlags{};

    /// Distances of the polygon's vertices from the camera, given as its
    /// negated position (-south, -east); recomputed only when that changed.
    void updateDistances(PointF negatedPosition) noexcept;

    /// Whether the tile needs no split for the long-side field of view
    /// (radians), the screen factor, the level-of-detail scale and the eye
    /// height above the terrain (metres).
    bool isDetailedEnough(float fieldOfView, float screenFactor, double lodScale,
                          float eyeHeight) const noexcept;

    /// Colour of the developer tile overlay: a hue by zoom, lightened, in a
    /// checkerboard when asked.
    Color debugColor(bool checkerboard) const noexcept;
    /// The same colour for any tile.
    static Color debugColorOf(const MercatorTile& tile, bool checkerboard) noexcept;

private:
    MercatorTile tile_;
    std::array<PointF, 4> corners_;
    std::vector<Vec2f> polygon_;
    std::array<PointF, 4> parentCorners_;
    float minDistance_ = 0.0f;
    float maxDistance_ = 0.0f;
    float size_ = 0.0f;
    PointF reference_{1.0f, 1.0f};
};
