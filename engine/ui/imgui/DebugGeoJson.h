#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/data/Color.h"

/// The GeoJSON the developer dialog copies for a look at tiles and the view
/// on a map: polygons of tile bounds coloured by zoom, the view's footprint
/// and the viewpoint.
namespace debuggeojson {

/// A tile with its bounds in degrees and its name ("z,x,y").
struct Tile {
    int z = 0, x = 0, y = 0;
    double west = 0, south = 0, east = 0, north = 0;
    std::string name;
};

/// Bounds as a closed ring of (longitude, latitude): NW, SW, SE, NE, NW.
std::vector<std::pair<double, double>> boundsToPolygon(double west, double south, double east,
                                                       double north);
/// The hue of the zoom, lightened in a checkerboard over x + y.
Color tileDebugColor(int z, int x, int y);

/// A feature collection under construction.
class Document {
public:
    Document();
    ~Document();
    /// A tile polygon: name, fill colour, fill opacity 0.15, stroke width 0.5.
    void addTile(const Tile& tile, const Color& fill);
    void addTileByZoom(const Tile& tile);
    void addPolygon(const std::vector<std::pair<double, double>>& ring, const std::string& name,
                    const Color& stroke, double strokeWidth, const Color* fill,
                    double fillOpacity);
    void addPoint(double longitude, double latitude, const std::string& name,
                  const std::string& symbol, const Color& color);
    std::string text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// "pink" and "accent" of the exports.
Color pink();
Color accent();

}  // namespace debuggeojson
