// Style documents: loading, the parser's messages, references and the positron style.
#include "ExpressionTestUtil.h"
#include "StyleTestUtil.h"
#include "map/style/Parser.h"
#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"
#include "map/util/StringUtil.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace map::style {
namespace {

// Every counter starts at zero, so an observer attached after one load counts only the callbacks
// of the next one. The error text is kept beside the counters because the tests compare its exact
// wording.
struct CountingObserver : Observer {
    int loading = 0, loaded = 0, updates = 0, styleErrors = 0, resourceErrors = 0;
    std::string lastStyleError;
    void onStyleLoading() override { ++loading; }
    void onStyleLoaded() override { ++loaded; }
    void onUpdate() override { ++updates; }
    void onStyleError(std::exception_ptr e) override {
        ++styleErrors;
        lastStyleError = util::toStringException(e);
    }
    void onResourceError(std::exception_ptr) override { ++resourceErrors; }
};

// Ids come out in the order of getLayers(), so comparing the result with a literal list checks
// which layers survived and their order at once.
std::vector<std::string> layerIds(Style& style) {
    std::vector<std::string> ids;
    for (Layer* layer : style.getLayers())
        ids.push_back(layer->getID());
    return ids;
}

TEST(StyleParserTest, EmptyObjectLoadsWithoutMessages) {
    LogCapture log;
    Style style(2);
    CountingObserver observer;
    style.impl().setObserver(&observer);
    // An empty object is a complete load: the absent version, sources and layers give no log line,
    // and the loading and loaded callbacks each fire exactly once.
    style.loadJSON("{}");
    EXPECT_TRUE(style.impl().isLoaded());
    EXPECT_TRUE(style.getLayers().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(observer.loading, 1);
    EXPECT_EQ(observer.loaded, 1);
}

// Documents that fail as a whole: (text, message after "Failed to parse style: ").
TEST(StyleParserTest, DocumentFailuresLeaveTheStyleUnchanged) {
    // Offsets count characters from zero and point at where reading stopped. In {"layers": [1 2]}
    // the 1 is at 12 and the 2, found where a comma or bracket was needed, is at 14. For the
    // cut-off {"layers": [ the offset is 12, the length of the text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "style must be an object"},
        {"42", "style must be an object"},
        {"", "The document is empty. at offset 0"},
        {R"({"layers": [)", "Invalid value. at offset 12"},
        {R"({"layers": [1 2]})", "Missing a comma or ']' after an array element. at offset 14"},
        {R"({"a": 1,})", "Missing a name for object member. at offset 8"},
        {R"({"a": NaN})", "Invalid value. at offset 6"},
        {R"({"a": 1} // note)", "The document root must not be followed by other values. at offset 9"},
    };
    for (const auto& [text, message] : cases) {
        LogCapture log;
        Style style(2);
        // A good document goes in first, so there is a name and a layer that the failing load
        // could wrongly clear or replace.
        style.loadJSON(R"({"name": "before", "layers": [{"id": "bg", "type": "background"}]})");
        // The observer is attached only after the good load, so the single style error and single
        // resource error counted below both belong to the failing text.
        CountingObserver observer;
        style.impl().setObserver(&observer);
        style.loadJSON(text);
        // The log line carries the severity and the "map.style: " prefix, while the observer's
        // exception text starts directly at "Failed to parse style: ". That is why the two
        // expectations build their strings differently.
        const std::string expected = "map.style: Failed to parse style: " + message;
        EXPECT_EQ(log.count("[E] " + expected), 1) << text;
        EXPECT_EQ(observer.styleErrors, 1);
        EXPECT_EQ(observer.resourceErrors, 1);
        EXPECT_EQ(observer.lastStyleError, "Failed to parse style: " + message);
        EXPECT_EQ(style.impl().getName(), "before") << text;
        EXPECT_EQ(layerIds(style), std::vector<std::string>{"bg"});
    }
}

// Defects inside a document: (document, the message, whether it is a warning or debug line).
TEST(StyleParserTest, DefectsAreLoggedAndLeftOut) {
    // The third element lists the ids of the layers that remain, in order; the severity is part of
    // the message as [W] or [D]. Version 8.0 warns just as 7 does, so being numerically equal to 8
    // is not enough. Of two layers with the same id the first stays, one unsupported paint
    // property drops its whole layer, and a layer whose source is of an unsupported type is still
    // kept.
    const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> cases = {
        {R"({"version": 7})", "[W] map.style: current renderer implementation only supports style "
                              "spec version 8; using an outdated style will cause rendering errors",
         {}},
        {R"({"version": 8.0})", "[W] map.style: current renderer implementation only supports "
                                "style spec version 8; using an outdated style will cause "
                                "rendering errors",
         {}},
        {R"({"sources": []})", "[W] map.style: sources must be an object", {}},
        {R"({"layers": {}})", "[W] map.style: layers must be an array", {}},
        {R"({"layers": [1, {"id": "bg", "type": "background"}]})",
         "[W] map.style: layer must be an object", {"bg"}},
        {R"({"layers": [{"type": "background"}]})", "[W] map.style: layer must have an id", {}},
        {R"({"layers": [{"id": 3}]})", "[W] map.style: layer id must be a string", {}},
        {R"({"layers": [{"id": "a", "type": "background"}, {"id": "b", "type": "background"},
             {"id": "a", "type": "fill"}]})",
         "[W] map.style: duplicate layer id a", {"a", "b"}},
        {R"({"layers": [{"id": "s", "type": "symbol", "source": "x"}]})",
         "[W] map.style: 's': Unsupported layer type: symbol", {}},
        {R"({"layers": [{"id": "f", "type": "fill"}]})",
         "[W] map.style: Error parsing layer f of type: fill", {}},
        {R"({"layers": [{"id": "r", "ref": 5}]})", "[W] map.style: layer ref of 'r' must be a string",
         {}},
        {R"({"layers": [{"id": "r", "ref": "nope"}]})",
         "[W] map.style: layer 'r' references unknown layer 'nope'", {}},
        {R"({"layers": [{"id": "a", "ref": "b"}, {"id": "b", "ref": "a"}]})",
         "[W] map.style: layer reference of 'a' is circular", {}},
        {R"({"layers": [{"id": "w", "type": "fill", "source": "s", "paint": {"fill-foo": 1}}]})",
         "[W] map.style: 'w' doesn't support property: fill-foo", {}},
        {R"({"layers": [{"id": "w", "type": "line", "source": "s", "paint": {"line-dasharray": [1, 2]}}]})",
         "[W] map.style: 'w' doesn't support property: line-dasharray", {}},
        {R"({"sources": {"r": {"type": "raster", "url": "x"}},
             "layers": [{"id": "l", "type": "line", "source": "r"}]})",
         "[D] map.style: source type raster not supported", {"l"}},
        {R"({"sources": {"v": {"type": "vector", "url": "x"}, "v": {"type": "vector", "url": "y"}},
             "layers": [{"id": "l", "type": "line", "source": "v"}]})",
         "[W] map.style: Source v already exists", {"l"}},
    };
    for (const auto& [text, message, ids] : cases) {
        LogCapture log;
        Style style(2);
        style.loadJSON(text);
        // Unlike text that fails to parse, a defect inside a readable document still ends in a
        // loaded style.
        EXPECT_TRUE(style.impl().isLoaded()) << text;
        // The first logged line is added to the failure output to show what came instead; the
        // empty check is needed because front() on an empty vector is undefined.
        EXPECT_TRUE(log.contains(message)) << text << "\nlogged: "
                                           << (log.lines().empty() ? "" : log.lines().front());
        EXPECT_EQ(layerIds(style), ids) << text;
    }
}

