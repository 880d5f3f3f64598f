// The shapes that conversions build: token texts, legacy filters and legacy functions as
// expressions, sources and tile sets.
#include "ExpressionTestUtil.h"
#include "StyleTestUtil.h"
#include "map/style/conversion/Filter.h"
#include "map/style/conversion/PropertyValue.h"
#include "map/style/conversion/Source.h"
#include "map/style/expression/Dsl.h"
#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"

#include <gtest/gtest.h>

namespace map::style {
namespace {

using expression::test::toJSON;

// Text is cut at complete brace pairs: each pair becomes a "get", the rest stays literal. One
// piece is wrapped in "to-string", several are joined by "concat", and the empty text stays a bare
// literal. An opening brace that meets another one before it closes is plain text, so "{a{b}"
// gives "{a" and then a "get" of "b".
TEST(ConversionBuildersTest, TokenTexts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"plain", R"(["to-string","plain"])"},
        {"{name}", R"(["to-string",["get","name"]])"},
        {"a {b} c", R"(["concat","a ",["get","b"]," c"])"},
        {"end {", R"(["concat","end ","{"])"},
        {"{open", R"(["to-string","{open"])"},
        {"{a{b}", R"(["concat","{a",["get","b"]])"},
        {"{}", R"(["to-string",["get",""]])"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(toJSON(expression::tokenStringExpression(text)->serialize()), expected) << text;
    // A token needs an opening brace with a closing one after it. The name between them may be
    // empty, which agrees with the "{}" row above.
    EXPECT_TRUE(expression::containsTokens("{}"));
    EXPECT_TRUE(expression::containsTokens("x {y} z"));
    EXPECT_FALSE(expression::containsTokens("{a"));
    EXPECT_FALSE(expression::containsTokens("a}"));
    // The assertion is written out as its type name followed by the wrapped input, so the number 1
    // under a number assertion becomes ["number", 1.0].
    EXPECT_EQ(expression::makeAssertion(expression::type::Number,
                                        expression::makeLiteral(expression::Value(1.0)))
                  ->serialize(),
              FeatureValue(std::vector<FeatureValue>{"number", 1.0}));
    EXPECT_EQ(expression::plainFormatted("x").sections.size(), 1u);
}

// Puts the outcome in one string that a table row can compare: the failure message, or the
// serialized expression. The " legacy" suffix appears only when the converted filter also keeps
// its legacy form, so rows without it went through with no legacy form stored.
std::string filterJSON(const std::string& json) {
    test::Json value(json);
    conversion::Error error;
    const auto filter = conversion::convert<Filter>(value.view(), error);
    if (!filter)
        return "failed: " + error.message;
    return toJSON(filter->expression->serialize()) + (filter->legacyFilter ? " legacy" : "");
}

TEST(ConversionBuildersTest, LegacyFiltersAndTheirDecision) {
    // Negated operators have no form of their own: "!=" and "!in" become "!" around the positive
    // test, and "none" becomes "!" around "any". An empty "any" inside another filter stays as
    // false instead of being dropped. In the "all" row with "foo", the legacy comparison beside it
    // makes the whole filter legacy, and the unknown operator then counts as true.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "true"},
        {R"(["all"])", "true"},
        {R"(["none"])", R"(true legacy)"},
        {R"(["any"])", "false"},
        {R"(["any", ["==", "a", 1], ["any"]])", R"(["any",["filter-==","a",1.0],false] legacy)"},
        {R"(["==", "$type", "Polygon"])", R"(["filter-type-==","Polygon"] legacy)"},
        {R"(["!=", "class", "water"])", R"(["!",["filter-==","class","water"]] legacy)"},
        {R"(["has", "$type"])", R"(true legacy)"},
        {R"(["has", "$id"])", R"(["filter-has-id"] legacy)"},
        {R"(["has", "name"])", R"(["has","name"])"},
        {R"(["in", "class", "a", "b"])", R"(["filter-in","class","a","b"] legacy)"},
        {R"(["in", ["get", "x"], ["literal", ["a"]]])", R"(["in",["get","x"],["literal",["a"]]])"},
        {R"(["==", "a", 1])", R"(["filter-==","a",1.0] legacy)"},
        {R"(["==", ["get", "a"], 1])", R"(["==",["get","a"],1.0])"},
        {R"(["all", true])", "true"},
        {R"(["all", ["foo", 1], ["==", "b", 2]])", R"(["all",true,["filter-==","b",2.0]] legacy)"},
        {R"(["none", ["==", "a", 1]])", R"(["!",["any",["filter-==","a",1.0]]] legacy)"},
        {R"(["!in", "$id", 1, 2])", R"(["!",["filter-id-in",1.0,2.0]] legacy)"},
        {R"(["<", "$id", 3])", R"(["filter-id-<",3.0] legacy)"},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(filterJSON(json), expected) << json;

    // The decision looks at shape only. Values that are not arrays, empty arrays and operators
    // that are not strings count as legacy. "in" with two plain strings is legacy, but an array as
    // the second operand makes it an expression. For "any", a boolean operand does not settle the
    // matter; the comparison on ["get", "a"] beside it does.
    const std::vector<std::pair<std::string, bool>> decisions = {
        {"5", false}, {"[]", false}, {"[1]", false}, {R"(["has"])", false},
        {R"(["has", "$id"])", false}, {R"(["!has", "a"])", false}, {R"(["in", "a"])", false},
        {R"(["in", 1, 2])", true}, {R"(["in", "a", "b"])", false}, {R"(["in", "a", ["b"]])", true},
        {R"(["==", "a", 1, 2])", true}, {R"(["any", ["==", "a", 1]])", false},
        {R"(["any", true, ["==", ["get", "a"], 1]])", true}, {R"(["get", "x"])", true},
    };
    for (const auto& [json, expression] : decisions) {
        test::Json value(json);
        EXPECT_EQ(conversion::isExpressionFilter(value.view()), expression) << json;
    }
    // The stored legacy form keeps its values as they were given: 1 stays an integer instead of
    // becoming 1.0, and null stays in place.
    test::Json legacy(R"(["in", "class", 1, null, "b"])");
    EXPECT_EQ(toJSON(*conversion::legacyFilterToValue(legacy.view())), R"(["in","class",1,null,"b"])");
}

// Works like filterJSON, for property values. The first flag admits data expressions, which the
// functions with a "property" below depend on; with false they would be refused.
template <class T>
std::string functionJSON(const std::string& json) {
    test::Json value(json);
    conversion::Error error;
    const auto result = conversion::convert<PropertyValue<T>>(value.view(), error, true, false);
    if (!result)
        return "failed: " + error.message;
    if (!result->isExpression())
        return "constant";
    return toJSON(result->asExpression().getExpression().serialize());
}

TEST(ConversionBuildersTest, LegacyFunctionTrees) {
    // Stops are sorted by input first, so the stop at 0 comes out before the one at 5.
    EXPECT_EQ(functionJSON<float>(R"({"stops": [[5, 1], [0, 0]]})"),
              R"(["interpolate",["linear"],["zoom"],0.0,0.0,5.0,1.0])");
    // When two stops share an input, the first one given wins: 1 is kept and 2 is dropped.
    EXPECT_EQ(functionJSON<float>(R"({"stops": [[0, 1], [0, 2]]})"),
              R"(["interpolate",["linear"],["zoom"],0.0,1.0])");
    // Near 10, neighbouring floats lie about 0.00000095 apart, so a difference of 0.0000001
    // vanishes.
    EXPECT_EQ(functionJSON<float>(R"({"stops": [[10.1, 1], [10.1000001, 2]], "type": "interval"})"),
              R"(["step",["zoom"],1.0])")
        << "the two zooms are one in single precision, and the lowest stop is unbound";
    // Enumerations cannot be interpolated, so a function without a type becomes a step. The output
    // at 10 also covers every zoom below 10, which is why 10 is not written out.
    EXPECT_EQ(functionJSON<LineCapType>(R"({"stops": [[10, "round"], [12, "square"]]})"),
              R"(["step",["zoom"],"round",12.0,"square"])");
    // A default turns into a type check around the curve: it is the result when the input is not a
    // number.
    EXPECT_EQ(functionJSON<float>(R"({"stops": [[0, 1]], "default": 3})"),
              R"(["case",["==",["typeof",["zoom"]],"number"],["interpolate",["linear"],["zoom"],0.0,1.0],3.0])");
    EXPECT_EQ(functionJSON<Color>(R"({"property": "c", "type": "identity", "default": "red"})"),
              R"(["to-color",["get","c"],["rgba",255.0,0.0,0.0,1.0]])");
    // Composite stops are grouped by zoom. Each zoom gets an inner step over the property, and the
    // outer curve still interpolates between zooms, because "interval" governs the property only.
    EXPECT_EQ(functionJSON<float>(R"({"property": "p", "type": "interval", "stops": [[{"zoom": 0, "value": 1}, 1], [{"zoom": 5, "value": 1}, 2]]})"),
              R"(["interpolate",["linear"],["zoom"],0.0,["step",["number",["get","p"]],1.0],5.0,["step",["number",["get","p"]],2.0]])");
    EXPECT_EQ(functionJSON<float>(R"({"property": "p", "stops": [[0, 1]]})"),
              R"(["interpolate",["linear"],["number",["get","p"]],0.0,1.0])");
    {
        // Numbers are read in single precision first: 1e300 is infinite.
        test::Json huge(R"({"stops": [[0, 1e300]]})");
        conversion::Error error;
        const auto value = conversion::convert<PropertyValue<float>>(huge.view(), error, true, false);
        ASSERT_TRUE(value);
        EXPECT_TRUE(std::isinf(value->asExpression().evaluate(expression::EvaluationContext(1.0f), 0)));
    }
    // A boolean key produces a branch for true and one for false. With no stop for false, that
    // branch is an error, as is any other value.
    EXPECT_EQ(functionJSON<float>(R"({"property": "k", "type": "categorical", "stops": [[true, 1]]})"),
              R"(["case",["==",["get","k"],true],1.0,["==",["get","k"],false],["error"],["error"]])");
}

TEST(ConversionBuildersTest, SourcesAndTileSets) {
    // The bounds are listed as west, south, east, north, and reach past the valid range on
    // purpose.
    test::Json json(R"({"tiles": ["a", "b"], "scheme": "tms", "encoding": "terrarium", "minzoom": 2.7,
                        "maxzoom": 14, "attribution": "x", "bounds": [-190, -95, 190, 95]})");
    conversion::Error error;
    const auto tileset = conversion::convert<Tileset>(json.view(), error);
    ASSERT_TRUE(tileset) << error.message;
    EXPECT_EQ(tileset->tiles, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tileset->scheme, Tileset::Scheme::TMS);
    EXPECT_EQ(tileset->encoding, Tileset::Encoding::Terrarium);
    // A fractional zoom is cut down, not rounded: 2.7 becomes 2.
    EXPECT_EQ(tileset->minZoom, 2);
    EXPECT_EQ(tileset->maxZoom, 14);
    ASSERT_TRUE(tileset->bounds);
    // LatLng takes latitude first, so the order is swapped against the JSON. Values out of range
    // are clamped: -190 to -180 and -95 to -90.
    EXPECT_EQ(tileset->bounds->southwest(), LatLng(-90, -180));
    EXPECT_EQ(tileset->bounds->northeast(), LatLng(90, 180));

    test::Json source(R"({"type": "vector", "url": "x", "maxzoom": 14, "minzoom": 2})");
    auto converted = conversion::convert<std::unique_ptr<Source>>(source.view(), error, std::string("v"));
    ASSERT_TRUE(converted);
    // The first dereference opens the optional result, the second the owning pointer. The cast
    // relies on the "vector" type given in the JSON.
    const auto& vector = static_cast<const VectorSource&>(**converted);
    EXPECT_EQ(vector.getID(), "v");
    EXPECT_EQ(vector.getMaxZoom(), 14.0f);
    EXPECT_EQ(vector.getMinZoom(), 2.0f);
    EXPECT_FALSE(vector.getImpl()->getAttribution());
    EXPECT_TRUE(vector.supportsLayerType(&FillLayer::Impl::staticTypeInfo));
    EXPECT_FALSE(vector.supportsLayerType(&BackgroundLayer::Impl::staticTypeInfo));
    auto weak = vector.makeWeakPtr();
    EXPECT_FALSE(weak.expired());
    // Destroying the source must expire its weak pointers. The reference "vector" dangles from
    // here on and must not be used again.
    converted->reset();
    EXPECT_TRUE(weak.expired());

    const std::vector<std::pair<std::pair<double, double>, std::string>> invalid = {
        {{NAN, 0}, "latitude must not be NaN"},
        {{0, NAN}, "longitude must not be NaN"},
        {{91, 0}, "latitude must be between -90 and 90"},
        {{0, INFINITY}, "longitude must not be infinite"},
    };
    for (const auto& [position, message] : invalid) {
        try {
            // The constructor itself validates, so a temporary is enough. Reaching the next line
            // means that nothing was thrown.
            LatLng(position.first, position.second);
            ADD_FAILURE() << message;
        } catch (const std::domain_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

}  // namespace
}  // namespace map::style
