// Property lookups by pre-hashed key, the short-text comparison behind them, and the
// evaluation result that carries values out of every evaluation.
#include "ExpressionTestUtil.h"
#include "TestFeature.h"
#include "map/style/expression/Expression.h"
#include "map/tile/PropertyIndex.h"
#include "map/util/FusedMultiplyAdd.h"
#include "map/util/SameText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace map {
namespace {

using style::expression::EvaluationError;
using style::expression::EvaluationResult;
using style::expression::Value;

// A comparison that works in whole words can go wrong at one offset only, in the tail or where two
// reads meet, so the differing byte is moved through every position of every length instead of
// being tried at the ends alone.
TEST(SameTextTest, ComparesEveryByteAtEveryLength) {
    // Lengths around the 4, 8, 16, 24 and 32 byte word boundaries; each pair differs in one byte.
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a;
        // The letters run on instead of repeating one character, so a read at a wrong offset meets
        // different bytes. At n = 40 the last letter is 'a' + 39 % 26, which is 'n'.
        for (std::size_t i = 0; i < n; ++i)
            a.push_back(char('a' + i % 26));
        // The copy has a buffer of its own, so equal addresses cannot stand in for equal bytes.
        EXPECT_TRUE(util::sameText(a, std::string(a))) << n;
        for (std::size_t i = 0; i < n; ++i) {
            std::string b = a;
            b[i] = char(0xFF);  // a high byte, so signedness of char cannot hide the difference
            EXPECT_FALSE(util::sameText(a, b)) << n << " " << i;
        }
        // Both orders are needed, since a comparison that took its length from one argument alone
        // would pass one of them. At n = 0 this sets the empty text against "x".
        EXPECT_FALSE(util::sameText(a, a + "x")) << n;
        EXPECT_FALSE(util::sameText(a + "x", a)) << n;
    }
    // Views into longer texts read only their own bytes.
    const std::string text = "classroomclass";
    // The byte after this view is 'r', not a terminator, so a comparison that ran past the view's
    // length would see a difference.
    EXPECT_TRUE(util::sameText(std::string_view(text).substr(0, 5), "class"));
    // Offset 9 plus 5 bytes ends exactly at the end of the 14-byte text.
    EXPECT_TRUE(util::sameText(std::string_view(text).substr(9, 5), "class"));
    // Six bytes give "classr", which shares all of "class" and differs only by its length.
    EXPECT_FALSE(util::sameText(std::string_view(text).substr(0, 6), "class"));
}

TEST(FusedMultiplyAddTest, RoundsOnceAsTheLibraryDoes) {
    // (1 + e)(1 - e) - 1 is -e^2 exactly; rounding the product first gives 0.
    const double e = std::ldexp(1.0, -30);
    // With e = 2^-30 the product is 1 - 2^-60. A double has 53 significant bits, so rounding the
    // product by itself gives 1 and the sum 0, while a single rounding at the end keeps -2^-60.
    // The exact comparison is intended, as a tolerance would accept the 0.
    EXPECT_EQ(util::fusedMultiplyAdd(1.0 + e, 1.0 - e, -1.0), -e * e);
    // The fixed seed makes a failing triple come back on the next run.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    for (int i = 0; i < 10000; ++i) {
        const double a = value(random), b = value(random), c = value(random);
        EXPECT_EQ(util::fusedMultiplyAdd(a, b, c), std::fma(a, b, c)) << a << " " << b << " " << c;
    }
}

