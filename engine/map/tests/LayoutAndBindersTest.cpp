// Layer groups sharing one bucket, the layouts' filtering and ordering, the
// paint binders' uniforms and per-vertex bytes, and the shader variants.
#include "TestFeature.h"
#include "map/render/LayerPrograms.h"
#include "map/render/TileRenderData.h"
#include "map/style/LayerManager.h"
#include "map/style/Style.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace map {
namespace {

using test::TestFeature;

/// An in-memory tile: named layers of test features.
class TestLayer final : public GeometryTileLayer {
public:
    // Copies only the vector of shared pointers. The layer therefore stays usable after the tile
    // that made it is gone.
    explicit TestLayer(std::vector<std::shared_ptr<TestFeature>> features) : features_(std::move(features)) {}
    std::size_t featureCount() const override { return features_.size(); }
    // Hands out a fresh copy that the caller owns, so changes made to it do not reach the features
    // stored in the tile.
    std::unique_ptr<GeometryTileFeature> getFeature(std::size_t i) const override {
        return std::make_unique<TestFeature>(*features_[i]);
    }
    std::string getName() const override { return "shapes"; }

private:
    std::vector<std::shared_ptr<TestFeature>> features_;
};

class TestTile final : public GeometryTileData {
public:
    // The copy has its own list but shares the feature objects, so editing a feature through one
    // tile shows in the other.
    std::unique_ptr<GeometryTileData> clone() const override { return std::make_unique<TestTile>(*this); }
    std::unique_ptr<GeometryTileLayer> getLayer(const std::string& name) const override {
        // Any other name gives null, so test styles must use "shapes" as their source layer to get
        // features from this tile.
        return name == "shapes" ? std::make_unique<TestLayer>(features) : nullptr;
    }
    std::vector<std::shared_ptr<TestFeature>> features;
};

/// A square polygon (4 distinct vertices) with properties.
std::shared_ptr<TestFeature> square(int16_t at, PropertyMap properties) {
    // The ring repeats its first point to close, which makes five points but four distinct
    // vertices. The casts are needed because adding 100 promotes to int, and braces do not allow
    // narrowing back to int16_t.
    auto f = std::make_shared<TestFeature>(
        3, TileGeometry{{{at, at}, {int16_t(at + 100), at}, {int16_t(at + 100), int16_t(at + 100)},
                         {at, int16_t(at + 100)}, {at, at}}});
    f->properties = std::move(properties);
    return f;
}

// Owns the style, the render layers and the result together, so all three live as long as the test
// keeps the value.
struct Prepared {
    std::unique_ptr<style::Style> style;
    std::shared_ptr<RenderLayers> layers;
    std::shared_ptr<TileLayerRenderData> data;
};

// Takes the layers as a comma-separated list without brackets and wraps them in a style whose only
// source is the vector source "s". The steps depend on each other: the style's impls make the
// render layers, and those decide which buckets are built from the tile.
Prepared prepare(const std::string& layersJson, const TestTile& tile, uint8_t zoom = 14) {
    Prepared p;
    p.style = std::make_unique<style::Style>(2.0f);
    p.style->loadJSON(R"({"version":8,"sources":{"s":{"type":"vector"}},"layers":[)" + layersJson + "]}");
    p.layers = createRenderLayers(*p.style->impl().getLayerImpls());
    // Column 8600 exists only from zoom 14 up, since zoom 13 has 2^13 = 8192 columns. A call with
    // a lower zoom needs other tile coordinates.
    p.data = buildTileRenderData(*p.layers, tile, {zoom, 0, {zoom, 8600, 5760}});
    return p;
}

// Throws if the layer has no bucket or if its bucket is not a fill, so a wrong id ends the test
// instead of reading bad memory. The reference points into the prepared data, which must outlive
// it.
const FillBucket& fillOf(const Prepared& p, const std::string& id) {
    return dynamic_cast<const FillBucket&>(*p.data->buckets.at(id).bucket);
}

TEST(LayoutTest, LayersWithOneLayoutShareOneBucketWithTheirOwnPaint) {
    TestTile tile;
    tile.features = {square(0, {{"kind", std::string("wood")}}), square(200, {{"kind", std::string("lake")}})};
    const auto p = prepare(R"(
        {"id":"a","type":"fill","source":"s","source-layer":"shapes","paint":{"fill-color":"red"}},
        {"id":"b","type":"fill","source":"s","source-layer":"shapes",
         "paint":{"fill-color":["match",["get","kind"],"lake","blue","green"]}},
        {"id":"c","type":"fill","source":"s","source-layer":"shapes","filter":["==","kind","lake"]},
        {"id":"d","type":"line","source":"s","source-layer":"shapes"})",
                           tile);
    const auto& buckets = p.data->buckets;
    // There is one entry per layer id, not per bucket: "a" and "b" have an entry each, although
    // both point to the same bucket.
    ASSERT_EQ(buckets.size(), 4u);
    EXPECT_EQ(buckets.at("a").bucket, buckets.at("b").bucket);
    EXPECT_NE(buckets.at("a").bucket, buckets.at("c").bucket);  // another filter
    EXPECT_NE(buckets.at("a").bucket, buckets.at("d").bucket);  // another kind
    // Sharing a bucket does not merge the properties; the entry for "b" still carries its own
    // layer's.
    EXPECT_EQ(buckets.at("b").layerProperties->layerImpl->id, "b");

