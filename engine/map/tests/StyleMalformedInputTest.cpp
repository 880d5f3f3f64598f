// Hostile and broken style documents: a message and an unchanged style, never a crash or a
// half-built style. Also replays fixtures/style-regressions and mutates the positron style.
#include "StyleTestUtil.h"
#include "base/BuildTree.h"
#include "map/style/Parser.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>

#include <random>

namespace map::style {
namespace {

namespace fs = std::filesystem;

/// Loads a document into a style that already holds one layer; the style must either hold the
/// new document's result or still the old layer, and it must have said why when it failed.
void loadWithoutHarm(const std::string& text, const std::string& what) {
    // Created before the style, so that it is already listening when the load reports a failure.
    LogCapture log;
    Style style(2);
    style.loadJSON(R"({"layers": [{"id": "old", "type": "background"}]})");
    style.loadJSON(text);
    // The log line is what tells the two permitted outcomes apart. After a failure the old layer
    // must be the only one, while after a success the number of layers is left open, since a
    // damaged document may validly hold any number.
    if (log.contains("Failed to parse style: ")) {
        ASSERT_EQ(style.getLayers().size(), 1u) << what;
        EXPECT_EQ(style.getLayers()[0]->getID(), "old") << what;
    }
    // This runs after both outcomes, so the old layer that survived a failed load is read back
    // too.
    for (Layer* layer : style.getLayers()) {
        // Every layer that made it in reads back and serialises.
        layer->serialize();
        EXPECT_FALSE(layoutKey(*layer->getImpl()).empty());
    }
}

// Callers take an empty text to mean that the style is not there, and skip their test.
std::string positron() {
    return test::readText(test::positronDir() / "style.json");
}

TEST(StyleMalformedInputTest, TruncatedDocumentsFailWithAMessage) {
    const std::string text = positron();
    if (text.empty())
        ORVANTA_SKIP() << "positron style not present";
    // Cut 0 is the empty document, which has to fail with a message like the others.
    for (std::size_t cut = 0; cut < text.size(); cut += 97) {
        LogCapture log;
        Style style(2);
        style.loadJSON(text.substr(0, cut));
        EXPECT_TRUE(log.contains("map.style: Failed to parse style: ")) << cut;
        EXPECT_TRUE(log.contains(" at offset ")) << cut;
        // Each cut gets a new style, so anything found in it now would have come from the broken
        // document.
        EXPECT_FALSE(style.impl().isLoaded());
        EXPECT_TRUE(style.getLayers().empty());
    }
}

TEST(StyleMalformedInputTest, DeepNestingIsRefusedBeforeReading) {
    // Arrays and objects are tried separately, as each can nest without the other.
    for (const char* open : {"[", "{\"a\":"}) {
        std::string text = "{\"layers\": ";
        // The 100000 levels are never closed, so the text is also truncated. The message must
        // still name the depth, which shows that the nesting is measured before a recursive reader
        // could use up the stack.
        for (int i = 0; i < 100000; ++i)
            text += open;
        LogCapture log;
        Style style(2);
        style.loadJSON(text);
        EXPECT_TRUE(log.contains("Failed to parse style: style nesting is deeper than 512 levels at "
                                 "offset "))
            << (log.lines().empty() ? "" : log.lines().front());
    }
    // Brackets inside strings do not count.
    std::string quoted = R"({"name": ")" + std::string(5000, '[') + R"(\"[["})";
    // The escaped quote in the name does not end the string, so the two brackets after it are text
    // as well. A depth check that missed the escape would lose track of where strings end.
    Style style(2);
    style.loadJSON(quoted);
    EXPECT_TRUE(style.impl().isLoaded());
    // The name comes back whole: 5000 brackets, the unescaped quote and two more brackets.
    EXPECT_EQ(style.impl().getName(), std::string(5000, '[') + "\"[[");
}

TEST(StyleMalformedInputTest, HugeDocumentsAreRefused) {
    // The name alone fills the limit and the JSON around it adds 12 bytes, so the document is only
    // just too large.
    std::string text = R"({"name": ")" + std::string(maxStyleSize, 'x') + R"("})";
    LogCapture log;
    Style style(2);
    style.loadJSON(text);
    // The limit is written out as 67108864, which is 64 * 1024 * 1024, so changing the constant
    // makes this test fail as well.
    EXPECT_TRUE(log.contains("Failed to parse style: style is too large: " +
                             std::to_string(text.size()) + " bytes, at most 67108864"));
    EXPECT_FALSE(style.impl().isLoaded());
}