TEST(StyleParserTest, CircularReferencesWarnForEachLayer) {
    LogCapture log;
    Style style(2);
    // Each layer of the cycle must report under its own id exactly once, so resolving a, which
    // passes through b, must neither silence b's warning nor repeat it.
    style.loadJSON(R"({"layers": [{"id": "a", "ref": "b"}, {"id": "b", "ref": "a"}]})");
    EXPECT_EQ(log.count("layer reference of 'a' is circular"), 1);
    EXPECT_EQ(log.count("layer reference of 'b' is circular"), 1);
    EXPECT_TRUE(style.getLayers().empty());
}

TEST(StyleParserTest, RefCopiesTheReferencedLayerWithItsOwnPaint) {
    Style style(2);
    // Layer b comes before the layer it refers to, so the reference has to be resolved forwards
    // while the document order b, c is kept. Its own type "line" and minzoom 3 conflict with c on
    // purpose: the referenced layer's fill and 5 must win.
    style.loadJSON(R"({"layers": [
        {"id": "b", "ref": "c", "type": "line", "minzoom": 3, "paint": {"fill-opacity": 0.5}},
        {"id": "c", "type": "fill", "source": "s", "source-layer": "water", "minzoom": 5,
         "filter": ["==", "class", "lake"], "layout": {"visibility": "none"},
         "paint": {"fill-color": "red", "fill-opacity": 0.2}}]})");
    ASSERT_EQ(layerIds(style), (std::vector<std::string>{"b", "c"}));
    const Layer& b = *style.getLayers()[0];
    const Layer& c = *style.getLayers()[1];
    EXPECT_EQ(b.getTypeInfo(), c.getTypeInfo());
    EXPECT_EQ(b.getSourceID(), "s");
    EXPECT_EQ(b.getSourceLayer(), "water");
    EXPECT_EQ(b.getMinZoom(), 5.0f);
    EXPECT_EQ(b.getVisibility(), VisibilityType::None);
    EXPECT_EQ(b.getFilter().expression, c.getFilter().expression);
    // Paint is the one part that is not taken over: c's red fill-color stays undefined on b, and
    // b's opacity is its own 0.5 rather than c's 0.2.
    EXPECT_EQ(b.getProperty("fill-color").kind, StyleProperty::Kind::Undefined);
    EXPECT_EQ(b.getProperty("fill-opacity").value, FeatureValue(0.5));
}

