#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// A position on the map in degrees.
struct MapPoint {
    double latitude = 0, longitude = 0;
    bool operator==(const MapPoint&) const = default;
};

/// Where the map looks: its centre and its (fractional) zoom.
struct MapCamera {
    double latitude = 0, longitude = 0, zoom = 0;
};

/// The corners of the shown part of the map (a flat map: far-left is the
/// north-west corner, near-right the south-east one).
struct MapRegion {
    MapPoint farLeft, nearRight;
};

enum class MapType { terrain, hybrid };

/// A thing drawn over the map. Overlays are shared objects: the screens keep
/// them between redraws and the map draws the very objects it was given.
struct MapOverlay {
    enum class Kind { marker, polygon, polyline };
    Kind kind = Kind::polygon;
    std::vector<MapPoint> points;  // one point for a marker
    std::uint32_t fill = 0;        // 0xRRGGBBAA
    std::uint32_t stroke = 0;      // 0xRRGGBBAA
    float strokeWidth = 0;
    int zIndex = 0;
    bool tappable = false;
    std::string icon;                   // markers
    std::optional<std::int64_t> tile;  // the tile a grid polygon stands for
};

/// A map tile of the Web-Mercator pyramid, placed in the view.
struct MapTileSlot {
    int z = 0, x = 0, y = 0;
    double left = 0, top = 0, size = 0;  // view points
};

/// The 2-D Web-Mercator map's state without any drawing: camera, zoom
/// limits, map type, the view's size, the overlays, and the arithmetic of
/// panning, wheel zoom, hit tests and the tiles that cover the view. A
/// world at zoom z is 256 * 2^z points wide.
class WebMercatorMap {
public:
    static constexpr double kTileSize = 256.0;
    static constexpr double kMaxLatitude = 85.05112877980659;

    void setViewSize(double width, double height);
    double viewWidth() const { return width_; }
    double viewHeight() const { return height_; }

    MapCamera camera() const { return camera_; }
    /// Moves the camera (zoom clamped to the limits, latitude to the
    /// projection's range, longitude wrapped).
    void moveCamera(const MapCamera& camera);
    void animateTo(double latitude, double longitude);
    void animateToZoom(double zoom);
    void setZoomLimits(double minimum, double maximum);
    double minZoom() const { return minZoom_; }
    double maxZoom() const { return maxZoom_; }

    MapType mapType() const { return type_; }
    void setMapType(MapType type) { type_ = type; }

    /// Drags the map by a pointer movement in view points.
    void pan(double dx, double dy);
    /// Zooms by wheel steps about a view point, which keeps its place.
    void wheel(double steps, double x, double y);

    /// View point of a position and position of a view point.
    std::pair<double, double> toView(const MapPoint& point) const;
    MapPoint fromView(double x, double y) const;
    MapRegion visibleRegion() const;

    /// The tiles of the nearest whole zoom (0..maxTileZoom) that cover the view.
    std::vector<MapTileSlot> coveringTiles(int maxTileZoom = 18) const;

    void add(std::shared_ptr<MapOverlay> overlay);
    void remove(const std::shared_ptr<MapOverlay>& overlay);
    void clear();
    const std::vector<std::shared_ptr<MapOverlay>>& overlays() const { return overlays_; }
    /// The tappable overlay under a view point, the highest z-order first
    /// (the last added among equals); none when nothing tappable is there.
    std::shared_ptr<MapOverlay> hit(double x, double y) const;

private:
    double worldSize() const;

    MapCamera camera_;
    double width_ = 0, height_ = 0;
    double minZoom_ = 0, maxZoom_ = 21;
    MapType type_ = MapType::terrain;
    std::vector<std::shared_ptr<MapOverlay>> overlays_;
};

/// Web-Mercator helpers in the world of zoom 0 (0..1 on both axes).
double mercatorX(double longitude);
double mercatorY(double latitude);
double longitudeOfX(double x);
double latitudeOfY(double y);
