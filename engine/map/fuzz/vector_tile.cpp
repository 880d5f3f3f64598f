// Vector tiles as stored in Ovt tiles: the layer index, every layer, feature,
// property and geometry decoded, then the geometry prepared as the buckets
// prepare it (rings grouped, holes limited, triangulated, lines extruded).
#include <cstdint>
#include <exception>
#include <string>

#include "FuzzSupport.h"
#include "map/render/Buckets.h"
#include "map/tile/VectorTile.h"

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
                const map::TileGeometry& geometry = feature->geometries();
                map::FillBucket fill;
                map::LineBucket line;
                if (feature->geometryType() == 3)
                    fill.addFeature(geometry, {}, {}, {});
                line.addFeature(geometry, feature->geometryType(), map::LineLayout{}, {}, {});
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
