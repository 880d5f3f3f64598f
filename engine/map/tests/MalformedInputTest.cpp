// Malformed and hostile expression JSON: messages instead of crashes, errors instead of exceptions.
#include "ExpressionTestUtil.h"
#include "base/Sanitizers.h"
#include "map/style/conversion/GeoJSON.h"

#include <gtest/gtest.h>

#include <random>

namespace map::style::expression {
namespace {

// Builds 5000 nested calls for each opener, such as ["+", 1, ["+", 1, ... 1]], and expects parsing
// to end with a recorded error and no result.
TEST(MalformedInputTest, DeepNestingIsRefusedWithAMessage) {
    // The openers nest in different ways: as operator arguments, as plain data inside "literal",
    // and as the body of a "let" that binds a variable at each level.
    for (const std::string& open : {std::string(R"(["+", 1, )"), std::string(R"(["literal", )"),
                                    std::string(R"(["let", "a", 1, )")}) {
        std::string json;
        const int depth = 5000;
        for (int i = 0; i < depth; ++i)
            json += open;
        json += "1";
        // Each opener leaves exactly one bracket open, so one "]" per level balances the text. An
        // opener with more brackets would need a different closing part.
        for (int i = 0; i < depth; ++i)
            json += "]";
        JSDocument document;
        // RapidJSON's default parser recurses once per level. The iterative flag keeps the JSON
        // reader itself from using up the stack, so that the code under test is what meets the
        // depth.
        document.Parse<rapidjson::kParseIterativeFlag>(json.c_str());
        ASSERT_FALSE(document.HasParseError());
        ParsingContext context;
        EXPECT_FALSE(context.parseExpression(Convertible(document))) << open;
        const std::string errors = context.getCombinedErrors();
        // Either refusal will do, because the test is about being refused with a message and not
        // about which limit is reached first.
        EXPECT_TRUE(errors.find("Expression nesting is too deep.") != std::string::npos ||
                    errors.find("Expression is too complex to parse.") != std::string::npos)
            << open << ": " << errors;
    }
}

// The unbounded conversion overflowed at about 4,900 levels under the address
// sanitizer, and at about 38,000 without it.
constexpr int kHostileDepth = ORVANTA_ADDRESS_SANITIZER ? 6000 : 50000;

// The result's size is reserved in one go, as the inputs get large: 50000 copies of the
// 43-character collection opener take 2,150,000 characters. A count of 0 gives an empty string,
// and a negative count must not be passed, since the cast would make it huge.
std::string repeated(const std::string& text, int count) {
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Depth can come from two places in GeoJSON, geometry collections inside each other and arrays
// inside a feature's property value. Both are tried with both operators that take GeoJSON here.
TEST(MalformedInputTest, DeeplyNestedGeoJSONIsRefusedWithAMessage) {
    // Despite its name the ring has three distinct corners. The fourth position repeats the first,
    // which makes it the shortest closed ring that GeoJSON allows.
    const std::string square = R"({"type":"Polygon","coordinates":[[[0,0],[0,1],[1,1],[0,0]]]})";
    const std::string collections =
        repeated(R"({"type":"GeometryCollection","geometries":[)", kHostileDepth) + square +
        repeated("]}", kHostileDepth);
    // The geometry here is shallow, so only the property "p" can trigger the refusal. Its value is
    // nothing but nested arrays, the innermost one empty.
    const std::string feature = R"({"type":"Feature","geometry":)" + square +
                                R"(,"properties":{"p":)" + repeated("[", kHostileDepth) +
                                repeated("]", kHostileDepth) + "}}";
    for (const char* op : {"within", "distance"}) {
        for (const std::string& argument : {collections, feature}) {
            const std::string json = std::string(R"([")") + op + R"(", )" + argument + "]";
            JSDocument document;
            document.Parse<rapidjson::kParseIterativeFlag>(json.c_str());
            ASSERT_FALSE(document.HasParseError());
            ParsingContext context;
            EXPECT_FALSE(context.parseExpression(Convertible(document))) << op;
            // Here the exact GeoJSON message is required, so a refusal by the general expression
            // limits would not satisfy the test. The failure output is cut to 300 characters to
            // keep it readable.
            EXPECT_NE(context.getCombinedErrors().find("GeoJSON is nested too deeply."),
                      std::string::npos)
                << op << ": " << context.getCombinedErrors().substr(0, 300);
        }
    }
}

// Guards the accepting side of the limit, so that a stricter depth check or a later step that
// needs more stack is noticed.
TEST(MalformedInputTest, GeoJSONNestedUpToTheLimitStillConverts) {
    // The deepest accepted nesting must also survive being written back and
    // read as a feature value (as "within" and "distance" hand it on).
    const int depth = static_cast<int>(conversion::maxGeoJSONDepth) - 1;
    const std::string square = R"({"type":"Polygon","coordinates":[[[0,0],[0,1],[1,1],[0,0]]]})";
    // The nested collections and the nested arrays sit side by side in one feature, as its
    // geometry and its property "p", so their depths do not add up.
    const std::string json =
        R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)" +
        repeated(R"({"type":"GeometryCollection","geometries":[)", depth) + square +
        repeated("]}", depth) + R"(,"properties":{"p":)" + repeated("[", depth) +
        repeated("]", depth) + "}}]}";
    JSDocument document;
    document.Parse<rapidjson::kParseIterativeFlag>(json.c_str());
    ASSERT_FALSE(document.HasParseError());
    const GeoJSON geoJSON = conversion::parseGeoJSON(document);
    const FeatureValue value = geoJSONToFeatureValue(geoJSON, "unused", false);
    // Only the outermost value is looked at: a FeatureCollection is a JSON object and so becomes a
    // property map. Getting this far without exhausting the stack is the main point.
    EXPECT_TRUE(std::holds_alternative<PropertyMap>(value));
}

// The first element of the outermost array is itself an array where an operator name is due, so
// the error is placed at [0]. The whole text is compared, which also shows that the deeper arrays
// add no errors of their own.
TEST(MalformedInputTest, NestedArraysNameTheirOperatorType) {
    test::Parsed parsed("[[[[[1]]]]]");
    EXPECT_FALSE(parsed.result);
    EXPECT_EQ(
        parsed.context.getCombinedErrors(),
        R"([0]: Expression name must be a string, but found array instead. If you wanted a literal array, use ["literal", [...]].)");
}

// There is no time check, so a lost bound shows as a test that does not finish. Even two attempts
// per level would come to 2^60 parses of the innermost call, about 10^18.
TEST(MalformedInputTest, RetriesOfFailingNestedCallsAreBounded) {
    // Each failing "-" call parses its argument once per overload and once more
    // without a type: without a bound this is exponential in the nesting.
    std::string json;
    for (int i = 0; i < 60; ++i)
        json += R"(["-", )";
    // The unknown operator sits at the very bottom, so the failure is passed up through all 60
    // levels and each one has cause to retry.
    json += R"(["nope"])";
    for (int i = 0; i < 60; ++i)
        json += "]";
    test::Parsed parsed(json);
    EXPECT_FALSE(parsed.result);
    EXPECT_FALSE(parsed.context.getErrors().empty());
}

// The counterpart of the refusal tests: 100 levels must stay within the limits on depth and
// complexity. Each level adds 1 to the property at the centre, so x = 1 gives 100 + 1 = 101.
TEST(MalformedInputTest, ModerateNestingStillParses) {
    std::string json;
    for (int i = 0; i < 100; ++i)
        json += R"(["+", 1, )";
    json += R"(["get", "x"])";
    for (int i = 0; i < 100; ++i)
        json += "]";
    test::Parsed parsed(json);
    ASSERT_TRUE(parsed.result) << parsed.context.getCombinedErrors();
    map::test::TestFeature feature;
    feature.properties["x"] = 1.0;
    EXPECT_EQ((*parsed).evaluate(EvaluationContext(&feature))->get<double>(), 101.0);
}

// Random expressions from the operator vocabulary with random arguments: every
// parse either succeeds or records an error, and evaluation never throws.
TEST(MalformedInputTest, RandomExpressionsNeverThrow) {
    // Entries are picked by index modulo the list's size, so adding or removing one changes the
    // expressions generated from then on, and with them the number that parse.
    const std::vector<std::string> operators = {"==",
                                                "!=",
                                                "<",
                                                ">",
                                                "<=",
                                                ">=",
                                                "at",
                                                "in",
                                                "let",
                                                "var",
                                                "image",
                                                "interpolate",
                                                "to-number",
                                                "array",
                                                "number-format",
                                                "to-color",
                                                "format",
                                                "to-string",
                                                "collator",
                                                "string",
                                                "number",
                                                "literal",
                                                "object",
                                                "coalesce",
                                                "step",
                                                "case",
                                                "to-boolean",
                                                "match",
                                                "distance",
                                                "all",
                                                "any",
                                                "boolean",
                                                "length",
                                                "within",
                                                "get",
                                                "has",
                                                "+",
                                                "-",
                                                "*",
                                                "/",
                                                "%",
                                                "^",
                                                "rgb",
                                                "rgba",
                                                "to-rgba",
                                                "zoom",
                                                "concat",
                                                "upcase",
                                                "typeof",
                                                "properties",
                                                "id",
                                                "geometry-type",
                                                "filter-==",
                                                "filter-in",
                                                "filter-<",
                                                "min",
                                                "round",
                                                "error",
                                                "unknown"};
    // These are pieces of raw JSON, pasted in unchanged, which is why strings carry their own
    // quotes. Besides plain values they hold interpolation types, option objects, a polygon and
    // extreme numbers: 9007199254740993 is 2^53 + 1, which a double cannot represent.
    const std::vector<std::string> leaves = {
        "1",
        "-2.5",
        "0",
        "1e300",
        "\"a\"",
        "\"red\"",
        "\"x\"",
        "true",
        "false",
        "null",
        "[]",
        "{}",
        R"({"case-sensitive": true})",
        R"(["linear"])",
        R"(["exponential", 2])",
        R"(["cubic-bezier", 0, 0, 1, 1])",
        R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]})",
        R"(["literal", [1, 2]])",
        R"(["get", "x"])",
        R"(["get", "s"])",
        R"(["zoom"])",
        "9007199254740993",
        "[1, 2]",
        R"({"font-scale": "a"})"};
    // The C++ standard fixes this generator's output, so the seed gives the same sequence
    // everywhere. The draws use a plain modulo, because the results of the standard distributions
    // may differ between libraries.
    std::mt19937 random(42);
    // A std::function is used because the lambda calls itself through the captured name.
    std::function<std::string(int)> make = [&](int depth) -> std::string {
        // Depths 0 to 3 may hold an operator call, and depth 4 always gets a leaf, which bounds
        // the recursion. One draw in three ends earlier, even at depth 0, where a bare leaf
        // becomes the whole expression.
        if (depth > 3 || random() % 3 == 0)
            return leaves[random() % leaves.size()];
        std::string json = "[\"" + operators[random() % operators.size()] + "\"";
        // Draws 0 to 5 arguments without regard to the operator, so wrong counts and wrong types
        // are common.
        const int arguments = static_cast<int>(random() % 6);
        for (int i = 0; i < arguments; ++i)
            json += ", " + make(depth + 1);
        return json + "]";
    };
    const std::vector<std::optional<type::Type>> expectations = {
        std::nullopt,  type::Number,    type::String, type::Color,
        type::Boolean, type::Formatted, type::Image,  type::Array(type::Number, 2)};
    // The properties x and s are the ones that the "get" leaves ask for, one a number and one a
    // text, so these lookups find values of both types.
    map::test::TestFeature feature(1, {{{10, 10}}});
    feature.properties["x"] = 3.0;
    feature.properties["s"] = std::string("text");
    const CanonicalTileID tile{3, 4, 3};
    std::size_t parsedCount = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string json = make(0);
        const auto& expected = expectations[random() % expectations.size()];
        JSDocument document;
        document.Parse(json.c_str());
        // A failure here points at the generator or a malformed leaf, not at the expression
        // parser.
        ASSERT_FALSE(document.HasParseError()) << json;
        ParsingContext context(expected);
        ParseResult result;
        // The result is declared outside the macro so that it survives the guarded statement and
        // can be used below.
        ASSERT_NO_THROW(result = context.parseLayerPropertyExpression(Convertible(document)))
            << json;
        if (!result) {
            // A rejected expression must say why: an empty result without a recorded error fails
            // the test.
            EXPECT_FALSE(context.getErrors().empty()) << json;
            continue;
        }
        ++parsedCount;
        EvaluationContext evaluation(2.5f, &feature);
        evaluation.tileId = &tile;
        ASSERT_NO_THROW((void)(*result)->evaluate(evaluation)) << json;
        // The second evaluation has no zoom, feature or tile set. Operators that depend on them
        // have to cope with that without throwing, and the values themselves are not checked.
        ASSERT_NO_THROW((void)(*result)->evaluate(EvaluationContext())) << json;
        ASSERT_NO_THROW((void)(*result)->serialize()) << json;
    }
    // Makes sure that more than 5% of the 20000 expressions reached evaluation. If nearly all were
    // rejected, the checks on evaluating and serializing would hardly run.
    EXPECT_GT(parsedCount, 1000u);
}

}  // namespace
}  // namespace map::style::expression