TEST(StyleParserTest, LongReferenceChainsStopWithAMessage) {
    // Each layer refers to the next, so resolving the first follows the whole chain.
    const int chain = 600;
    std::string text = R"({"layers": [)";
    for (int i = 0; i < chain; ++i)
        text += "{\"id\": \"l" + std::to_string(i) + "\", \"ref\": \"l" + std::to_string(i + 1) + "\"},";
    text += "{\"id\": \"l" + std::to_string(chain) + "\", \"type\": \"background\"}]}";
    LogCapture log;
    Style style(2);
    style.loadJSON(text);
    EXPECT_TRUE(style.impl().isLoaded());
    // Only a lower bound is checked, so the test does not depend on the exact chain length at
    // which resolving stops.
    EXPECT_GT(style.getLayers().size(), 0u);
    EXPECT_GT(log.count("layer reference chain of"), 0);
}

TEST(StyleParserTest, UnknownMembersAndAMissingVersionChangeNothing) {
    LogCapture log;
    Style style(2);
    // Members the parser does not use are ignored whatever their type, even a number for glyphs. A
    // missing version is silent too, whereas a wrong one is warned about.
    style.loadJSON(R"({"name": "n", "sprite": "x", "glyphs": 5, "center": [1, 2], "foo": {}})");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(style.impl().getName(), "n");
}

TEST(StyleParserTest, SnapshotsFollowSourcesAndLayers) {
    Style style(2);
    style.loadJSON(R"({"sources": {"zz": {"type": "vector", "url": "a"}, "a": {"type": "vector", "url": "b"},
                                   "ab": {"type": "vector", "url": "c"}},
                       "layers": [{"id": "bg", "type": "background"},
                                  {"id": "f", "type": "fill", "source": "a"}]})");
    // The source snapshot is ordered by id and not by document position: zz, a, ab in the text
    // becomes a, ab, zz.
    const auto sources = style.impl().getSourceImpls();
    ASSERT_EQ(sources->size(), 3u);
    EXPECT_EQ((*sources)[0]->id, "a");
    EXPECT_EQ((*sources)[1]->id, "ab");
    EXPECT_EQ((*sources)[2]->id, "zz");

    // This snapshot is held across the change to show that snapshots are immutable. Changing the
    // layer must produce a new list holding the layer's current impl, while the old list keeps
    // showing the fill as visible.
    const auto before = style.impl().getLayerImpls();
    ASSERT_EQ(before->size(), 2u);
    Layer& fill = *style.getLayers()[1];
    fill.setVisibility(VisibilityType::None);
    const auto after = style.impl().getLayerImpls();
    EXPECT_NE(before, after);
    EXPECT_EQ((*after)[1], fill.getImpl());
    EXPECT_EQ((*before)[1]->visibility, VisibilityType::Visible);
}