TEST(PropertyIndexTest, FindsWhatTheMapFinds) {
    // "name" and "name:en" share a prefix and also a value, and the empty text is a property name
    // like the others.
    PropertyMap properties{{"class", "water"},
                           {"", 1},
                           {"name", "Lake"},
                           {"name:en", "Lake"},
                           {"a_rather_long_property_name", true},
                           {"rank", int64_t(3)}};
    const PropertyIndex index(properties);
    // The first six probes are present. The other five each miss by little: another case, a letter
    // short, a letter too many, a cut-off suffix, and a 27-byte name with only its last byte
    // changed.
    const std::vector<std::string> probes = {
        "class", "",    "name",  "name:en", "a_rather_long_property_name", "rank",
        "Class", "nam", "names", "name:e",  "a_rather_long_property_namf"};
    for (const auto& probe : probes) {
        const auto it = properties.find(probe);
        const FeatureValue* expected = it == properties.end() ? nullptr : &it->second;
        // This compares addresses, not values: the index must return the map's own value.
        // Comparing values would not notice "name" answered with the entry of "name:en", as both
        // hold "Lake".
        EXPECT_EQ(index.find(PropertyKey(probe)), expected) << probe;
        // The map also takes the pre-hashed key directly and must reach the same entry as with the
        // plain string, so both ways of hashing and comparing have to agree.
        EXPECT_EQ(properties.find(PropertyKey(probe)), it) << probe;
    }
    // An index built from no map at all answers with null, as for an absent name.
    EXPECT_EQ(PropertyIndex().find(PropertyKey("class")), nullptr);
}

TEST(PropertyIndexTest, AgreesWithTheMapOnRandomNames) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(0, 20);
    std::uniform_int_distribution<int> letter('a', 'd');  // few letters: many near misses
    // Map entries and probes come from the same generator. Short names therefore often hit, as
    // there are only four of length 1, while long ones mostly miss.
    auto name = [&] {
        std::string s(std::size_t(length(random)), ' ');
        for (char& c : s)
            c = char(letter(random));
        return s;
    };
    // Round 0 leaves the map empty, and later rounds add up to 49 names, so the index is tried
    // over a range of sizes.
    for (int round = 0; round < 50; ++round) {
        PropertyMap properties;
        // A name drawn twice keeps its first value and adds no entry, so the map may hold fewer
        // than round names. The expectation is read from the map itself and stays right either
        // way.
        for (int i = 0; i < round; ++i)
            properties.emplace(name(), i);
        // Built after the last insertion, because the index answers with pointers to the values
        // the map holds at this point.
        const PropertyIndex index(properties);
        for (int i = 0; i < 100; ++i) {
            const std::string probe = name();
            const auto it = properties.find(probe);
            EXPECT_EQ(index.find(PropertyKey(probe)),
                      it == properties.end() ? nullptr : &it->second)
                << probe;
        }
    }
}

TEST(PropertyIndexTest, IndexedAndPlainFeaturesEvaluateAlike) {
    test::TestFeature plain;
    plain.properties = {{"class", "primary"}, {"rank", int64_t(2)}};
    test::TestFeature indexed;
    // The properties are copied before indexing, so the two features differ only in having an
    // index.
    indexed.properties = plain.properties;
    indexed.indexProperties();
    for (const char* key : {"class", "rank", "missing", ""}) {
        const PropertyKey k(key);
        const FeatureValue* a = plain.findProperty(k);
        const FeatureValue* b = indexed.findProperty(k);
        // Asserted rather than expected: once both are null or both are set, testing a alone is
        // enough before b is dereferenced below.
        ASSERT_EQ(a == nullptr, b == nullptr) << key;
        if (a) {
            // Each feature owns its own map, so the pointers differ and only the values can be
            // compared.
            EXPECT_EQ(*a, *b) << key;
        }
    }
}

TEST(PropertyIndexTest, CopiesOfAFeatureReadTheirOwnProperties) {
    // Held by pointer so that the original can be destroyed while its copies live on.
    auto indexed = std::make_unique<test::TestFeature>();
    indexed->properties = {{"class", "water"}};
    indexed->indexProperties();
    // Copy construction and copy assignment are separate paths, and each has to leave the new
    // feature independent of the original's index.
    test::TestFeature copy(*indexed);
    test::TestFeature assigned;
    assigned = *indexed;
    indexed.reset();  // the index of the original goes with it
    for (test::TestFeature* feature : {&copy, &assigned}) {
        // The value is changed after the copy was made. A lookup still tied to the original would
        // reach freed memory or give "water", so reading "park" shows that the copy consults its
        // own map.
        feature->properties["class"] = "park";
        const FeatureValue* value = feature->findProperty("class");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(*value, FeatureValue("park"));
    }
}

