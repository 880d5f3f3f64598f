// Vector tiles as stored in Ovt tiles: the layer index, every layer, feature,
// property and geometry decoded, then laid out as a tile is prepared: every
// source layer through a fill and a line layer whose paint reads feature
// properties (rings grouped, holes limited, triangulated, lines extruded,
// paint bytes written per vertex).
#include <cstdint>
#include <exception>
#include <string>

#include "FuzzSupport.h"
#include "map/render/TileRenderData.h"
#include "map/style/Style.h"
#include "map/tile/VectorTile.h"

namespace {

/// A fill and a line layer for each source layer name the tile has.
std::shared_ptr<map::RenderLayers> layersFor(const std::vector<std::string>& names) {
    std::string layers;
    for (std::size_t i = 0; i < names.size() && i < 8; ++i) {
        std::string name;
        for (char c : names[i])
            if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
                name += c;
        layers += R"({"id":"f)" + std::to_string(i) + R"(","type":"fill","source":"s","source-layer":")" +
                  name + R"(","paint":{"fill-color":["to-color",["get","colour"],"red"],)"
                  R"("fill-opacity":["interpolate",["linear"],["zoom"],0,["to-number",["get","o"],1],20,1]}},)";
        layers += R"({"id":"l)" + std::to_string(i) + R"(","type":"line","source":"s","source-layer":")" +
                  name + R"(","layout":{"line-join":["match",["get","j"],"round","round","miter"]},)"
                  R"("paint":{"line-width":["get","w"],"line-gap-width":["to-number",["get","g"],0]}},)";
    }
    if (!layers.empty())
        layers.pop_back();
    map::style::Style style(2.0f);
    style.loadJSON(R"({"version":8,"sources":{"s":{"type":"vector"}},"layers":[)" + layers + "]}");
    return map::createRenderLayers(*style.impl().getLayerImpls());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    if (size > 1 << 20)
        return 0;
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    try {
        map::VectorTileData tile(bytes);
        for (const auto& name : tile.layerNames()) {
            auto layer = tile.getLayer(name);
            for (std::size_t i = 0; i < layer->featureCount() && i < 4096; ++i) {
                auto feature = layer->getFeature(i);
                (void)feature->allProperties();
                (void)feature->propertyValue("name");
                (void)feature->findProperty("class");
                (void)feature->geometries();
            }
        }
        auto layers = layersFor(tile.layerNames());
        const map::OverscaledTileAddress address{14, 0, {14, 8600, 5760}};
        (void)map::buildTileRenderData(*layers, tile, address);
    } catch (const std::exception&) {
    }
    return 0;
}