TEST(StyleParserTest, AddLayerAndAddSourceRefuseClashes) {
    Style style(2);
    style.loadJSON(R"({"sources": {"v": {"type": "vector", "url": "a"}},
                       "layers": [{"id": "a", "type": "background"}]})");
    auto& impl = style.impl();
    EXPECT_THROW(impl.addSource(std::make_unique<VectorSource>("v", std::string("u"))),
                 std::runtime_error);
    // The exception is caught by hand because its wording matters, not just its type; FAIL()
    // covers the case where nothing is thrown.
    try {
        impl.addLayer(std::make_unique<BackgroundLayer>("a"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Layer a already exists");
    }
    auto background = std::make_unique<BackgroundLayer>("b");
    // Source v exists and is a vector source, so the refusal below comes from pairing a background
    // with it, not from an unknown source.
    background->setSourceID("v");
    try {
        impl.addLayer(std::move(background));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Layer 'b' is not compatible with source 'v'");
    }
    // The second argument names the layer to insert before, so f lands ahead of a. In the next
    // call neither the source "missing" nor the layer "nowhere" exists: an unknown source is
    // accepted, and an unknown position means the end, which gives f, a, l.
    impl.addLayer(std::make_unique<FillLayer>("f", "v"), std::string("a"));
    impl.addLayer(std::make_unique<LineLayer>("l", "missing"), std::string("nowhere"));
    EXPECT_EQ(layerIds(style), (std::vector<std::string>{"f", "a", "l"}));
    EXPECT_EQ((*impl.getLayerImpls())[0]->id, "f");
}

// Counts of the positron style as a plain JSON reading sees them, against the loaded style.
std::map<std::string, int> pythonCounts(const std::filesystem::path& file) {
    // The script sorts layers into kept, symbol and unknown-property without using the parser, so
    // the two readings can check each other. A "-transition" suffix is stripped first, so
    // fill-color-transition counts as fill-color. The property sets repeat the parser's supported
    // names by hand; when support for a property that the style uses changes, they must change
    // with it.
    const std::string script = R"PY(
import json, sys
doc = json.load(open(sys.argv[1]))
fill = {"fill-antialias", "fill-color", "fill-opacity", "fill-outline-color", "fill-pattern",
        "fill-translate", "fill-translate-anchor", "fill-sort-key"}
line = {"line-blur", "line-color", "line-gap-width", "line-opacity", "line-width", "line-cap",
        "line-join", "line-miter-limit", "line-round-limit", "line-sort-key"}
known = {"fill": fill, "line": line, "background": {"background-color", "background-opacity"}}
counts = {"sources": sum(1 for s in doc["sources"].values() if s.get("type") == "vector"),
          "layers": len(doc["layers"]), "symbol": 0, "unknown-property": 0, "kept": 0}
for layer in doc["layers"]:
    kind = layer["type"]
    if kind not in known:
        counts["symbol" if kind == "symbol" else "other"] = counts.get(kind, 0) + 1
        continue
    names = set(layer.get("paint", {})) | set(layer.get("layout", {}))
    names = {n[:-len("-transition")] if n.endswith("-transition") else n for n in names}
    if names - known[kind] - {"visibility"}:
        counts["unknown-property"] += 1
    else:
        counts["kept"] += 1
for key, value in counts.items():
    print(key, value)
)PY";
    const auto scriptPath = std::filesystem::temp_directory_path() / "orvanta_positron_counts.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before python opens it.
    std::ofstream(scriptPath) << script;
    std::map<std::string, int> counts;
    FILE* pipe = popen(((std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3 " : "python3 ") + scriptPath.string() + " " + file.string()).c_str(), "r");
    // Failure is reported as an empty map. The same result follows when the shell starts but finds
    // no python3, because then nothing is printed to read; the caller skips the test in both
    // cases.
    if (!pipe)
        return counts;
    char key[64];
    int value;
    // The width 63 leaves room for the terminator in the 64-byte key. Reading stops at the end of
    // output or at the first line that is not a word followed by a number.
    while (std::fscanf(pipe, "%63s %d", key, &value) == 2)
        counts[key] = value;
    pclose(pipe);
    return counts;
}

TEST(StyleParserTest, PositronLoadsAsAPlainJsonReadingCountsIt) {
    for (const char* name : {"style.json", "style.legacy-filters.a695350.json"}) {
        const auto file = test::positronDir() / name;
        if (!std::filesystem::exists(file))
            ORVANTA_SKIP() << "positron style not present";
        const auto counts = pythonCounts(file);
        if (counts.empty())
            ORVANTA_SKIP() << "python3 not available";
        LogCapture log;
        Style style(2);
        style.loadJSON(test::readText(file));
        ASSERT_TRUE(style.impl().isLoaded()) << name;
        EXPECT_EQ(static_cast<int>(style.impl().getSources().size()), counts.at("sources"));
        EXPECT_EQ(static_cast<int>(style.getLayers().size()), counts.at("kept")) << name;
        EXPECT_EQ(log.count("': Unsupported layer type: symbol"), counts.at("symbol"));
        // The script counts layers, not properties, so this equality needs exactly one such
        // message for each layer left out, even if the layer has several unsupported properties.
        EXPECT_EQ(log.count("doesn't support property"), counts.at("unknown-property"));
        // The three groups must add up to all layers, so a layer of any other type in the document
        // would show up here.
        EXPECT_EQ(counts.at("kept") + counts.at("symbol") + counts.at("unknown-property"),
                  counts.at("layers"));
        EXPECT_EQ(style.impl().getName(), "Positron");
        for (Layer* layer : style.getLayers()) {
            // Type info is compared by address. Background layers are excluded because they draw
            // without a source or source layer.
            if (layer->getTypeInfo() != &BackgroundLayer::Impl::staticTypeInfo) {
                EXPECT_EQ(layer->getSourceID(), "openmaptiles");
                EXPECT_FALSE(layer->getSourceLayer().empty());
            }
        }
    }
}

// The positron document edited into the shapes the parser must handle: a layer that refers to
// another, a reference cycle, a repeated id and a repeated source name.
TEST(StyleParserTest, PositronVariantsWithReferencesAndRepeats) {
    const auto file = test::positronDir() / "style.json";
    if (!std::filesystem::exists(file))
        ORVANTA_SKIP() << "positron style not present";
    std::string text = test::readText(file);
    const std::string layersKey = "\"layers\": [";
    const auto at = text.find(layersKey);
    ASSERT_NE(at, std::string::npos);
    // The new layers go right after the opening bracket, ahead of "water", so the copy needs a
    // forward reference. The trailing comma joins them to the existing first layer.
    text.insert(at + layersKey.size(),
                R"({"id": "water-copy", "ref": "water", "paint": {"fill-color": "#f00"}},
                   {"id": "loop-a", "ref": "loop-b"}, {"id": "loop-b", "ref": "loop-a"},)");
    // The last closing bracket of the text is taken as the end of the layers array, so this holds
    // only while no other array follows it. The added background comes after the real water fill
    // and is therefore the one refused as a duplicate.
    text.insert(text.rfind(']'), R"(, {"id": "water", "type": "background"})");
    const std::string sourcesKey = "\"sources\": {";
    const auto sourcesAt = text.find(sourcesKey);
    ASSERT_NE(sourcesAt, std::string::npos);
    // The inserted source comes first, so the document's own openmaptiles entry is the one
    // reported as already existing, and one source remains.
    text.insert(sourcesAt + sourcesKey.size(),
                R"("openmaptiles": {"type": "vector", "url": "local"},)");

    // The unedited style is loaded before the log capture starts, so its messages cannot enter the
    // counts below.
    Style plain(2);
    plain.loadJSON(test::readText(file));
    LogCapture log;
    Style style(2);
    style.loadJSON(text);
    ASSERT_TRUE(style.impl().isLoaded());
    EXPECT_EQ(log.count("duplicate layer id water"), 1);
    EXPECT_EQ(log.count("is circular"), 2);
    EXPECT_EQ(log.count("Source openmaptiles already exists"), 1);
    ASSERT_EQ(style.impl().getSources().size(), 1u);
    const auto ids = layerIds(style);
    // Four layers were added but only water-copy survives: the two loop layers are circular and
    // the second water is a duplicate.
    ASSERT_EQ(ids.size(), plain.getLayers().size() + 1);
    EXPECT_EQ(ids[0], "water-copy");
    const Layer& copy = *style.getLayers()[0];
    // Being a fill shows that "ref": "water" resolved to the original layer and not to the
    // appended background of the same id.
    EXPECT_EQ(copy.getTypeInfo(), &FillLayer::Impl::staticTypeInfo);
    EXPECT_EQ(expression::test::toJSON(copy.getProperty("fill-color").value),
              R"(["rgba",255.0,0.0,0.0,1.0])");
}

}  // namespace
}  // namespace map::style
