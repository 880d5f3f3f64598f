/*
 * Builds the names and paths of legacy files and finds the area tiles that a circle around a
 * position touches. requiredLegacyTiles projects a square around the circle to get a range of
 * candidate tiles, widens it, and then tests each candidate by its distance on the ground. All
 * distances use the latitude of the position. Results are offsets from the position's own tile, so
 * callers add that tile to get real ones.
 */
#include "data/LegacyTileFiles.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/LocalPlaneTables.h"
#include "data/RectD.h"

namespace {

/// Eastward index "/" southward index.
std::string formatGridIndex(const AreaTile& tile) {
    return std::to_string(tile.column) + "/" + std::to_string(tile.row);
}

// Puts y first, so that a box's first axis matches tile rows and its second matches columns.
PointD toPoint(const WorldMeters& m) {
    return PointD{m.y, m.x};
}

// Turns a projected offset into ground metres before measuring, because the projection's scale
// changes with latitude; the radius is in ground metres.
float localLength(const WorldMeters& offset, float latitude) {
    return projectedToLocalExact(offset, latitude).length();
}

}  // namespace

std::string legacyTileFileName(TileInfo::Type kind, const std::string& baseName) {
    return baseName + TileInfo::fileEnding(kind);
}

std::string legacyTilePath(TileInfo::Type kind, const AreaTile& tile) {
    return LegacyTileInfo::directory(kind) +
           legacyTileFileName(kind, LegacyTileInfo::baseName(tile));
}

std::vector<AreaTile> requiredLegacyTiles(const WorldMeters& position, bool sort, bool exact,
                                          bool log, float radius) {
    const float latitude = static_cast<float>(metersToLatLng(position).latitude);
    const AreaTile centre = metersToTile(position);
    const WorldMeters origin = tileToBounds(centre).first;
    // Where the position lies inside its own tile, measured from the tile's low corner.
    const WorldMeters off(position.y - origin.y, position.x - origin.x);

    const std::array<PointF, 4> corners = {PointF(-radius, -radius), PointF(radius, -radius),
                                           PointF(-radius, radius), PointF(radius, radius)};
    // Starts as a box of no size at the first corner, which the loop widens to hold the other
    // three.
    RectD box(toPoint(localToProjectedExact(corners[0], latitude)),
              toPoint(localToProjectedExact(corners[0], latitude)));
    for (std::size_t i = 1; i < corners.size(); ++i) {
        box.extend(toPoint(localToProjectedExact(corners[i], latitude)));
    }
    AreaTile first = metersToTile(WorldMeters(box.min.first, box.min.second));
    AreaTile last = metersToTile(WorldMeters(box.max.first, box.max.second));
    // The box is measured from the position, not from its tile's corner, so the range can be one
    // tile short. In tile lengths, a box from -0.3 to 0.3 covers tiles -1 to 0, but a position 0.9
    // into its tile reaches 1.2, which is tile 1.
    first = AreaTile{first.row - 1, first.column - 1};
    last = AreaTile{last.row + 1, last.column + 1};
    if (log) {
        spdlog::debug(
            "tilemanager: required tiles: {} -> {}",
            formatGridIndex(AreaTile{centre.row + first.row, centre.column + first.column}),
            formatGridIndex(AreaTile{centre.row + last.row, centre.column + last.column}));
    }

    std::vector<AreaTile> result;
    for (int32_t i = first.row; i <= last.row; ++i) {
        for (int32_t j = first.column; j <= last.column; ++j) {
            // The offset is used as a tile index, giving bounds relative to the own tile's corner;
            // subtracting off makes them relative to the position, which is then at zero.
            const auto [low, high] = tileToBounds(AreaTile{i, j});
            const WorldMeters a(low.y - off.y, low.x - off.x);
            const WorldMeters b(high.y - off.y, high.x - off.x);
            bool required = false;
            if (exact) {
                for (const WorldMeters& c : {a, WorldMeters(b.y, a.x), WorldMeters(a.y, b.x), b}) {
                    required = required || localLength(c, latitude) < radius;
                }
            } else {
                // Needs two projections per tile instead of four, at the price of small errors
                // where the scale along one axis depends on the other.
                const PointF p = projectedToLocalExact(a, latitude);
                const PointF q = projectedToLocalExact(b, latitude);
                for (const PointF& c :
                     {p, PointF(q.first, p.second), PointF(p.first, q.second), q}) {
                    required = required || c.length() < radius;
                }
            }
            // A circle can reach into a tile through an edge, or lie inside
            // it, without holding a corner: the tile's point nearest to the
            // position decides then.
            if (!required) {
                // Clamping zero into the tile gives its nearest point: a tile from -200 to 300 in
                // y and 100 to 600 in x gives (0, 100). For the position's own tile this is (0,
                // 0), so any positive radius includes it.
                const WorldMeters nearest(std::clamp(0.0, a.y, b.y), std::clamp(0.0, a.x, b.x));
                required = localLength(nearest, latitude) < radius;
            }
            if (required) {
                result.push_back(AreaTile{i, j});
            }
        }
    }
    if (sort) {
        // Ranks by distance in whole tiles, not metres. (0, 0) comes first; (-1, 0), (0, -1), (0,
        // 1) and (1, 0) tie and keep their row order because the sort is stable.
        std::stable_sort(result.begin(), result.end(), [](const AreaTile& x, const AreaTile& y) {
            return std::hypot(x.row, x.column) < std::hypot(y.row, y.column);
        });
    }
    return result;
}
