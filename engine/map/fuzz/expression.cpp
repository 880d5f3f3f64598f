// Style expressions as JSON text, "within" and "distance" with their GeoJSON
// included: parsed, then evaluated against a small feature of a tile (so
// "within" and "distance" run their geometry) and without any. The text is read
// with RapidJSON's iterative parser and without its full-precision number
// path, which has undefined behaviour in the Debian version (1.1.0).
#include <cstdint>
#include <exception>
#include <string>

#include "FuzzSupport.h"
#include "map/style/expression/AllExpressions.h"
#include "map/style/expression/ParsingContext.h"
#include "map/tile/GeometryTileFeature.h"

namespace {

using namespace map;
using namespace map::style::expression;

class FuzzFeature final : public GeometryTileFeature {
public:
    FuzzFeature() {
        properties_["name"] = std::string("Piz");
        properties_["ele"] = 3000.5;
        properties_["n"] = std::uint64_t{7};
        geometry_ = {{{100, 100}, {200, 300}, {4000, 4000}}};
    }
    uint8_t geometryType() const override { return 2; }
    std::optional<FeatureValue> propertyValue(const std::string& key) const override {
        const auto it = properties_.find(key);
        if (it == properties_.end())
            return std::nullopt;
        return it->second;
    }
    const PropertyMap& allProperties() const override { return properties_; }
    FeatureId featureId() const override { return std::uint64_t{42}; }
    const TileGeometry& geometries() const override { return geometry_; }

private:
    PropertyMap properties_;
    TileGeometry geometry_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    if (size > 1 << 20)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    JSDocument document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (document.HasParseError())
        return 0;
    static const FuzzFeature feature;
    for (const bool layerProperty : {false, true}) {
        ParsingContext context;
        const ParseResult parsed =
            layerProperty ? context.parseLayerPropertyExpression(Convertible(document))
                          : context.parseExpression(Convertible(document));
        if (!parsed || !*parsed)
            continue;
        try {
            static const CanonicalTileID tile{12, 2148, 1436};
            EvaluationContext onTile(12.0f, &feature);
            onTile.tileId = &tile;
            (void)(**parsed).evaluate(onTile);
            (void)(**parsed).evaluate(EvaluationContext(12.0f, &feature));
            (void)(**parsed).evaluate(EvaluationContext(3.0f));
        } catch (const std::exception&) {
        }
    }
    return 0;
}
