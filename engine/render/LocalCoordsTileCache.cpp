/*
 * Searches the local plane breadth-first for the tiles to draw, keeping built tiles in a hash map
 * from frame to frame. setOrigin has to come first, since tiles are laid out from the world
 * position and bounds it fixes. findVisibleTiles queues root tiles, then keeps, drops or splits
 * each one it takes off, fetching children through the same cache. Chosen tiles are noted in
 * per-zoom sets, which a last pass reads to set the edge flags.
 */
#include "render/LocalCoordsTileCache.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "core/LocalPlaneTables.h"
#include "render/PanoramaCamera.h"
#include "render/TilePolygons.h"

LocalCoordsTileCache::LocalCoordsTileCache() = default;

// The bounds are the smallest latitude and longitude box around the four plane corners. The first
// corner seeds all four limits, because starting from 0 would stretch the box to the equator and
// the prime meridian.
void LocalCoordsTileCache::setOrigin(const LatLng& origin, int rootZoom) {
    origin_ = origin;
    rootZoom_ = rootZoom;
    originWorld_ = latLngToMeters(origin);
    double west = 0, south = 0, east = 0, north = 0;
    bool first = true;
    for (const float s : {-kExtent, kExtent}) {
        for (const float e : {-kExtent, kExtent}) {
            const LatLng p = localToLatLng(origin, PointF(s, e));
            if (first) {
                west = east = p.longitude;
                south = north = p.latitude;
                first = false;
            }
            west = std::min(west, p.longitude);
            east = std::max(east, p.longitude);
            south = std::min(south, p.latitude);
            north = std::max(north, p.latitude);
        }
    }
    bounds_ = LatLngBounds(west, south, east, north);
    // Cached tiles hold corners computed from the previous origin, so none may survive the move.
    clear();
}

void LocalCoordsTileCache::clear() {
    tiles_.clear();
    clearSelected();
}

void LocalCoordsTileCache::clearSelected() {
    for (auto& set : selected_) {
        set.clear();
    }
}

std::shared_ptr<LocalCoordsTile> LocalCoordsTileCache::tile(const MercatorTile& tile) {
    auto [it, inserted] = tiles_.try_emplace(tile.hash());
    if (inserted) {
        const auto latitude = origin_.latitude;
        const auto corners = boundsToLocalCorners(originWorld_, tile.bounds(), latitude);
        const auto parentCorners =
            boundsToLocalCorners(originWorld_, tile.parent().bounds(), latitude);
        it->second = std::make_shared<LocalCoordsTile>(corners, parentCorners, tile);
    }
    return it->second;
}

LocalCoordsTileCache::TileList LocalCoordsTileCache::children(const LocalCoordsTile& parent) {
    TileList result;
    result.reserve(4);
    for (const MercatorTile& child : parent.tile().children()) {
        result.push_back(tile(child));
    }
    return result;
}

void LocalCoordsTileCache::markSelected(const LocalCoordsTile& tile) {
    // Zoom 8 maps to set 0 and zoom 19 to set 11. A zoom 7 tile gives -1 and is not remembered, so
    // it never counts as a coarser neighbour.
    const int index = tile.tile().z() - kFirstSelectedZoom;
    if (index >= 0 && index < kSelectedZooms) {
        selected_[index].insert(tile.tile().hash());
    }
}

bool LocalCoordsTileCache::isSelected(const MercatorTile& tile) const {
    const int index = tile.z() - kFirstSelectedZoom;
    return index >= 0 && index < kSelectedZooms && selected_[index].contains(tile.hash());
}

// Looks just one level down: tiles two or more levels finer do not count.
bool LocalCoordsTileCache::neighbourIsFiner(const MercatorTile& neighbour) const {
    return isSelected(neighbour.firstChild()) || isSelected(neighbour.lastChild());
}

bool LocalCoordsTileCache::neighbourIsCoarser(const MercatorTile& neighbour) const {
    return isSelected(neighbour.parent());
}