TEST(StyleMalformedInputTest, WrongTypedMembersLeaveTheirPartOut) {
    // All of these are valid JSON. The wrong types move inwards from one document to the next:
    // top-level members, then entries of sources and layers, then members of single layers.
    const std::vector<std::string> documents = {
        R"({"version": "8", "name": 5, "sources": 3, "layers": "x"})",
        R"({"sources": {"s": 1, "t": [], "u": {"type": null}}, "layers": [[], null, 1, "x"]})",
        R"({"layers": [{"id": "a", "type": "fill", "source": "s", "paint": {"fill-color": [1, 2]}},
                       {"id": "b", "type": "line", "source": "s", "layout": {"line-cap": {"stops": 1}}},
                       {"id": "c", "type": "background", "paint": {"background-color": {"stops": [[{"zoom": 1}, 1]]}}},
                       {"id": "d", "type": "line", "source": "s", "filter": ["in", "$type", ["Point"]]},
                       {"id": "e", "type": "fill", "source": "s", "minzoom": null, "maxzoom": [1]}]})",
    };
    for (const auto& text : documents) {
        LogCapture log;
        Style style(2);
        style.loadJSON(text);
        // Unlike a syntax error, a wrong type does not reject the document: the style counts as
        // loaded, and at least one message tells of the problem.
        EXPECT_TRUE(style.impl().isLoaded()) << text;
        EXPECT_FALSE(log.lines().empty()) << text;
    }
}

TEST(StyleMalformedInputTest, RegressionInputsLoadOrFailWithAMessage) {
    const fs::path dir =
        fs::path(buildtree::sourceDir()) / "engine/map/tests/fixtures/style-regressions";
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json")
            continue;
        loadWithoutHarm(test::readText(entry.path()), entry.path().filename().string());
        ++replayed;
    }
    // Without a lower bound, a directory with no JSON files would pass with nothing replayed.
    EXPECT_GE(replayed, 6);
}

TEST(StyleMalformedInputTest, HardenedValuesGiveMessagesNotUndefinedBehaviour) {
    const fs::path dir =
        fs::path(buildtree::sourceDir()) / "engine/map/tests/fixtures/style-regressions";
    {
        LogCapture log;
        Style style(2);
        style.loadJSON(test::readText(dir / "transition-duration-1e30.json"));
        // A number as large as 1e30 fits no integer type, and converting it to one is undefined in
        // C++, so it must be turned down with a warning beforehand.
        EXPECT_TRUE(log.contains("[W] map.style: duration must be a number"));
    }
    {
        Style style(2);
        style.loadJSON(test::readText(dir / "categorical-key-1e30.json"));
        // Here the oversized number is a key, and the layer that uses it is kept.
        ASSERT_EQ(style.getLayers().size(), 1u);
    }
    {
        LogCapture log;
        Style style(2);
        style.loadJSON(test::readText(dir / "deep-legacy-filter.json"));
        // The filter costs the document its layer, but the report is a warning.
        EXPECT_TRUE(style.getLayers().empty());
        EXPECT_TRUE(log.contains("[W] map.style: ")) << log.lines().front();
    }
    {
        LogCapture log;
        Style style(2);
        style.loadJSON(test::readText(dir / "ref-to-ref-cycle.json"));
        ASSERT_EQ(style.getLayers().size(), 1u);
        // Each of b and c is resolved once from a's chain and once on its own.
        EXPECT_EQ(log.count("layer reference of 'b' is circular"), 2);
        EXPECT_EQ(log.count("layer reference of 'c' is circular"), 1);
    }
}

// Random byte changes to the positron style, deterministic: every variant loads or fails with a
// message. Under the sanitizers this is the style parser's fuzzing.
TEST(StyleMalformedInputTest, MutatedPositronNeverCrashes) {
    const std::string text = positron();
    if (text.empty())
        ORVANTA_SKIP() << "positron style not present";
    // Mostly JSON punctuation, digits and the letters of true, false and null, so that an edit
    // tends to change the structure and not just some text.
    const std::string alphabet = "[]{}\",:0123456789.-e truefalsnul\\";
    // The generator's sequence is fixed by the standard and is reduced with % instead of a library
    // distribution, so a given round makes the same edits everywhere.
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        std::string variant = text;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The remainder needs a non-empty variant. At most 8 edits of 16 bytes each remove 128
            // bytes, far less than a full style holds.
            const std::size_t at = random() % variant.size();
            switch (random() % 3) {
                case 0:
                    variant[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    // Removes 1 to 16 bytes; erase stops at the end of the text when fewer are
                    // left.
                    variant.erase(at, 1 + random() % 16);
                    break;
                default:
                    variant.insert(at, 1, alphabet[random() % alphabet.size()]);
            }
        }
        // The round number in the message is enough to produce the failing variant again.
        loadWithoutHarm(variant, "mutation round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace map::style