    const FillBucket& shared = fillOf(p, "a");
    // Two squares of four vertices make 8. The filter of "c" lets only the lake through, which
    // leaves 4.
    EXPECT_EQ(shared.vertices.size(), 8u);
    EXPECT_EQ(fillOf(p, "c").vertices.size(), 4u);
    const LayerPaint* a = shared.paintOf("a");
    const LayerPaint* b = shared.paintOf("b");
    ASSERT_TRUE(a && b);
    // The variant key lists the paint properties that are stored per vertex. It is empty when all
    // are uniforms, and "0" when only the first, the colour, varies.
    EXPECT_EQ(a->variantKey, "");
    EXPECT_TRUE(a->color0.empty());  // a uniform: no bytes per vertex
    // Uniform colours are floats from 0 to 1, while the per-vertex colours below are bytes from 0
    // to 255.
    EXPECT_EQ(a->binders[0]->uniformValue(), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(b->variantKey, "0");
    ASSERT_EQ(b->color0.size(), 8u);
    // The wood square comes first and takes the match's fallback, CSS green with 128 in the green
    // channel. Vertex 7 is the last one of the lake square.
    EXPECT_EQ(b->color0[0], (PackedBytes{0, 128, 0, 255}));  // green
    EXPECT_EQ(b->color0[7], (PackedBytes{0, 0, 255, 255}));  // blue
    // The shared bucket counts once in the tile's bytes.
    EXPECT_LT(p.data->byteSize(), sizeof(TileLayerRenderData) + 4 * 64 + shared.byteSize() * 2 +
                                      fillOf(p, "c").byteSize() +
                                      p.data->buckets.at("d").bucket->byteSize());
}

TEST(LayoutTest, FactoriesMakeLayoutsForFillAndLineOnly) {
    style::Style s(2.0f);
    s.loadJSON(R"({"version":8,"sources":{"s":{"type":"vector"}},"layers":[
        {"id":"bg","type":"background"},
        {"id":"f","type":"fill","source":"s","source-layer":"shapes"},
        {"id":"l","type":"line","source":"s","source-layer":"shapes"}]})");
    auto layers = createRenderLayers(*s.impl().getLayerImpls());
    ASSERT_EQ(layers->size(), 3u);
    for (const auto& layer : *layers) {
        // Has to run before the properties are read on the next line, because the group is built
        // from the result of this evaluation.
        layer->evaluate(14);
        const LayerGroup group{layer->evaluatedProperties()};
        const BucketParameters bucket{{14, 0, {14, 0, 0}}, layer->impl().getTypeInfo()};
        const bool hasLayout = layer->impl().id != "bg";
        // The tile is a temporary without features. A layout is still expected for fill and line,
        // so whether one is made depends on the kind and not on the data.
        EXPECT_EQ(LayerManager::get()->createLayout(LayoutParameters{bucket},
                                                    TestTile().getLayer("shapes"), group) != nullptr,
                  hasLayout)
            << layer->impl().id;
        // None of the three kinds makes a bucket directly, not even the background, which has no
        // layout either.
        EXPECT_EQ(LayerManager::get()->createBucket(bucket, group), nullptr) << layer->impl().id;
    }
}

// Both layers have the same filter and so form one group. When no feature passes, neither id gets
// an entry, and code that looks up a bucket must expect it to be absent.
TEST(LayoutTest, FilteredOutGroupStoresNothing) {
    TestTile tile;
    tile.features = {square(0, {{"kind", std::string("wood")}})};
    const auto p = prepare(R"({"id":"a","type":"fill","source":"s","source-layer":"shapes",
                               "filter":["==","kind","lake"]},
                              {"id":"b","type":"fill","source":"s","source-layer":"shapes",
                               "filter":["==","kind","lake"],"paint":{"fill-color":"blue"}})",
                           tile);
    EXPECT_TRUE(p.data->buckets.empty());
}

/// The x of each feature's first vertex, in bucket order.
std::vector<int16_t> order(const FillBucket& bucket) {
    std::vector<int16_t> xs;
    // Steps by four because each square contributes four vertices. The x found is then the value
    // passed to square().
    for (std::size_t i = 0; i < bucket.vertices.size(); i += 4)
        xs.push_back(bucket.vertices[i].x);
    return xs;
}

