// libs: map
// Parse and per-feature evaluation of typical paint expressions, on the cases
// that tools/npm/expression-bench times with the public JavaScript style expression evaluator.
#include "base/BuildTree.h"
#include "map/style/conversion/GeoJSON.h"
#include "map/style/expression/AllExpressions.h"
#include "map/tile/GeometryTileFeature.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace map;
using namespace map::style::expression;

class BenchFeature : public GeometryTileFeature {
public:
    uint8_t geometryType() const override { return type; }
    // An absent key gives nullopt, which stays distinct from a key that is present with a null
    // value.
    std::optional<FeatureValue> propertyValue(const std::string& key) const override {
        const auto it = properties.find(key);
        if (it == properties.end())
            return std::nullopt;
        return it->second;
    }
    const PropertyMap& allProperties() const override { return properties; }
    FeatureId featureId() const override { return id; }
    const TileGeometry& geometries() const override { return geometry; }
    // Properties are looked up as a decoded tile feature does, through its index.
    void indexProperties() { GeometryTileFeature::indexProperties(properties); }

    uint8_t type = 0;
    // cases() fills this map completely before calling indexProperties(), and nothing changes it
    // afterwards.
    PropertyMap properties;
    FeatureId id = NullValue{};
    TileGeometry geometry;
};

struct Cases {
    JSDocument document;
    // Held by pointer so that a feature keeps its address when the vector grows; evaluateCase()
    // stores raw pointers to them in its contexts.
    std::vector<std::unique_ptr<BenchFeature>> features;
    std::vector<float> zooms;
};

// The file is read once, on the first call, and the result lives until the program exits.
// References into the document and pointers to the features can therefore be kept by the
// benchmarks.
const Cases& cases() {
    static const Cases loaded = [] {
        Cases c;
        std::ifstream in(buildtree::sourceDir() + "/tools/npm/expression-bench/cases.json");
        std::stringstream text;
        text << in.rdbuf();
        c.document.Parse(text.str().c_str());
        for (const auto& z : c.document["zooms"].GetArray())
            c.zooms.push_back(z.GetFloat());
        for (const auto& f : c.document["features"].GetArray()) {
            auto feature = std::make_unique<BenchFeature>();
            feature->type = static_cast<uint8_t>(f["type"].GetUint());
            feature->id = f["id"].GetUint64();
            for (const auto& m : f["properties"].GetObject()) {
                feature->properties.emplace(m.name.GetString(),
                                            style::conversion::jsonToFeatureValue(m.value));
            }
            // Indexing comes after the last property is added. The move that follows transfers
            // only the pointer, so the indexed feature stays where it is.
            feature->indexProperties();
            c.features.push_back(std::move(feature));
        }
        return c;
    }();
    return loaded;
}

// Any name other than the three tested, "number" included, gives Number.
type::Type typeNamed(const std::string& name) {
    if (name == "color")
        return type::Color;
    if (name == "boolean")
        return type::Boolean;
    if (name == "string")
        return type::String;
    return type::Number;
}

void parseCase(benchmark::State& state, std::size_t index) {
    const JSValue& c = cases().document["expressions"][static_cast<rapidjson::SizeType>(index)];
    const type::Type expected = typeNamed(c["type"].GetString());
    // The expression's JSON value is looked up once; each iteration times one whole parse.
    const Convertible expression(c["expression"]);
    for (auto _ : state) {
        // A fresh context for each parse keeps errors and other parsing state of one iteration out
        // of the next.
        ParsingContext context(expected);
        auto parsed = context.parseLayerPropertyExpression(expression);
        benchmark::DoNotOptimize(parsed);
    }
}

void evaluateCase(benchmark::State& state, std::size_t index) {
    const Cases& all = cases();
    const JSValue& c = all.document["expressions"][static_cast<rapidjson::SizeType>(index)];
    ParsingContext context(typeNamed(c["type"].GetString()));
    // Parsed once before the loop, so that only evaluation is timed.
    auto parsed = context.parseLayerPropertyExpression(Convertible(c["expression"]));
    // The parse result is dereferenced in the loop, so an expression that fails to parse is
    // reported as skipped, with its errors.
    if (!parsed) {
        state.SkipWithError(context.getCombinedErrors().c_str());
        return;
    }
    std::vector<EvaluationContext> contexts;
    // The contexts are built ahead to keep their construction out of the timing. All features at
    // the first zoom come first, then all at the second: with 4 features, index 5 is the second
    // zoom with the second feature.
    for (float zoom : all.zooms) {
        for (const auto& feature : all.features)
            contexts.emplace_back(zoom, feature.get());
    }
    std::size_t i = 0;
    // One evaluation per iteration, cycling through the zoom and feature pairs.
    for (auto _ : state) {
        auto result = (*parsed)->evaluate(contexts[i]);
        benchmark::DoNotOptimize(result);
        // Wrapping by comparison avoids a division in the timed loop. The reported time is a mean
        // over the pairs, weighted evenly once the iterations are many times their number.
        if (++i == contexts.size())
            i = 0;
    }
}

// The initialiser runs during static initialisation, so the cases from the file are registered
// before main() runs the benchmarks. It is also the first caller of cases(), which loads the file
// then.
const bool registered = [] {
    const auto& expressions = cases().document["expressions"];
    for (rapidjson::SizeType i = 0; i < expressions.Size(); ++i) {
        const std::string name = expressions[i]["name"].GetString();
        // The index i is stored with the benchmark and passed to parseCase after the state. Both
        // benchmarks of an expression share its name after the slash, so their results can be
        // paired.
        benchmark::RegisterBenchmark(("BM_Parse/" + name).c_str(), parseCase, i);
        benchmark::RegisterBenchmark(("BM_Evaluate/" + name).c_str(), evaluateCase, i);
    }
    return true;
}();

}  // namespace
