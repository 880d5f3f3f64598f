// The slot table behind "match" on text labels: every label finds its own output, every other
// text finds none, and label sets it cannot spread are left to the caller's scan.
#include "ExpressionTestUtil.h"
#include "TestFeature.h"
#include "map/style/expression/TextLabelTable.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace map::style::expression {
namespace {

// Distinct addresses stand for the outputs; the table never reads through them.
const Expression* output(std::size_t i) {
    static const char outputs[64] = {};
    return reinterpret_cast<const Expression*>(&outputs[i]);
}

// The expression's result for a feature whose "class" is classValue, as JSON text; the feature
// reads its properties through an index or not.
std::string matchOn(const char* expression, const char* classValue, bool indexed) {
    test::Parsed parsed(expression);
    if (!parsed.result)
        return "parse error";
    map::test::TestFeature feature;
    feature.properties = {{"class", classValue}};
    if (indexed)
        feature.indexProperties();
    const auto result = (*parsed).evaluate(EvaluationContext(&feature));
    if (!result)
        return result.error().message;
    return test::toJSON(*fromExpressionValue<FeatureValue>(*result));
}

TEST(TextLabelTableTest, AgreesWithAScanOnRandomLabelSets) {
    std::mt19937 random(7);
    // Few letters and short texts, so that labels and probes often share lengths and bytes.
    const std::string letters = "ab\xff";
    auto randomText = [&] {
        std::string text(random() % 6, 'a');
        for (char& c : text)
            c = letters[random() % 3];
        return text;
    };
    int builtRounds = 0;
    for (int round = 0; round < 500; ++round) {
        std::set<std::string> unique;
        const std::size_t count = 1 + random() % 20;
        while (unique.size() < count)
            unique.insert(randomText());
        const std::vector<std::string> labels(unique.begin(), unique.end());
        std::vector<TextLabelTable::Entry> entries;
        for (std::size_t i = 0; i < labels.size(); ++i)
            entries.emplace_back(labels[i], output(i));
        const TextLabelTable table(entries);
        if (!table.built())
            continue;
        ++builtRounds;
        for (int probe = 0; probe < 50; ++probe) {
            const std::string text = randomText();
            const Expression* expected = nullptr;
            for (const auto& [label, out] : entries) {
                if (label == text)
                    expected = out;
            }
            EXPECT_EQ(table.find(text), expected) << round << " '" << text << "'";
        }
        for (const auto& [label, out] : entries)
            EXPECT_EQ(table.find(std::string(label)), out) << round << " '" << label << "'";
    }
    EXPECT_GT(builtRounds, 400);  // most sets spread, so the look-ups above ran
}

TEST(TextLabelTableTest, LabelsAlikeInTheBytesReadAreLeftToTheScan) {
    // Same length and the same first, middle and last bytes: no multiplier separates them.
    const std::vector<TextLabelTable::Entry> alike = {
        {"wAtBr", output(0)}, {"wCtDr", output(1)}, {"water", output(2)}};
    EXPECT_FALSE(TextLabelTable(alike).built());
    EXPECT_FALSE(TextLabelTable(std::vector<TextLabelTable::Entry>{}).built());

    // The match still finds each label through its scan, and misses other texts.
    const struct {
        const char* classValue;
        const char* expected;
    } cases[] = {
        {"water", "3.0"}, {"wCtDr", "2.0"}, {"wAtBr", "1.0"}, {"wXtXr", "0.0"}, {"", "0.0"}};
    for (const bool indexed : {false, true}) {
        for (const auto& c : cases) {
            EXPECT_EQ(
                matchOn(R"(["match", ["get", "class"], "wAtBr", 1, "wCtDr", 2, "water", 3, 0])",
                        c.classValue, indexed),
                c.expected)
                << c.classValue;
        }
    }
}

TEST(TextLabelTableTest, EmptyAndHighByteLabelsMatch) {
    const char* expression = R"(["match", ["get", "class"], "", 1, "\u00e9t\u00e9", 2, "a", 3, 0])";
    const struct {
        const char* classValue;
        const char* expected;
    } cases[] = {
        {"", "1.0"}, {"\xc3\xa9t\xc3\xa9", "2.0"}, {"a", "3.0"}, {"b", "0.0"}, {"\xc3\xa9", "0.0"}};
    for (const bool indexed : {false, true}) {
        for (const auto& c : cases)
            EXPECT_EQ(matchOn(expression, c.classValue, indexed), c.expected) << c.classValue;
    }
}

}  // namespace
}  // namespace map::style::expression
