// Vector tile decoding: layer index, layer fields, values, properties and
// geometry commands, and hostile tiles that must fail with an error.
#include "map/tile/VectorTile.h"

#include <gtest/gtest.h>
#include <protozero/pbf_writer.hpp>

#include <functional>
#include <string>
#include <vector>

namespace map {
namespace {

// The id sits in the low three bits and the count above them: command(2, 3) is (3 << 3) | 2 = 26.
// Neither is checked, so tests can build odd commands.
uint32_t command(uint32_t id, uint32_t count) { return (count << 3) | id; }
// Signed deltas in zigzag form, which keeps small negatives short: 10 becomes 20 and -100 becomes
// 199.
uint32_t zz(int32_t v) { return protozero::encode_zigzag32(v); }

// One feature to encode, filled by position in the tests: id, type, tags, geometry. An unset
// optional or an empty vector leaves its field out of the message.
struct FeatureSpec {
    std::optional<uint64_t> id;
    std::optional<uint32_t> type = 3;
    std::vector<uint32_t> tags;
    std::vector<uint32_t> geometry;
};

// A test changes just the part it is about. Resetting an optional removes the field, which differs
// from writing zero: a missing extent means 4096, a written 0 gives no geometry.
struct LayerSpec {
    std::optional<std::string> name = "layer";
    std::optional<uint32_t> version = 2;
    std::optional<uint32_t> extent = 4096;
    std::vector<std::string> keys;
    std::vector<std::string> values;  // encoded value messages
    std::vector<FeatureSpec> features;
};

std::string stringValue(const std::string& s) {
    std::string out;
    protozero::pbf_writer w(out);
    w.add_string(1, s);
    return out;
}

// Features are written before keys, values and extent, so a decoder that resolved tags or scaled
// geometry while still reading the layer would lack what it needs.
std::string encodeLayer(const LayerSpec& spec) {
    std::string out;
    protozero::pbf_writer w(out);
    if (spec.version)
        w.add_uint32(15, *spec.version);
    if (spec.name)
        w.add_string(1, *spec.name);
    for (const auto& f : spec.features) {
        std::string feature;
        protozero::pbf_writer fw(feature);
        if (f.id)
            fw.add_uint64(1, *f.id);
        if (!f.tags.empty())
            fw.add_packed_uint32(2, f.tags.begin(), f.tags.end());
        if (f.type)
            fw.add_enum(3, static_cast<int32_t>(*f.type));
        if (!f.geometry.empty())
            fw.add_packed_uint32(4, f.geometry.begin(), f.geometry.end());
        w.add_message(2, feature);
    }
    for (const auto& k : spec.keys)
        w.add_string(3, k);
    for (const auto& v : spec.values)
        w.add_message(4, v);
    if (spec.extent)
        w.add_uint32(5, *spec.extent);
    return out;
}

std::shared_ptr<const std::string> encodeTile(const std::vector<std::string>& layers) {
    std::string out;
    protozero::pbf_writer w(out);
    for (const auto& l : layers)
        w.add_message(3, l);
    return std::make_shared<const std::string>(out);
}

// The tile is a local that ends with this call, so the returned layer must not depend on the
// VectorTileData object. A spec without a name is looked up under the empty name.
std::unique_ptr<GeometryTileLayer> onlyLayer(const LayerSpec& spec) {
    VectorTileData tile(encodeTile({encodeLayer(spec)}));
    return tile.getLayer(spec.name.value_or(""));
}

TEST(VectorTile, FirstOfTwoLayersWithOneNameWins) {
    LayerSpec a, b;
    a.features.push_back({});
    VectorTileData tile(encodeTile({encodeLayer(a), encodeLayer(b)}));
    EXPECT_EQ(tile.getLayer("layer")->featureCount(), 1u);
    EXPECT_EQ(tile.getLayer("other"), nullptr);
}

TEST(VectorTile, EmptyLayerMessageFailsTheIndex) {
    // The constructor stands outside EXPECT_THROW, so it has to accept the bytes; the error may
    // come only from the look-up.
    VectorTileData tile(encodeTile({std::string()}));
    EXPECT_THROW(
        {
            try {
                tile.getLayer("layer");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Layer missing name");
                throw;
            }
        },
        std::runtime_error);
}

TEST(VectorTile, MissingRequiredFieldsAreNamedInOrder) {
    LayerSpec noVersion;
    noVersion.version.reset();
    LayerSpec noVersionNoName = noVersion;
    noVersionNoName.name.reset();
    const struct {
        LayerSpec spec;
        const char* message;
    } cases[] = {{noVersion, "missing required field: version "},
                 {noVersionNoName, "missing required field: version  name"}};
    for (const auto& c : cases) {
        try {
            // Builds the layer directly, since the tile index rejects a nameless layer with its
            // own message before the required fields would be checked.
            VectorTileLayer layer(encodeTile({}), encodeLayer(c.spec));
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(VectorTile, MissingExtentIsTheDefault4096) {
    LayerSpec spec;
    spec.extent.reset();
    spec.features.push_back({{}, 1, {}, {command(1, 1), zz(10), zz(20)}});
    auto layer = onlyLayer(spec);
    // With an extent of 4096 the scale is 8192 / 4096 = 2, so the point (10, 20) comes out as (20,
    // 40); a different default would change these numbers.
    EXPECT_EQ(layer->getFeature(0)->geometries(), (TileGeometry{{{20, 40}}}));
}

TEST(VectorTile, GeometryScalesToTheTileExtentAndClosesRings) {
    LayerSpec spec;
    // The cursor runs (10, 20), (110, 20), (110, 120), (10, 120), as each pair is a delta from the
    // last point. Doubled, the second point is (220, 40). The ClosePath count of 5 must have no
    // effect beyond one closing point.
    spec.features.push_back({{}, 3, {},
                             {command(1, 1), zz(10), zz(20), command(2, 3), zz(100), zz(0), zz(0),
                              zz(100), zz(-100), zz(0), command(7, 5)}});
    spec.features.push_back({{}, 1, {}, {command(1, 3), zz(1), zz(1), zz(1), zz(1), zz(1), zz(1)}});
    auto layer = onlyLayer(spec);
    const TileGeometry polygon = layer->getFeature(0)->geometries();
    ASSERT_EQ(polygon.size(), 1u);
    ASSERT_EQ(polygon[0].size(), 5u);  // ClosePath repeats the first point once
    EXPECT_EQ(polygon[0].front(), (TilePoint{20, 40}));
    EXPECT_EQ(polygon[0][1], (TilePoint{220, 40}));
    EXPECT_EQ(polygon[0].back(), polygon[0].front());
    const TileGeometry points = layer->getFeature(1)->geometries();
    ASSERT_EQ(points.size(), 3u);  // one ring per point
    EXPECT_EQ(points[2], (TileRing{{6, 6}}));
}

TEST(VectorTile, OutOfRangeCoordinatesEmptyOnlyThatFeature) {
    LayerSpec spec;
    // x becomes 20000 * 2 = 40000, beyond the 32767 that an int16_t TilePoint can hold. Wrapping
    // it would put the point elsewhere, so the whole feature is expected to be empty.
    spec.features.push_back({{}, 2, {}, {command(1, 1), zz(20000), zz(0), command(2, 1), zz(1), zz(1)}});
    spec.features.push_back({{}, 2, {}, {command(1, 1), zz(1), zz(0), command(2, 1), zz(1), zz(1)}});
    auto layer = onlyLayer(spec);
    EXPECT_TRUE(layer->getFeature(0)->geometries().empty());
    EXPECT_EQ(layer->getFeature(1)->geometries().size(), 1u);
}

TEST(VectorTile, ZeroExtentGivesNoGeometryInsteadOfNaNPoints) {
    LayerSpec spec;
    spec.extent = 0;
    // An extent of 0 makes the scale infinite, and the start at (0, 0) times infinity is NaN,
    // which has no integer value to store.
    spec.features.push_back({{}, 2, {}, {command(1, 1), zz(0), zz(0), command(2, 1), zz(1), zz(1)}});
    auto layer = onlyLayer(spec);
    EXPECT_TRUE(layer->getFeature(0)->geometries().empty());
}

TEST(VectorTile, TypeIsKeptInEightBits) {
    LayerSpec spec;
    // 259 is 256 + 3, so its low eight bits are 3, a polygon. The 4 below fits but is no known
    // type, and the third feature has no type; both read as 0.
    spec.features.push_back({{}, 259, {}, {}});
    spec.features.push_back({{}, 4, {}, {}});
    spec.features.push_back({7, std::nullopt, {}, {}});
    auto layer = onlyLayer(spec);
    EXPECT_EQ(layer->getFeature(0)->geometryType(), 3);
    EXPECT_EQ(layer->getFeature(1)->geometryType(), 0);
    EXPECT_EQ(layer->getFeature(2)->geometryType(), 0);
    EXPECT_EQ(layer->getFeature(2)->featureId(), FeatureId(uint64_t(7)));
    EXPECT_THROW(layer->getFeature(3), std::out_of_range);
}

TEST(VectorTile, ValuesAndProperties) {
    LayerSpec spec;
    // The name at key index 2 repeats index 0 and no feature refers to it, so a look-up that took
    // the last matching key would miss the tag pair (0, 0).
    spec.keys = {"name", "rank", "name"};
    std::string both;
    {
        protozero::pbf_writer w(both);
        w.add_string(1, "text");
        w.add_int64(4, -5);  // the last field wins
    }
    spec.values = {stringValue("Vaduz"), both};
    // Tags are pairs of key index and value index: name is values[0] and rank is values[1].
    spec.features.push_back({{}, 1, {0, 0, 1, 1}, {}});
    spec.features.push_back({{}, 1, {1, 9, 0, 0}, {}});  // bad value index before the match
    spec.features.push_back({{}, 1, {0}, {}});
    auto layer = onlyLayer(spec);
    auto feature = layer->getFeature(0);
    EXPECT_EQ(feature->propertyValue("name"), FeatureValue("Vaduz"));
    EXPECT_EQ(feature->propertyValue("rank"), FeatureValue(int64_t(-5)));
    EXPECT_EQ(feature->propertyValue("missing"), std::nullopt);
    EXPECT_EQ(feature->allProperties().size(), 2u);
    const FeatureValue* found = feature->findProperty("name");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, FeatureValue("Vaduz"));
    EXPECT_NE(feature->propertyIndex(), nullptr);  // look-ups go through the index
    try {
        layer->getFeature(1)->propertyValue("name");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "feature referenced out of range value");
    }
    // Unlike propertyValue, this path throws std::out_of_range, a logic_error; a caller that
    // catches only std::runtime_error would miss it.
    EXPECT_THROW(layer->getFeature(1)->allProperties(), std::out_of_range);
    try {
        layer->getFeature(2)->propertyValue("name");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "uneven number of feature tag ids");
    }
}

TEST(VectorTile, VersionOnePolygonsAreRepaired) {
    // The ring ends at (0, 100) and ClosePath does not move the cursor, so the copy below starts
    // with a delta of (0, -100) to return to (0, 0).
    const std::vector<uint32_t> square = {command(1, 1), zz(0),   zz(0),   command(2, 3),
                                          zz(100),       zz(0),   zz(0),   zz(100),
                                          zz(-100),      zz(0),   command(7, 1)};
    std::vector<uint32_t> twice = square;
    // A second identical square: every point lies inside two rings.
    twice.insert(twice.end(), {command(1, 1), zz(0), zz(-100), command(2, 3), zz(100), zz(0),
                               zz(0), zz(100), zz(-100), zz(0), command(7, 1)});
    // Version 1 is expected to end with no rings, as an even-odd fill treats points inside two
    // rings as outside; version 2 geometry is passed through with both rings.
    for (uint32_t version : {1u, 2u}) {
        LayerSpec spec;
        spec.version = version;
        spec.features.push_back({{}, 3, {}, twice});
        auto layer = onlyLayer(spec);
        EXPECT_EQ(layer->getFeature(0)->geometries().size(), version == 1 ? 0u : 2u) << version;
    }
}

// Truncated, garbled and oversized input: always an exception, never a crash.
TEST(VectorTile, HostileTilesFailWithErrors) {
    LayerSpec good;
    good.keys = {"k"};
    good.values = {stringValue("v")};
    good.features.push_back({1, 2, {0, 0}, {command(1, 1), zz(1), zz(1), command(2, 1), zz(2), zz(2)}});
    const std::string tile = *encodeTile({encodeLayer(good)});
    std::vector<std::pair<std::string, std::string>> cases;
    for (std::size_t cut = 1; cut < tile.size(); ++cut)
        cases.push_back({"truncated at " + std::to_string(cut), tile.substr(0, cut)});
    cases.push_back({"over-long varint", std::string("\x1a\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 12)});
    cases.push_back({"huge declared layer size", std::string("\x1a\xff\xff\xff\xff\x0f", 6)});
    cases.push_back({"wrong wire type for layers", std::string("\x18\x05", 2)});
    cases.push_back({"unknown wire type", std::string("\x1f\x00", 2)});
    for (const auto& [name, bytes] : cases) {
        bool failed = false;
        try {
            VectorTileData data(std::make_shared<const std::string>(bytes));
            // Properties and geometry are read too, because decoding is put off: a feature with
            // bad tags can be fetched without an error and throws only when its properties are
            // asked for.
            for (const auto& layerName : data.layerNames()) {
                auto layer = data.getLayer(layerName);
                for (std::size_t i = 0; i < layer->featureCount(); ++i) {
                    auto feature = layer->getFeature(i);
                    feature->allProperties();
                    feature->geometries();
                }
            }
        } catch (const std::exception&) {
            failed = true;
        }
        // A cut can land on a field boundary and leave a shorter valid tile;
        // the named hostile cases must all fail.
        if (name.rfind("truncated", 0) != 0) {
            EXPECT_TRUE(failed) << name;
        }
    }
}

}  // namespace
}  // namespace map

namespace map {
namespace {

// Decoding gives each point of a multipoint its own ring; the conversion for
// the "distance" expression must still see all of them.
TEST(VectorTile, DecodedMultipointConvertsToAllItsPoints) {
    LayerSpec spec;
    // The cursor visits 0, 2048 and 2058 on both axes, doubled to 0, 4096 and 4116. In tile 0/0/0
    // the first lies on longitude -180 and the second in the middle of the 8192 units, at (0, 0)
    // degrees.
    spec.features.push_back({{}, 1, {}, {command(1, 3), zz(0), zz(0), zz(2048), zz(2048), zz(10), zz(10)}});  // extent 4096
    auto layer = onlyLayer(spec);
    const Geometry g = featureGeometryToLatLng(*layer->getFeature(0), {0, 0, 0});
    const auto* points = std::get_if<MultiPoint>(&g);
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->size(), 3u);
    EXPECT_NEAR((*points)[0].x, -180.0, 1e-9);
    EXPECT_NEAR((*points)[1].x, 0.0, 1e-9);
    EXPECT_NEAR((*points)[1].y, 0.0, 1e-9);
}

}  // namespace
}  // namespace map
