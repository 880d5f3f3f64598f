/*
 * Builds a GeoJSON feature collection in memory and writes it out as text. Each add call appends
 * one finished feature to a shared JSON array, in call order, and text() wraps that array in a
 * collection. Tile polygons get their ring from boundsToPolygon() and, by zoom, their colour from
 * tileDebugColor().
 */
#include "ui/imgui/DebugGeoJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "base/Utf8Text.h"

namespace debuggeojson {

struct Document::Impl {
    // Starts as an array and not as null, so a document without features still writes an empty
    // list.
    nlohmann::json features = nlohmann::json::array();
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because the unique_ptr must be able to delete it.
Document::~Document() = default;

Color pink() {
    return {0.957f, 0.059f, 0.459f, 1};
}

Color accent() {
    return {0.0f, 0.757f, 0.965f, 1};
}

std::vector<std::pair<double, double>> boundsToPolygon(double west, double south, double east,
                                                       double north) {
    return {{west, north}, {west, south}, {east, south}, {east, north}, {west, north}};
}

Color tileDebugColor(int z, int x, int y) {
    // Each zoom level turns the hue by π/3: zoom 8 gives 0 and zoom 11 gives π.
    Color c = Color::fromHue((2.0 * z - 16.0) * M_PI / 6.0);
    const float k = (x + y) % 2 == 0 ? 0.7f : 0.6f;
    // Shrinks the distance to 1 by the factor k: a channel of 0 becomes 0.3 on even tiles and 0.4
    // on odd ones, while 1 stays 1. Neighbours that share an edge therefore differ in shade.
    auto lighten = [k](float v) { return std::clamp(1.0f - (1.0f - v) * k, 0.0f, 1.0f); };
    return {lighten(c.r), lighten(c.g), lighten(c.b), c.a};
}

namespace {
nlohmann::json ringJson(const std::vector<std::pair<double, double>>& ring) {
    nlohmann::json positions = nlohmann::json::array();
    for (const auto& [lon, lat] : ring)
        positions.push_back({lon, lat});
    // A GeoJSON polygon is a list of rings, so the single outer ring needs this extra array around
    // it.
    return nlohmann::json::array({positions});
}
}  // namespace

// Takes the ring as it stands, so the caller must close it by repeating the first point. An empty
// name or a null fill leaves that property out, but the fill opacity is written in either case.
void Document::addPolygon(const std::vector<std::pair<double, double>>& ring,
                          const std::string& name, const Color& stroke, double strokeWidth,
                          const Color* fill, double fillOpacity) {
    nlohmann::json properties = nlohmann::json::object();
    if (!name.empty())
        properties["name"] = name;
    properties["stroke"] = stroke.toHexString();
    properties["stroke-width"] = strokeWidth;
    if (fill)
        properties["fill"] = fill->toHexString();
    properties["fill-opacity"] = fillOpacity;
    impl_->features.push_back({{"type", "Feature"},
                               {"geometry", {{"type", "Polygon"}, {"coordinates", ringJson(ring)}}},
                               {"properties", properties}});
}

void Document::addTile(const Tile& tile, const Color& fill) {
    nlohmann::json properties = {{"name", tile.name},
                                 {"fill", fill.toHexString()},
                                 {"fill-opacity", 0.15},
                                 {"stroke-width", 0.5}};
    impl_->features.push_back(
        {{"type", "Feature"},
         {"geometry",
          {{"type", "Polygon"},
           {"coordinates", ringJson(boundsToPolygon(tile.west, tile.south, tile.east, tile.north))}}},
         {"properties", properties}});
}

void Document::addTileByZoom(const Tile& tile) {
    addTile(tile, tileDebugColor(tile.z, tile.x, tile.y));
}

void Document::addPoint(double longitude, double latitude, const std::string& name,
                        const std::string& symbol, const Color& color) {
    impl_->features.push_back(
        {{"type", "Feature"},
         {"geometry", {{"type", "Point"}, {"coordinates", {longitude, latitude}}}},
         {"properties",
          {{"name", name}, {"marker-symbol", symbol}, {"marker-color", color.toHexString()}}}});
}

// Works on a copy of the features, so more can be added afterwards and the text taken again.
std::string Document::text() const {
    return jsonText(nlohmann::json{{"type", "FeatureCollection"}, {"features", impl_->features}});
}

}  // namespace debuggeojson