// Nodes that read a "get" of a literal key themselves, and the geometry-type names, give what
// the plain calls give, with the feature's properties indexed or not.
TEST(PropertyLookupTest, DirectReadsGiveThePlainResults) {
    // One expression, the numeric geometry type of the feature it runs on, and the result as JSON
    // text. The text also pins the result's type: a string keeps its quotes, and a number prints
    // as 1.0.
    struct Case {
        const char* expression;
        uint8_t type;
        const char* expected;
    };
    // The feature has class "water", rank 3, open true and tags ["water"]. Comparing across types
    // gives false, not an error: rank 3 is not "3", open is not "true", and a list holding "water"
    // is not "water". A missing property reads as null, so "!=" against a text is true and
    // coalesce moves on: with missing, then rank, then 1, doubled, the result is 3 * 2 = 6.0.
    const Case cases[] = {
        {R"(["geometry-type"])", 0, R"("Unknown")"},
        {R"(["geometry-type"])", 1, R"("Point")"},
        {R"(["geometry-type"])", 2, R"("LineString")"},
        {R"(["geometry-type"])", 3, R"("Polygon")"},
        {R"(["geometry-type"])", 7, R"("Unknown")"},
        {R"(["==", ["geometry-type"], "Polygon"])", 3, "true"},
        {R"(["!=", "Polygon", ["geometry-type"]])", 3, "false"},
        {R"(["==", ["geometry-type"], "Unknown"])", 7, "true"},
        {R"(["!=", ["geometry-type"], "Point"])", 1, "false"},
        {R"(["==", ["geometry-type"], "point"])", 1, "false"},
        {R"(["==", ["get", "class"], "water"])", 0, "true"},
        {R"(["==", "wate", ["get", "class"]])", 0, "false"},
        {R"(["!=", ["get", "missing"], "water"])", 0, "true"},
        {R"(["==", ["get", "missing"], null])", 0, "true"},
        {R"(["==", ["get", "rank"], 3])", 0, "true"},
        {R"(["==", ["get", "rank"], "3"])", 0, "false"},
        {R"(["==", ["get", "tags"], "water"])", 0, "false"},
        {R"(["!=", ["get", "tags"], "water"])", 0, "true"},
        {R"(["==", ["get", "open"], "true"])", 0, "false"},
        {R"(["in", ["get", "class"], ["literal", ["park", "water"]]])", 0, "true"},
        {R"(["in", ["get", "rank"], ["literal", ["park", 3]]])", 0, "true"},
        {R"(["in", ["get", "missing"], ["literal", ["park", 3]]])", 0, "false"},
        {R"(["in", ["get", "class"], ["literal", [1, "water"]]])", 0, "true"},
        {R"(["in", ["get", "rank"], ["literal", ["3", "water"]]])", 0, "false"},
        {R"(["match", ["get", "class"], "water", 1, 0])", 0, "1.0"},
        {R"(["match", ["get", "rank"], 3, 1, 0])", 0, "1.0"},
        {R"(["match", ["get", "missing"], 3, 1, 0])", 0, "0.0"},
        {R"(["match", ["get", "missing"], "water", 1, 0])", 0, "0.0"},
        {R"(["match", ["get", "rank"], "3", 1, 0])", 0, "0.0"},
        {R"(["match", ["get", "open"], "true", 1, 0])", 0, "0.0"},
        {R"(["match", ["get", "tags"], "water", 1, 0])", 0, "0.0"},
        {R"(["match", ["get", "class"], ["park", "water"], 1, "wood", 2, 0])", 0, "1.0"},
        {R"(["match", ["get", "class"], "water", ["get", "rank"], 0])", 0, "3.0"},
        {R"(["match", ["get", "class"], "water", "blue", "red"])", 0, R"("blue")"},
        {R"(["match", ["get", "class"], "park", "blue", ["get", "class"]])", 0, R"("water")"},
        {R"(["coalesce", ["get", "missing"], ["get", "rank"], 1])", 0, "3.0"},
        {R"(["coalesce", ["get", "missing"], 1])", 0, "1.0"},
        {R"(["case", ["has", "rank"], 1, 0])", 0, "1.0"},
        {R"(["case", ["has", "missing"], 1, ["has", "class"], 2, 0])", 0, "2.0"},
        {R"(["case", ["has", "missing"], 1, 0])", 0, "0.0"},
        {R"(["case", ["==", ["get", "class"], "water"], 1, 0])", 0, "1.0"},
        {R"(["case", ["==", "water", ["get", "class"]], 1, 0])", 0, "1.0"},
        {R"(["case", ["!=", ["get", "class"], "water"], 1, 0])", 0, "0.0"},
        {R"(["case", ["==", ["get", "missing"], "water"], 1, 2])", 0, "2.0"},
        {R"(["case", ["!=", ["get", "missing"], "water"], 1, 2])", 0, "1.0"},
        {R"(["case", ["==", ["get", "rank"], "3"], 1, 2])", 0, "2.0"},
        {R"(["case", ["==", ["get", "open"], "true"], 1, 2])", 0, "2.0"},
        {R"(["case", ["==", ["get", "tags"], "water"], 1, 2])", 0, "2.0"},
        {R"(["case", ["!=", ["get", "tags"], "water"], 1, 2])", 0, "1.0"},
        {R"(["case", ["has", "missing"], 1, ["coalesce", ["get", "rank"], 5]])", 0, "3.0"},
        {R"(["case", ["has", "rank"], ["coalesce", ["get", "missing"], 5], 1])", 0, "5.0"},
        {R"(["all", ["==", ["geometry-type"], "Point"], ["has", "rank"]])", 1, "true"},
        {R"(["all", ["==", ["geometry-type"], "Point"], ["has", "rank"]])", 2, "false"},
        {R"(["any", ["!=", ["geometry-type"], "Point"], ["==", ["get", "class"], "wood"]])", 1,
         "false"},
        {R"(["any", ["==", ["get", "class"], "wood"], ["==", ["get", "class"], "water"]])", 0,
         "true"},
        {R"(["all", ["==", ["get", "tags"], "water"], true])", 0, "false"},
        {R"(["any", ["!=", ["get", "tags"], "water"], false])", 0, "true"},
        {R"(["all", ["!=", ["get", "missing"], "water"], ["has", "open"]])", 0, "true"},
        {R"(["case", ["==", ["geometry-type"], "Polygon"], 1, 2])", 3, "1.0"},
        {R"(["case", ["==", ["geometry-type"], "Unknown"], 1, 2])", 9, "1.0"},
        {R"(["case", ["!=", ["geometry-type"], "LineString"], 1, 2])", 2, "2.0"},
        {R"(["*", ["coalesce", ["get", "rank"], 1], 2])", 0, "6.0"},
        {R"(["*", ["coalesce", ["get", "missing"], ["get", "rank"], 1], 2])", 0, "6.0"},
        {R"(["+", ["coalesce", ["get", "missing"], 1], 2])", 0, "3.0"},
    };
    for (const bool indexed : {false, true}) {
        for (const auto& c : cases) {
            test::TestFeature feature;
            feature.type = c.type;
            // The rank is stored as an unsigned integer, while a result that passes it on is
            // expected as 3.0, so the cases also cover the conversion to the expressions' number
            // type.
            feature.properties = {{"class", "water"},
                                  {"rank", uint64_t(3)},
                                  {"open", true},
                                  {"tags", std::vector<FeatureValue>{"water"}}};
            // Indexing comes after the properties are set, since the index describes the map as it
            // is at the call.
            if (indexed)
                feature.indexProperties();
            style::expression::test::Parsed parsed(c.expression);
            ASSERT_TRUE(parsed.result) << c.expression;
            // The context takes the feature by address, so the feature has to stay alive during
            // the evaluation.
            const auto result = (*parsed).evaluate(style::expression::EvaluationContext(&feature));
            ASSERT_TRUE(result) << c.expression;
            // The result is turned back into a feature value because the JSON helper prints those.
            EXPECT_EQ(style::expression::test::toJSON(
                          *style::expression::fromExpressionValue<FeatureValue>(*result)),
                      c.expected)
                << c.expression << (indexed ? " indexed" : "");
        }
    }
}

