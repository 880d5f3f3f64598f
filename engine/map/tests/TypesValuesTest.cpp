// Types, values, their text forms and conversions; colours; serialization round trips.
#include "ExpressionTestUtil.h"
#include "map/util/StringUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace map::style::expression {
namespace {

// An array prints its length only when it has one, and an array of any value without a length
// shortens to plain "array".
TEST(TypeTest, PrintedNames) {
    EXPECT_EQ(type::toString(type::Array(type::Value)), "array");
    EXPECT_EQ(type::toString(type::Array(type::Value, 3)), "array<value, 3>");
    EXPECT_EQ(type::toString(type::Array(type::String)), "array<string>");
    EXPECT_EQ(type::toString(type::Array(type::Array(type::Number), 2)), "array<array<number>, 2>");
    EXPECT_EQ(type::toString(type::Image), "resolvedImage");
}

// checkSubtype takes the expected type first and returns an error message, or nothing when the
// second type fits. An empty array, typed array<value, 0>, fits an array of numbers of any length
// since it has no element that could be wrong, but not one that must hold two.
TEST(TypeTest, SubtypeRules) {
    EXPECT_FALSE(type::checkSubtype(type::Array(type::Number), type::Array(type::Value, 0)));
    EXPECT_EQ(type::checkSubtype(type::Array(type::Number, 2), type::Array(type::Value, 0)),
              "Expected array<number, 2> but found array<value, 0> instead.");
    EXPECT_EQ(type::checkSubtype(type::Array(type::Number, 2), type::Array(type::String, 2)),
              "Expected array<number, 2> but found array<string, 2> instead.");
    EXPECT_EQ(type::checkSubtype(type::Value, type::Collator),
              "Expected value but found collator instead.");
    // A collator is refused as a value, and wrapping it in an array does not get it through.
    EXPECT_TRUE(type::checkSubtype(type::Value, type::Array(type::Collator)));
    // The error type is accepted where a number is expected.
    EXPECT_FALSE(type::checkSubtype(type::Number, type::Error));
    EXPECT_FALSE(type::checkSubtype(type::Value, type::Formatted));
}

// typeOf keeps the element type when all elements share it and otherwise falls back to value; the
// length is part of the result in each case.
TEST(ValueTest, TypeOfArrays) {
    EXPECT_EQ(type::toString(typeOf(ValueArray{1.0, 2.0})), "array<number, 2>");
    EXPECT_EQ(type::toString(typeOf(ValueArray{1.0, "a"})), "array<value, 2>");
    EXPECT_EQ(type::toString(typeOf(ValueArray{})), "array<value, 0>");
    EXPECT_EQ(type::toString(typeOf(ValueArray{ValueArray{1.0}, ValueArray{2.0}})),
              "array<array<number, 1>, 2>");
    // The lengths of inner arrays count as well: array<number, 1> and array<number, 2> are
    // different types, so the outer element type becomes value.
    EXPECT_EQ(type::toString(typeOf(ValueArray{ValueArray{1.0}, ValueArray{1.0, 2.0}})),
              "array<value, 2>");
}

// toString gives the plain text of a value, while stringify gives its JSON form, with quoted
// strings and formatted text written as an expression. Whole numbers lose their decimal point in
// both, and negative zero loses its sign.
TEST(ValueTest, TextForms) {
    EXPECT_EQ(toString(Value(3.0)), "3");
    EXPECT_EQ(toString(Value(2.5)), "2.5");
    EXPECT_EQ(toString(Value(true)), "true");
    EXPECT_EQ(toString(Value()), "");
    EXPECT_EQ(toString(Value(Collator(true, false))), "");
    EXPECT_EQ(toString(Value(Color::red())), "rgba(255,0,0,1)");
    EXPECT_EQ(stringify(Value(-0.0)), "0");
    EXPECT_EQ(stringify(Value(0.1)), "0.1");
    EXPECT_EQ(stringify(ValueArray{"a", 1.0}), R"(["a",1])");
    EXPECT_EQ(stringify(Value(Formatted("Hi"))), R"(["format","Hi",{}])");
}

TEST(ValueTest, FeatureValueConversions) {
    // Numbers become doubles, and the largest 64-bit integer, 2^64 - 1, has no exact double; it
    // rounds up to 2^64.
    EXPECT_EQ(toExpressionValue(FeatureValue(std::numeric_limits<uint64_t>::max())),
              Value(18446744073709551616.0));
    // An image section is written without an options object, unlike a text section, which has one
    // after its text.
    Formatted image;
    image.sections.emplace_back(Image("icon"));
    EXPECT_EQ(test::toJSON(*fromExpressionValue<FeatureValue>(Value(image))),
              R"(["format",["image","icon"]])");
    Formatted scaled;
    scaled.sections.emplace_back("Hi", 1.5);
    EXPECT_EQ(test::toJSON(*fromExpressionValue<FeatureValue>(Value(scaled))),
              R"(["format","Hi",{"font-scale":1.5}])");
    // A pair needs exactly two elements, both numbers.
    EXPECT_FALSE(toFloatPair(ValueArray{1.0, 2.0, 3.0}));
    EXPECT_FALSE(toFloatPair(ValueArray{1.0, "a"}));
    // One element of the wrong type fails the whole conversion, while an empty array converts to
    // an empty vector.
    EXPECT_FALSE((fromExpressionValue<std::vector<std::string>>(ValueArray{"a", 1.0})));
    EXPECT_EQ((fromExpressionValue<std::vector<std::string>>(ValueArray{})),
              std::vector<std::string>{});
    EXPECT_EQ(toLineCapType(Value("butt")), LineCapType::Butt);
    // Enum names are matched with their exact case.
    EXPECT_FALSE(toLineCapType(Value("Butt")));
    EXPECT_EQ(toLineJoinType(Value("flipbevel")), LineJoinType::FlipBevel);
    EXPECT_EQ(toTranslateAnchor(Value("viewport")), TranslateAnchorType::Viewport);
}

TEST(ValueTest, RgbaChecks) {
    EXPECT_EQ(*rgba(255, 255, 255, 1), Color::white());
    // Colours are stored with alpha multiplied in: 128 / 255 * 0.5 is about 0.251.
    const Color half = *rgba(128, 0, 0, 0.5);
    EXPECT_FLOAT_EQ(half.r, 0.2509804f);
    EXPECT_FLOAT_EQ(half.a, 0.5f);
    // Both the red and the alpha are out of range here; the colour channels are reported first,
    // and the message lists all four numbers.
    EXPECT_EQ(rgba(-1, 0, 0, 2).error().message,
              "Invalid rgba value [-1, 0, 0, 2]: 'r', 'g', and 'b' must be between 0 and 255.");
}

// The first flag is case sensitivity. Without it only ASCII letters are folded, so the accented
// capital and small letters, which are several bytes each in UTF-8, still differ. Otherwise the
// order is that of the bytes: "A" comes before "a", and a text comes before any longer one it
// begins.
TEST(CollatorTest, ComparesBytesWithAsciiFolding) {
    const Collator folding(false, true);
    const Collator exact(true, false);
    EXPECT_EQ(folding.compare("A", "a"), 0);
    EXPECT_LT(exact.compare("A", "a"), 0);
    EXPECT_NE(folding.compare("É", "é"), 0);
    EXPECT_LT(exact.compare("ab", "abc"), 0);
    EXPECT_EQ(Collator(true, true, "de").resolvedLocale(), "");
    EXPECT_FALSE(Collator(true, true, "") == Collator(true, true));
}

// Doubles are written with as few digits as needed, and very large ones with an exponent. Integers
// keep all their digits; the largest uint64_t would lose some if it went through a double.
TEST(StringUtilTest, NumberTexts) {
    EXPECT_EQ(util::toString(uint64_t(0)), "0");
    EXPECT_EQ(util::toString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(util::toStringDouble(1.0), "1");
    EXPECT_EQ(util::toStringDouble(0.1), "0.1");
    EXPECT_EQ(util::toStringDouble(100.0), "100");
    EXPECT_EQ(util::toStringDouble(1e21), "1e21");
    EXPECT_EQ(util::toStringDouble(std::nan("")), "");
    EXPECT_EQ(util::toStringException(nullptr), "(null)");
    EXPECT_EQ(util::toStringException(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
    // An exception not derived from std::exception has no message to show, so a fixed text takes
    // its place.
    EXPECT_EQ(util::toStringException(std::make_exception_ptr(5)), "Unknown exception type");
}

// A CSS text and the parse expected of it: channels as bytes and alpha from 0 to 1. When valid is
// false the numbers are not looked at.
struct ColorCase {
    const char* text;
    bool valid;
    uint8_t r, g, b;
    float a;
};

class ColorParseTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorParseTest, Parses) {
    const ColorCase& c = GetParam();
    const auto parsed = util::parseCSSColor(c.text);
    // This has to stop the test on a mismatch, because the lines below dereference the result.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (!c.valid)
        return;
    EXPECT_EQ(parsed->r, c.r) << c.text;
    EXPECT_EQ(parsed->g, c.g) << c.text;
    EXPECT_EQ(parsed->b, c.b) << c.text;
    EXPECT_FLOAT_EQ(parsed->a, c.a) << c.text;
}

// Out-of-range channels are clamped and fractions cut off, so 300, -5 and 12.7 become 255, 0 and
// 12, and an alpha of 2 becomes 1. Hues wrap round: 480 degrees is 120, green. In "0x10" the
// decimal reading stops at the x and gives 0, while strtof does read hexadecimal, so 0x0.8 is 0.5.
// One trailing comma is accepted, but a further field is not.
const ColorCase colorCases[] = {
    {"#F00", true, 255, 0, 0, 1},
    {"#ff0000", true, 255, 0, 0, 1},
    {"red", true, 255, 0, 0, 1},
    {"RED", true, 255, 0, 0, 1},
    {"rgb(255,0,0)", true, 255, 0, 0, 1},
    {"rgb(100%, 0%, 0%)", true, 255, 0, 0, 1},
    {"hsl(0, 100%, 50%)", true, 255, 0, 0, 1},
    {"rgba(255, 0, 0, 0.5)", true, 255, 0, 0, 0.5},
    {"transparent", true, 0, 0, 0, 0},
    {"rgb(300,-5,12.7)", true, 255, 0, 12, 1},
    {"rgba(0,0,0,2)", true, 0, 0, 0, 1},
    {"rgba(0,0,0,50%)", true, 0, 0, 0, 0.5},
    {"#zzz", true, 0, 0, 0, 1},
    {"#12", false, 0, 0, 0, 0},
    {"#1234", false, 0, 0, 0, 0},
    {"#-12", false, 0, 0, 0, 0},
    {"rgb(1,2)", false, 0, 0, 0, 0},
    {"rgba(1,2,3)", false, 0, 0, 0, 0},
    {"rgb(1,2,3", false, 0, 0, 0, 0},
    {"foo(1,2,3)", false, 0, 0, 0, 0},
    {"hsv(0,0,0)", false, 0, 0, 0, 0},
    {"rgb(1,2,3) ", true, 1, 2, 3, 1},
    {"hsl(120, 100%, 50%)", true, 0, 255, 0, 1},
    {"hsl(480, 100%, 50%)", true, 0, 255, 0, 1},
    {"rebeccapurple", false, 0, 0, 0, 0},
    // Field forms that are not plain decimals are read as strtof and strtoll read them.
    {"rgba(1,2,3,.5)", true, 1, 2, 3, 0.5},
    {"rgba(1,2,3,+0.25)", true, 1, 2, 3, 0.25},
    {"rgba(1,2,3,5e-1)", true, 1, 2, 3, 0.5},
    {"rgba(0x10,2,3,0x0.8)", true, 0, 2, 3, 0.5},
    {"rgba(+7,2,3,1)", true, 7, 2, 3, 1},
    {"rgb(1,2,3,)", true, 1, 2, 3, 1},
    {"rgba(1,2,3,4,5)", false, 0, 0, 0, 0},
    {"rgba(1,2,3,0.5,)", true, 1, 2, 3, 0.5},
    // Longer than the parser's buffer on the stack; the last alpha underflows to 0.
    {"rgba(  10  ,  20  ,  30  ,  0.75                                                  )", true,
     10, 20, 30, 0.75},
    {"RGBA(10,20,30,0.000000000000000000000000000000000000000000000000000000000000000001)", true,
     10, 20, 30, 0},
};

// Each row runs as a test of its own, so one bad colour does not hide the others.
INSTANTIATE_TEST_SUITE_P(CssTexts, ColorParseTest, ::testing::ValuesIn(colorCases));

TEST(ColorTest, TextAndPackedForms) {
    const Color red = *Color::parse("red");
    EXPECT_EQ(red.stringify(), "rgba(255,0,0,1)");
    EXPECT_EQ(test::toJSON(red.serialize()), R"(["rgba",255.0,0.0,0.0,1.0])");
    const Color half = *Color::parse("rgba(255, 0, 0, 0.5)");
    // Parsing multiplies alpha into the channels and stringify divides it out again, so red is 0.5
    // in memory but 255 in the text. With zero alpha there is nothing to divide by, and the text
    // shows zeros.
    EXPECT_FLOAT_EQ(half.r, 0.5f);
    EXPECT_EQ(half.stringify(), "rgba(255,0,0,0.5)");
    EXPECT_EQ(Color::parse("transparent")->stringify(), "rgba(0,0,0,0)");
    // The text rounds alpha to two decimals, with 0.125 going up to 0.13.
    EXPECT_EQ((Color{0, 0, 0, 0.333f}).stringify(), "rgba(0,0,0,0.33)");
    EXPECT_EQ((Color{0, 0, 0, 0.125f}).stringify(), "rgba(0,0,0,0.13)");
    // Red sits in the lowest byte and alpha in the highest. Channels are cut off, not rounded: 0.5
    // * 255 = 127.5 packs as 127.
    const uint32_t packed = Color{1, 0.5f, 0, 1}.packRGBA8();
    EXPECT_EQ(packed & 0xff, 255u);
    EXPECT_EQ((packed >> 8) & 0xff, 127u);
    EXPECT_EQ((packed >> 16) & 0xff, 0u);
    EXPECT_EQ(packed >> 24, 255u);
}

// The serialized form parses back into an equal expression that serializes the same.
class RoundTripTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// The first text may be in any accepted spelling; its serialized form must match the canonical
// one. Parsing that form and serializing it once more must then change nothing, so the canonical
// form is stable.
TEST_P(RoundTripTest, SerializesToCanonicalForm) {
    const auto& [source, canonical] = GetParam();
    test::Parsed parsed(source);
    ASSERT_TRUE(parsed.result) << source << ": " << parsed.context.getCombinedErrors();
    const std::string json = test::toJSON((*parsed).serialize());
    EXPECT_EQ(json, canonical) << source;
    test::Parsed again(json);
    ASSERT_TRUE(again.result) << json << ": " << again.context.getCombinedErrors();
    EXPECT_TRUE(*again == *parsed) << json;
    EXPECT_EQ(test::toJSON((*again).serialize()), json);
}

// Several spellings are normalized. Match labels are sorted, and branches follow their smallest
// label, so [9, 1] moves ahead of 5. Let bindings are sorted by name, an exponential base of 1
// turns into linear, and collator options are written out in full. Where a number, boolean or
// string is required, an untyped "get" gains an assertion such as ["number", ...]; in "coalesce"
// and "in" it stays bare. Numbers are written as doubles, except for match labels.
const std::pair<const char*, const char*> roundTrips[] = {
    {R"(["-", ["zoom"], 1])", R"(["-",["zoom"],1.0])"},
    {R"(["literal", {"a": 1}])", R"(["literal",{"a":1.0}])"},
    {R"(["match", ["get", "n"], [3, 1], "a", 2, "b", "c"])",
     R"(["match",["get","n"],[1,3],"a",2,"b","c"])"},
    {R"(["match", ["get", "n"], 5, "a", [9, 1], "b", "c"])",
     R"(["match",["get","n"],[1,9],"b",5,"a","c"])"},
    {R"(["interpolate", ["exponential", 1], ["zoom"], 0, 1, 10, 2])",
     R"(["interpolate",["linear"],["zoom"],0.0,1.0,10.0,2.0])"},
    {R"(["interpolate", ["exponential", 2], ["get", "x"], 0, 1, 10, 2])",
     R"(["interpolate",["exponential",2.0],["number",["get","x"]],0.0,1.0,10.0,2.0])"},
    {R"(["step", ["get", "x"], "a", 5, "b"])", R"(["step",["number",["get","x"]],"a",5.0,"b"])"},
    {R"(["let", "b", 1, "a", ["get", "x"], ["var", "a"]])",
     R"(["let","a",["get","x"],"b",1.0,["var","a"]])"},
    {R"(["array", "number", null, ["get", "x"], ["get", "y"]])",
     R"(["array","number",null,["get","x"],["get","y"]])"},
    {R"(["array", ["get", "x"]])", R"(["array",["get","x"]])"},
    {R"(["collator", {}])", R"(["collator",{"diacritic-sensitive":false,"case-sensitive":false}])"},
    {R"(["case", ["get", "c"], 1, 2])", R"(["case",["boolean",["get","c"]],1.0,2.0])"},
    {R"(["coalesce", ["get", "a"], ["get", "b"]])", R"(["coalesce",["get","a"],["get","b"]])"},
    {R"(["in", ["get", "a"], ["get", "b"]])", R"(["in",["get","a"],["get","b"]])"},
    {R"(["image", ["get", "i"]])", R"(["image",["string",["get","i"]]])"},
};

INSTANTIATE_TEST_SUITE_P(Expressions, RoundTripTest, ::testing::ValuesIn(roundTrips));

// Here the expected type, not the source text, brings in the conversion: a bare "get" parsed for a
// formatted or image result is wrapped in the matching expression.
TEST(SerializationTest, CoercionToFormattedAndImage) {
    test::Parsed formatted(R"(["get", "x"])", type::Formatted);
    EXPECT_EQ(test::toJSON((*formatted).serialize()), R"(["format",["get","x"],{}])");
    // Unlike an explicit "image" expression, whose argument gains a "string" assertion, the
    // conversion leaves the "get" bare.
    test::Parsed image(R"(["get", "x"])", type::Image);
    EXPECT_EQ(test::toJSON((*image).serialize()), R"(["image",["get","x"]])");
}

}  // namespace
}  // namespace map::style::expression
