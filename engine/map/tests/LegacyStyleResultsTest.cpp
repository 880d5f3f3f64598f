// Legacy functions and filters evaluated after conversion, against the values that the public
// map style package's own legacy evaluators give (fixtures/legacy-style-results.json,
// made by tools/npm/style-reference-fixtures).
#include "StyleTestUtil.h"
#include "TestFeature.h"
#include "base/BuildTree.h"
#include "map/style/conversion/Filter.h"
#include "map/style/conversion/GeoJSON.h"
#include "map/style/conversion/PropertyValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace map::style {
namespace {

namespace fs = std::filesystem;

// Both tests read this one file, each parsing it anew: the first uses its "functions" array, the
// second "filterFeatures" and "filters". The path starts at the source tree, so the working
// directory of the test run does not matter.
const fs::path fixture =
    fs::path(buildtree::sourceDir()) / "engine/map/tests/fixtures/legacy-style-results.json";

// Results that differ from the public evaluators because this system converts legacy functions
// its own way, keyed "case name#input index".
const std::map<std::string, std::string> deviations = {
    {"camera exponential sorted#0", "stops written out of order are sorted, not taken as written"},
    {"camera exponential sorted#1", "stops written out of order are sorted, not taken as written"},
    {"camera exponential sorted#2", "stops written out of order are sorted, not taken as written"},
    {"camera exponential sorted#4", "stops written out of order are sorted, not taken as written"},
    {"camera duplicate stops#1", "of two stops with one input the first is kept and the second dropped"},
    {"source categorical number#0", "categorical number keys are truncated to integers: 2.2 becomes 2"},
    {"source categorical number#1", "categorical number keys are truncated to integers: 2.2 matches nothing"},
    {"source categorical number#2", "categorical number keys are truncated to integers: 2.9 matches nothing"},
    {"source categorical number#4", "categorical number keys are truncated to integers: -1.5 becomes -1"},
    {"source categorical number#5", "categorical number keys are truncated to integers: -1.5 matches nothing"},
    {"composite exponential base#0",
     "a composite function applies its base to the feature value and blends zooms linearly"},
    {"composite exponential base#1",
     "a composite function applies its base to the feature value and blends zooms linearly"},
};

// The property type picks the comparison at compile time. An expected value of another JSON type,
// such as null where a number is due, counts as a mismatch and returns false.
template <class T>
bool sameValue(const JSValue& expected, const T& actual) {
    // The tolerance is relative above 1 and absolute below it: a wanted 200 allows 0.002, a wanted
    // 0.5 allows 0.00001. It absorbs the rounding of float results against the fixture's doubles.
    auto close = [](double want, double got) {
        return std::fabs(want - got) <= 1e-5 * std::max(1.0, std::fabs(want));
    };
    if constexpr (std::is_same_v<T, float>) {
        return expected.IsNumber() && close(expected.GetDouble(), actual);
    } else if constexpr (std::is_same_v<T, bool>) {
        return expected.IsBool() && expected.GetBool() == actual;
    } else if constexpr (std::is_same_v<T, Color>) {
        // An expected colour is an object whose "color" member lists red, green, blue and alpha in
        // that order. The member must be checked first, because RapidJSON asserts when a missing
        // one is indexed.
        if (!expected.IsObject() || !expected.HasMember("color"))
            return false;
        const JSValue& c = expected["color"];
        return close(c[0].GetDouble(), actual.r) && close(c[1].GetDouble(), actual.g) &&
               close(c[2].GetDouble(), actual.b) && close(c[3].GetDouble(), actual.a);
    } else if constexpr (std::is_same_v<T, std::array<float, 2>>) {
        return expected.IsArray() && expected.Size() == 2 && close(expected[0].GetDouble(), actual[0]) &&
               close(expected[1].GetDouble(), actual[1]);
    } else {
        // This branch takes the enum types, such as caps and joins, and compares their style
        // names. The std::string makes it a comparison of text and not of character pointers.
        return expected.IsString() && expected.GetString() == std::string(enumName(actual));
    }
}

/// The property's value as this system evaluates it, compared with the expected output.
template <class T>
std::string evaluate(const JSValue& function, const JSValue& input, const JSValue& expected,
                     const T& propertyDefault) {
    // A failed conversion becomes an outcome text like any other difference, so one bad case does
    // not end the run. An empty string is the only outcome that means a match.
    conversion::Error error;
    const auto value = conversion::convert<PropertyValue<T>>(conversion::Convertible(function), error,
                                                             true, false);
    if (!value)
        return "conversion failed: " + error.message;
    map::test::TestFeature feature;
    feature.type = 1;
    if (input.HasMember("properties")) {
        for (const auto& m : input["properties"].GetObject())
            feature.properties.emplace(m.name.GetString(), conversion::jsonToFeatureValue(m.value));
    }
    // The zoom is read without a check, so every fixture input must carry one, while "properties"
    // may be absent. The context is given the feature's address, so the feature has to stay alive
    // until the evaluation below is done.
    expression::EvaluationContext context(input["zoom"].GetFloat(), &feature);
    // A constant needs no context. The property default comes into play only on the expression
    // path, as an argument to its evaluation.
    const T result = value->isConstant() ? value->asConstant()
                                         : value->asExpression().evaluate(context, propertyDefault);
    return sameValue(expected, result) ? "" : "differs";
}

// Turns the property name, known only at run time, into the value type and default that the
// evaluate template needs at compile time.
std::string evaluateCase(const std::string& property, const JSValue& function, const JSValue& input,
                         const JSValue& expected) {
    if (property == "line-width" || property == "fill-opacity")
        return evaluate<float>(function, input, expected, 1.0f);
    if (property == "line-color" || property == "fill-color")
        return evaluate<Color>(function, input, expected, Color::black());
    if (property == "fill-antialias")
        return evaluate<bool>(function, input, expected, true);
    if (property == "fill-translate")
        return evaluate<std::array<float, 2>>(function, input, expected, {0, 0});
    if (property == "line-cap")
        return evaluate<LineCapType>(function, input, expected, LineCapType::Butt);
    if (property == "line-join")
        return evaluate<LineJoinType>(function, input, expected, LineJoinType::Miter);
    // This text is not empty, so a fixture case for a new property fails until a branch for it is
    // added above.
    return "no value type for " + property;
}

// Runs every input of every function case. Inputs and outputs are parallel arrays, and the key
// joins the case name to the input's index: the third input of "camera exponential sorted" is
// "camera exponential sorted#2".
TEST(LegacyStyleResultsTest, FunctionsEvaluateAsThePublicEvaluatorsDo) {
    const test::Json json(test::readText(fixture));
    ASSERT_TRUE(json.document.IsObject());
    std::set<std::string> seenDeviations;
    int compared = 0;
    for (const auto& c : json.document["functions"].GetArray()) {
        const std::string name = c["name"].GetString();
        for (rapidjson::SizeType i = 0; i < c["inputs"].Size(); ++i) {
            const std::string key = name + "#" + std::to_string(i);
            const std::string outcome =
                evaluateCase(c["property"].GetString(), c["function"], c["inputs"][i], c["outputs"][i]);
            ++compared;
            // A listed key must differ and an unlisted one must match, so a change of behaviour in
            // either direction shows up. The reason texts in the table are for readers and are not
            // compared with the outcome.
            if (deviations.count(key)) {
                seenDeviations.insert(key);
                EXPECT_FALSE(outcome.empty()) << key << " is listed as a deviation but now matches";
            } else {
                EXPECT_TRUE(outcome.empty()) << key << ": " << outcome;
            }
        }
    }
    // Fails when a listed key never came up, for example after a fixture case was renamed or lost
    // an input.
    EXPECT_EQ(seenDeviations.size(), deviations.size());
    // Without this floor, an empty or shortened "functions" array could let the loops pass while
    // comparing little or nothing.
    EXPECT_GT(compared, 100);
}

TEST(LegacyStyleResultsTest, FiltersSelectWhatThePublicEvaluatorSelects) {
    const test::Json json(test::readText(fixture));
    ASSERT_TRUE(json.document.IsObject());
    std::vector<map::test::TestFeature> features;
    for (const auto& f : json.document["filterFeatures"].GetArray()) {
        map::test::TestFeature feature;
        feature.type = static_cast<uint8_t>(f["type"].GetInt());
        for (const auto& m : f["properties"].GetObject())
            feature.properties.emplace(m.name.GetString(), conversion::jsonToFeatureValue(m.value));
        // An id may be text or an unsigned integer, and the two are stored as different types. A
        // feature without one keeps the id it was constructed with.
        if (f.HasMember("id")) {
            if (f["id"].IsString())
                feature.id = std::string(f["id"].GetString());
            else
                feature.id = f["id"].GetUint64();
        }
        features.push_back(std::move(feature));
    }
    for (const auto& c : json.document["filters"].GetArray()) {
        conversion::Error error;
        const auto filter = conversion::convert<Filter>(conversion::Convertible(c["filter"]), error);
        const std::string text = expression::stringify(expression::toExpressionValue(
            conversion::jsonToFeatureValue(c["filter"])));
        // This has to be an ASSERT, since the filter is dereferenced below. The text built above
        // serves only the failure messages.
        ASSERT_TRUE(filter) << text << ": " << error.message;
        for (std::size_t i = 0; i < features.size(); ++i) {
            // All filters are evaluated at zoom 10. The list of features is complete by now, so
            // the address of an element stays valid.
            const auto result = filter->expression->evaluate(expression::EvaluationContext(10.0f, &features[i]));
            // An evaluation that fails or gives something other than a boolean counts as not
            // selected.
            const bool selected = result && result->is<bool>() && result->get<bool>();
            EXPECT_EQ(selected, c["outputs"][static_cast<rapidjson::SizeType>(i)].GetBool())
                << text << " on feature " << i;
        }
    }
}

}  // namespace
}  // namespace map::style