// An asserted coalesce whose first non-null value has another type fails as the assertion does,
// wherever it stands.
TEST(PropertyLookupTest, AssertedCoalesceOfTheWrongTypeFails) {
    // The wrong type turns up in three places: as an operand of "*", in the fallback of a case,
    // and in a coalesce that first skips a null and then finds the boolean true.
    const char* expressions[] = {
        R"(["*", ["coalesce", ["get", "class"], 1], 2])",
        R"(["case", ["has", "missing"], 1, ["number", ["coalesce", ["get", "class"], 5]]])",
        R"(["number", ["coalesce", ["get", "missing"], ["get", "open"]]])",
    };
    for (const bool indexed : {false, true}) {
        for (const char* expression : expressions) {
            test::TestFeature feature;
            feature.properties = {{"class", "water"}, {"open", true}};
            if (indexed)
                feature.indexProperties();
            style::expression::test::Parsed parsed(expression);
            // These expressions have to parse: a property's type is known only once there is a
            // feature, so the failure belongs to the evaluation.
            ASSERT_TRUE(parsed.result) << expression;
            const auto result = (*parsed).evaluate(style::expression::EvaluationContext(&feature));
            // Stops here if there is a value, because error() on a result holding a value throws.
            ASSERT_FALSE(result) << expression;
            EXPECT_NE(result.error().message.find("Expected value to be of type"),
                      std::string::npos)
                << expression << ": " << result.error().message;
        }
    }
}

