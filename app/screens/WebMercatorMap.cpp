/*
 * Converts between degrees and view points for a flat Web-Mercator map. A position first becomes a
 * point in a unit square, x growing eastwards and y southwards, and is then scaled by the world's
 * size around the camera, which sits at the view's centre. Camera changes from panning, wheel and
 * new limits all pass through moveCamera, which keeps zoom, latitude and longitude in range. The
 * view size must be set before view points mean anything.
 */
#include "WebMercatorMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double mercatorX(double longitude) { return (longitude + 180.0) / 360.0; }

double mercatorY(double latitude) {
    // The clamp keeps the logarithm finite at the poles. Latitude 0 gives 0.5, the northern limit
    // 0 and the southern limit 1, so the world is a square.
    const double phi = std::clamp(latitude, -WebMercatorMap::kMaxLatitude,
                                  WebMercatorMap::kMaxLatitude) * std::numbers::pi / 180.0;
    return 0.5 - std::log(std::tan(std::numbers::pi / 4 + phi / 2)) / (2 * std::numbers::pi);
}

double longitudeOfX(double x) { return x * 360.0 - 180.0; }

double latitudeOfY(double y) {
    const double n = std::numbers::pi * (1 - 2 * y);
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

void WebMercatorMap::setViewSize(double width, double height) {
    width_ = width;
    height_ = height;
}

double WebMercatorMap::worldSize() const { return kTileSize * std::exp2(camera_.zoom); }

void WebMercatorMap::moveCamera(const MapCamera& camera) {
    camera_.zoom = std::clamp(camera.zoom, minZoom_, maxZoom_);
    camera_.latitude = std::clamp(camera.latitude, -kMaxLatitude, kMaxLatitude);
    // fmod keeps the sign of its argument, hence the correction below: -190 becomes -10, then 350,
    // and ends as 170.
    double longitude = std::fmod(camera.longitude + 180.0, 360.0);
    if (longitude < 0)
        longitude += 360.0;
    // 180 stays 180 rather than turning into -180.
    camera_.longitude = (longitude == 0.0 && camera.longitude > 0) ? 180.0 : longitude - 180.0;
}

void WebMercatorMap::animateTo(double latitude, double longitude) {
    moveCamera({latitude, longitude, camera_.zoom});
}

void WebMercatorMap::animateToZoom(double zoom) {
    moveCamera({camera_.latitude, camera_.longitude, zoom});
}

void WebMercatorMap::setZoomLimits(double minimum, double maximum) {
    // The minimum must not exceed the maximum, as std::clamp requires. Moving the camera to its
    // own place pulls a zoom outside the new limits back in.
    minZoom_ = minimum;
    maxZoom_ = maximum;
    moveCamera(camera_);
}

void WebMercatorMap::pan(double dx, double dy) {
    const double world = worldSize();
    // The centre moves against the drag: at zoom 0 the world is 256 points wide, so dragging 64 to
    // the right moves it 90 degrees west. x may leave 0 to 1 because moveCamera wraps it, but y
    // has to be clamped.
    const double x = mercatorX(camera_.longitude) - dx / world;
    const double y = std::clamp(mercatorY(camera_.latitude) - dy / world, 0.0, 1.0);
    moveCamera({latitudeOfY(y), longitudeOfX(x), camera_.zoom});
}

void WebMercatorMap::wheel(double steps, double x, double y) {
    // Taken before the zoom changes, since the same view point means another position afterwards.
    // Two steps make one zoom level, which doubles the scale.
    const MapPoint anchor = fromView(x, y);
    moveCamera({camera_.latitude, camera_.longitude, camera_.zoom + steps * 0.5});
    // Keep the point under the pointer where it was.
    const auto [ax, ay] = toView(anchor);
    pan(x - ax, y - ay);
}

std::pair<double, double> WebMercatorMap::toView(const MapPoint& point) const {
    const double world = worldSize();
    // With the camera at 170 and a point at -170 this is -340/360 of the world; adding one world
    // leaves 20/360, just right of the centre.
    double dx = (mercatorX(point.longitude) - mercatorX(camera_.longitude)) * world;
    // The nearer copy of a wrapped world.
    if (dx > world / 2)
        dx -= world;
    else if (dx < -world / 2)
        dx += world;
    const double dy = (mercatorY(point.latitude) - mercatorY(camera_.latitude)) * world;
    return {width_ / 2 + dx, height_ / 2 + dy};
}

MapPoint WebMercatorMap::fromView(double x, double y) const {
    const double world = worldSize();
    const double mx = mercatorX(camera_.longitude) + (x - width_ / 2) / world;
    const double my = std::clamp(mercatorY(camera_.latitude) + (y - height_ / 2) / world, 0.0, 1.0);
    double longitude = longitudeOfX(mx);
    // Stops at the date line instead of wrapping, so the west corner of visibleRegion never lies
    // east of its east corner.
    longitude = std::clamp(longitude, -180.0, 180.0);
    return {latitudeOfY(my), longitude};
}

MapRegion WebMercatorMap::visibleRegion() const {
    return {fromView(0, 0), fromView(width_, height_)};
}

std::vector<MapTileSlot> WebMercatorMap::coveringTiles(int maxTileZoom) const {
    const int z = std::clamp(static_cast<int>(std::lround(camera_.zoom)), 0, maxTileZoom);
    const int count = 1 << z;
    // Tiles stretch or shrink to bridge the fractional zoom: 3.4 uses level 3 at about 338 points,
    // 3.6 uses level 4 at about 194.
    const double tile = kTileSize * std::exp2(camera_.zoom - z);
    const double worldX = mercatorX(camera_.longitude) * count * tile;
    const double worldY = mercatorY(camera_.latitude) * count * tile;
    const double left = worldX - width_ / 2, top = worldY - height_ / 2;
    std::vector<MapTileSlot> slots;
    const int x0 = static_cast<int>(std::floor(left / tile));
    const int x1 = static_cast<int>(std::floor((left + width_) / tile));
    // Rows are cut to the world, which does not repeat north to south. Columns may run below 0 or
    // past count, because it does repeat sideways.
    const int y0 = std::max(0, static_cast<int>(std::floor(top / tile)));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor((top + height_) / tile)));
    // At most count columns are listed, so a view wider than the world gets no tile twice.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1 && x - x0 < count; ++x) {
            // % keeps the sign, so count is added: column -1 of 4 becomes 3. The slot's left edge
            // uses the unwrapped x, which places the tile beyond the seam.
            const int wrapped = ((x % count) + count) % count;
            slots.push_back({z, wrapped, y, x * tile - left, y * tile - top, tile});
        }
    return slots;
}