TEST(LayoutTest, SortKeysOrderFeatures) {
    TestTile tile;
    // Two features share the key 1.0, so the expected orders also fix what happens to ties.
    tile.features = {square(0, {{"k", 3.0}}), square(200, {{"k", 1.0}}), square(400, {{"k", 2.0}}),
                     square(600, {{"k", 1.0}})};
    // Each feature is placed before the first one whose key is not smaller. For keys 3, 1, 2, 1
    // the order grows from 0 to 200, 0, then 200, 400, 0, and finally 600, 200, 400, 0. Equal keys
    // therefore come out reversed, while a layer without a sort key keeps the source order.
    struct Case {
        const char* sortKey;
        std::vector<int16_t> expected;
    } cases[] = {
        {"", {0, 200, 400, 600}},                                  // unsorted: source order
        {R"(,"layout":{"fill-sort-key":5})", {600, 400, 200, 0}},  // equal keys: reversed
        {R"(,"layout":{"fill-sort-key":["get","k"]})", {600, 200, 400, 0}},
        // A key that is no number counts as 0: before everything inserted so far.
        {R"(,"layout":{"fill-sort-key":["/",["get","k"],["-",["get","k"],["get","k"]]]})",
         {600, 400, 200, 0}},
    };
    for (const auto& c : cases) {
        const auto p = prepare(std::string(R"({"id":"a","type":"fill","source":"s","source-layer":"shapes")") +
                                   c.sortKey + "}",
                               tile);
        EXPECT_EQ(order(fillOf(p, "a")), c.expected) << c.sortKey;
    }
}

TEST(LayoutTest, LineLayoutDefaultsAndFallbacks) {
    // In the last row zoom 14 is past the stop at 5, so the cap evaluates to the text "14", which
    // names no cap, and the miter limit to 0 / 0, which is NaN. The expected Round and 0 differ
    // from the Butt and 2 of an empty layout: a failed expression does not fall back to the
    // default of an unset property.
    struct Case {
        const char* layout;
        style::LineCapType cap;
        float miterLimit;
        float roundLimit;
    } cases[] = {
        {"{}", style::LineCapType::Butt, 2, 1},
        {R"({"line-cap":"square","line-miter-limit":4})", style::LineCapType::Square, 4, 1},
        // Expressions whose results are unusable and have no default of their own.
        {R"({"line-cap":["step",["zoom"],"round",5,["to-string",["zoom"]]],
             "line-miter-limit":["step",["zoom"],1,5,["-",["/",0,0],0]]})",
         style::LineCapType::Round, 0, 1},
    };
    for (const auto& c : cases) {
        style::Style s(2.0f);
        s.loadJSON(std::string(R"({"version":8,"sources":{"s":{"type":"vector"}},"layers":[
            {"id":"l","type":"line","source":"s","source-layer":"shapes","layout":)") + c.layout + "}]}");
        const auto impls = s.impl().getLayerImpls();
        // Stops here if the style did not yield its layer, because front() on an empty list is
        // undefined.
        ASSERT_EQ(impls->size(), 1u) << c.layout;
        const LineLayout layout = evaluateLineLayout(*impls->front(), 14, nullptr);
        EXPECT_EQ(layout.cap, c.cap) << c.layout;
        EXPECT_EQ(layout.roundLimit, c.roundLimit) << c.layout;
        // NaN equals nothing, itself included, so it is reported apart with a clearer message than
        // a failed comparison.
        if (std::isnan(layout.miterLimit))
            ADD_FAILURE() << "NaN miter limit for " << c.layout;
        else
            EXPECT_EQ(layout.miterLimit, c.miterLimit) << c.layout;
    }
}

TEST(LayoutTest, PatternsResolveTheirImage) {
    style::Style s(2.0f);
    s.loadJSON(R"({"version":8,"sources":{"s":{"type":"vector"}},"layers":[
        {"id":"c","type":"fill","source":"s","source-layer":"x","paint":{"fill-pattern":"stripes"}},
        {"id":"z","type":"fill","source":"s","source-layer":"x",
         "paint":{"fill-pattern":["step",["zoom"],"dots",14,"stripes"]}},
        {"id":"f","type":"fill","source":"s","source-layer":"x","paint":{"fill-pattern":["get","p"]}}]})");
    auto layers = createRenderLayers(*s.impl().getLayerImpls());
    ASSERT_EQ(layers->size(), 3u);
    // Evaluates the layer anew on each call and returns the pattern by value, so a later call at
    // another zoom cannot change a result already obtained.
    auto patternOf = [&](std::size_t i, float zoom) {
        (*layers)[i]->evaluate(zoom);
        return static_cast<const style::FillLayerProperties&>(*(*layers)[i]->evaluatedProperties())
            .evaluated.fillPattern;
    };
    EXPECT_EQ(patternOf(0, 10).constant().from.id(), "stripes");
    EXPECT_EQ(patternOf(0, 10).constant().to.id(), "stripes");
    // Zoom 14.7 counts as 14, which just reaches the stop, so the second image applies.
    EXPECT_EQ(patternOf(1, 14.7f).constant().to.id(), "stripes");
    EXPECT_EQ(patternOf(1, 13.9f).constant().from.id(), "dots");  // evaluated at the integer zoom
    // A pattern read from feature data has no single image for the layer, so it stays an
    // expression after evaluation. Check isConstant() before calling constant().
    EXPECT_FALSE(patternOf(2, 14).isConstant());
    // A patterned fill is not drawn solid: it takes part only in the translucent pass.
    EXPECT_EQ((*layers)[0]->passes(), RenderPass::Translucent);
}

}  // namespace
}  // namespace map