TEST(EvaluationResultTest, CopiesMovesAndAssignsBothSides) {
    // Values and errors, with short texts and 40-character ones, a nested array and null. The
    // checks at the end rely on the order: index 0 holds a value and index 2 an error.
    const std::vector<EvaluationResult> samples = {
        EvaluationResult(Value(2.5)),
        EvaluationResult(Value(std::string(40, 'x'))),  // a text that owns its buffer
        EvaluationResult(EvaluationError{"first failure"}),
        EvaluationResult(Value(style::expression::ValueArray{Value(1.0), Value("a")})),
        EvaluationResult(EvaluationError{std::string(40, 'e')}),
        EvaluationResult(Value()),
    };
    // Which side is held is compared first, as reading the other side would throw.
    auto same = [](const EvaluationResult& a, const EvaluationResult& b) {
        if (bool(a) != bool(b))
            return false;
        return a ? *a == *b : a.error() == b.error();
    };
    for (const auto& from : samples) {
        EvaluationResult copy(from);
        EXPECT_TRUE(same(copy, from));
        // The moved-to result is compared with the untouched sample, because copy no longer has a
        // known content after this.
        EvaluationResult moved(std::move(copy));
        EXPECT_TRUE(same(moved, from));
        // All 36 pairs are assigned, so a target also changes from value to error and back, where
        // the old content must be destroyed before the other kind takes its place.
        for (const auto& to : samples) {
            EvaluationResult target(to);
            target = from;
            EXPECT_TRUE(same(target, from));
            EvaluationResult other(to);
            // The samples are const and are needed again, so the move takes from a copy.
            EvaluationResult source(from);
            other = std::move(source);
            EXPECT_TRUE(same(other, from));
        }
        EvaluationResult self(from);
        // Assigning through a reference makes this a self-assignment without writing self = self,
        // which compilers warn about.
        const EvaluationResult& alias = self;
        self = alias;
        EXPECT_TRUE(same(self, from));
    }
    // Reading the side a result does not hold throws, as the checked access always did.
    EXPECT_THROW((void)*samples[2], std::bad_variant_access);
    // The opposite case: asking a value for its error.
    EXPECT_THROW((void)samples[0].error(), std::bad_variant_access);
}

}  // namespace
}  // namespace map