void WebMercatorMap::add(std::shared_ptr<MapOverlay> overlay) {
    if (overlay)
        overlays_.push_back(std::move(overlay));
}

void WebMercatorMap::remove(const std::shared_ptr<MapOverlay>& overlay) {
    // Compares pointers, not contents: an equal but separate overlay stays.
    std::erase(overlays_, overlay);
}

void WebMercatorMap::clear() { overlays_.clear(); }

namespace {

// Even-odd test: each edge crossed by a ray to the right of the point flips the answer. A
// horizontal edge fails the first condition, so yj - yi is never 0 in the division. j starts at
// the last point, which closes the ring.
bool insidePolygon(const std::vector<std::pair<double, double>>& ring, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const auto [xi, yi] = ring[i];
        const auto [xj, yj] = ring[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

}  // namespace

std::shared_ptr<MapOverlay> WebMercatorMap::hit(double x, double y) const {
    std::shared_ptr<MapOverlay> best;
    for (const auto& overlay : overlays_) {
        if (!overlay->tappable || overlay->points.empty())
            continue;
        if (best && overlay->zIndex < best->zIndex)
            continue;
        bool inside = false;
        // A polyline matches neither branch, so it is never hit, even when tappable.
        if (overlay->kind == MapOverlay::Kind::polygon) {
            std::vector<std::pair<double, double>> ring;
            for (const MapPoint& point : overlay->points)
                ring.push_back(toView(point));
            inside = ring.size() >= 3 && insidePolygon(ring, x, y);
        } else if (overlay->kind == MapOverlay::Kind::marker) {
            const auto [mx, my] = toView(overlay->points.front());
            // The radius is in view points, so a marker is as easy to hit at one zoom as at
            // another.
            inside = std::hypot(mx - x, my - y) <= 12;
        }
        if (inside)
            best = overlay;
    }
    return best;
}