namespace {

/// Level-of-detail scale: less detail towards the poles, up to 1.3 times more
/// for views narrower than 15°.
double lodScale(double qualityFactor, double originLatitude, double horizontalFov) {
    double scale = qualityFactor;
    const double latitude = std::fabs(originLatitude);
    if (latitude > 75.0) {
        scale = qualityFactor * 0.6;
    } else if (latitude > 60.0) {
        scale = qualityFactor * 0.85;
    }
    // The angles are in radians: t runs from 0 at 6° to 1 at 15°, and w smooths it. At 10.5° both
    // are 0.5, so the factor is 1 + 0.3 · 0.5 = 1.15.
    const double t = std::clamp((horizontalFov - 0.10471976) / 0.15707964, 0.0, 1.0);
    const double w = t * t * (3.0 - 2.0 * t);
    return scale * (1.0 + 0.3 * (1.0 - w));
}

}  // namespace

void LocalCoordsTileCache::findVisibleTiles(TileList& result, const PanoramaCamera& camera,
                                            bool journey, float azimuth, float altitude,
                                            float verticalFieldOfView, float farDistance,
                                            float screenFactor, float qualityFactor) {
    // The cache is emptied between searches, not during one, so it can pass the limit within a
    // frame. Tiles the caller still holds live on through their shared pointers.
    if (tiles_.size() > kMaxCachedTiles) {
        tiles_.clear();
    }
    // Emptied before the origin test, so that the early return leaves no chosen tiles from the
    // previous frame.
    clearSelected();
    result.clear();

    const double scale =
        lodScale(qualityFactor, origin_.latitude, camera.horizontalFieldOfView());
    if (!origin_.isValid()) {
        return;
    }
    const float eyeHeight = journey ? camera.arcHeight() : camera.elevationOffset();
    const std::vector<Vec2f> footprint =
        camera.frustumFootprint(azimuth, altitude, verticalFieldOfView);
    const PointF negated(-camera.position().first, -camera.position().second);
    const float fieldOfView = camera.fieldOfView();

    std::deque<std::shared_ptr<LocalCoordsTile>> queue;
    for (const MercatorTile& root : MercatorTile::tilesInBounds(bounds_, rootZoom_)) {
        std::shared_ptr<LocalCoordsTile> t = tile(root);
        // A cached tile may carry distances from an earlier camera position, so they are refreshed
        // before it is judged.
        t->updateDistances(negated);
        if (polygonsIntersect(t->polygon(), footprint)) {
            queue.push_back(std::move(t));
        }
    }

    while (!queue.empty()) {
        const std::shared_ptr<LocalCoordsTile> t = std::move(queue.front());
        queue.pop_front();
        if (t->isDetailedEnough(fieldOfView, screenFactor, scale, eyeHeight)) {
            if (t->minDistance() < farDistance) {
                markSelected(*t);
                result.push_back(t);
            }
            continue;
        }
        // Children of a tile wholly inside the footprint are inside too, which spares them the
        // intersection test.
        const bool inside = polygonInsidePolygon(t->polygon(), footprint);
        for (std::shared_ptr<LocalCoordsTile>& child : children(*t)) {
            child->updateDistances(negated);
            if (!inside && !polygonsIntersect(child->polygon(), footprint)) {
                continue;
            }
            if (result.size() >= kMaxVisibleTiles) {
                continue;
            }
            queue.push_back(std::move(child));
        }
    }

    // The flags need a second pass, since a finer neighbour is chosen later in the walk than the
    // tile beside it. Both groups of four are rewritten, replacing what a cached tile kept from an
    // earlier frame.
    for (const std::shared_ptr<LocalCoordsTile>& t : result) {
        const MercatorTile& m = t->tile();
        const MercatorTile neighbours[4] = {m.northNeighbor(), m.eastNeighbor(), m.southNeighbor(),
                                            m.westNeighbor()};
        for (int i = 0; i < 4; ++i) {
            t->edgeFlags[LocalCoordsTile::kFinerNorth + i] = neighbourIsFiner(neighbours[i]);
            t->edgeFlags[LocalCoordsTile::kCoarserNorth + i] = neighbourIsCoarser(neighbours[i]);
        }
    }
}
