// The fill, line and background property tables against the v8 property reference of the public
// map style package (fixtures/legacy-style-results.json, "reference"): names, kinds,
// defaults, enumeration values, data-driven support and transitions, with this system's own
// differences listed.
#include "StyleTestUtil.h"
#include "base/BuildTree.h"
#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace map::style {
namespace {

namespace fs = std::filesystem;

// The defaults the render side applies while a property is undefined, as JSON text.
const std::map<std::string, std::string> defaults = {
    {"fill-antialias", "true"}, {"fill-color", R"("#000000")"}, {"fill-opacity", "1"},
    {"fill-outline-color", R"x("rgba(0,0,0,0)")x"}, {"fill-pattern", R"("")"},
    {"fill-translate", "[0,0]"}, {"fill-translate-anchor", R"("map")"}, {"fill-sort-key", "0"},
    {"line-blur", "0"}, {"line-color", R"("#000000")"}, {"line-gap-width", "0"},
    {"line-opacity", "1"}, {"line-width", "1"}, {"line-cap", R"("butt")"},
    {"line-join", R"("miter")"}, {"line-miter-limit", "2"}, {"line-round-limit", "1"},
    {"line-sort-key", "0"}, {"background-color", R"("#000000")"}, {"background-opacity", "1"},
};

// Where this system differs from the reference, and why.
const std::map<std::string, std::string> differences = {
    {"fill-outline-color default", "an unset outline colour is transparent, not the fill colour"},
    {"fill-pattern default", "an unset pattern is the empty image name"},
    {"fill-sort-key default", "an unset sort key counts as 0 (features then stay unsorted)"},
    {"line-sort-key default", "an unset sort key counts as 0 (features then stay unsorted)"},
    {"line-round-limit default", "the round limit defaults to 1"},
    {"line-join values", "the joins also include \"fakeround\" and \"flipbevel\""},
    {"fill-antialias transition", "every paint property takes a transition key"},
    {"fill-translate-anchor transition", "every paint property takes a transition key"},
    {"line-translate", "not supported: a layer using it is left out"},
    {"line-translate-anchor", "not supported: a layer using it is left out"},
    {"line-offset", "not supported: a layer using it is left out"},
    {"line-dasharray", "not supported: a layer using it is left out"},
    {"line-pattern", "cannot be set from a style"},
    {"line-gradient", "not supported: a layer using it is left out"},
    {"background-pattern", "not supported: a layer using it is left out"},
};

/// A data expression of the property's type.
std::string dataExpression(const std::string& type) {
    // The feature property x is converted to the type the property expects, so that a refusal is
    // due to missing data-driven support and not to a type mismatch. Enumerations and other types
    // fall through to the string form.
    if (type == "number")
        return R"(["get", "x"])";
    if (type == "boolean")
        return R"(["to-boolean", ["get", "x"]])";
    if (type == "color")
        return R"(["to-color", ["get", "x"]])";
    if (type == "array")
        return R"(["array", "number", 2, ["get", "x"]])";
    if (type == "resolvedImage")
        return R"(["image", ["get", "x"]])";
    return R"(["to-string", ["get", "x"]])";
}

std::unique_ptr<Layer> makeLayer(const std::string& kind) {
    if (kind == "fill")
        return std::make_unique<FillLayer>("f", "s");
    if (kind == "line")
        return std::make_unique<LineLayer>("l", "s");
    // Any kind other than fill or line becomes a background, here and in tableOf; a new kind has
    // to be added to both, or its layer and table would not match.
    return std::make_unique<BackgroundLayer>("b");
}

std::span<const PropertyEntry> tableOf(const std::string& kind) {
    if (kind == "fill")
        return FillLayer::propertyTable();
    if (kind == "line")
        return LineLayer::propertyTable();
    return BackgroundLayer::propertyTable();
}

// The writer emits compact text without spaces, and defaults are compared as text. An entry must
// therefore be spelled the same way: "[0,0]" and not "[0, 0]", and "1" would not match a reference
// value written as 1.0.
std::string json(const JSValue& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

TEST(StyleReferenceTest, PropertyTablesFollowTheReference) {
    const test::Json fixture(test::readText(fs::path(buildtree::sourceDir()) /
                                            "engine/map/tests/fixtures/legacy-style-results.json"));
    ASSERT_TRUE(fixture.document.IsObject());
    const JSValue& reference = fixture.document["reference"];
    std::set<std::string> used;
    // Asking about a key also records it, whether or not it is listed. The loop at the end uses
    // that record to find listed differences that no longer occur.
    auto differs = [&](const std::string& key) {
        used.insert(key);
        return differences.count(key) > 0;
    };

    for (const auto& member : reference.GetObject()) {
        const std::string name = member.name.GetString();
        if (name == "visibility")
            continue;
        const JSValue& spec = member.value;
        const std::string kind = spec["layer"].GetString();
        const PropertyEntry* entry = findProperty(tableOf(kind), name);
        // A property absent from our table is accepted only if it is listed under its bare name,
        // as line-offset is. Nothing further can be compared for it.
        if (!entry) {
            EXPECT_TRUE(differs(name)) << name << " is missing from the " << kind << " table";
            continue;
        }
        // This looks in the map directly instead of calling differs, so a property that has since
        // gained support is not recorded as a met difference.
        EXPECT_FALSE(differences.count(name)) << name << " is listed as missing but present";
        const bool layout = entry->placement == PropertyPlacement::Layout;
        EXPECT_EQ(layout, std::string(spec["kind"].GetString()) == "layout") << name;

        // Default.
        if (!spec["default"].IsNull() || defaults.count(name)) {
            // A null reference default becomes the text "null", which equals none of our defaults.
            // So fill-sort-key, with "0" on our side, needs its "fill-sort-key default" entry.
            const std::string expected = spec["default"].IsNull() ? "null" : json(spec["default"]);
            // at() throws when the reference gives a default for a supported property that has no
            // entry in the defaults map, so a new property must be added there too.
            if (defaults.at(name) != expected) {
                EXPECT_TRUE(differs(name + " default")) << name << ": " << defaults.at(name)
                                                        << " against " << expected;
            }
        }

        // Enumeration values.
        if (spec["values"].IsArray()) {
            std::set<std::string> theirs;
            for (const auto& v : spec["values"].GetArray())
                theirs.insert(v.GetString());
            std::set<std::string> ours;
            // Our accepted values are found by trying each candidate on a fresh layer; an empty
            // result from setProperty means it was accepted. A value missing from this list is
            // never tried, so a new enumeration value has to be added here to be noticed.
            for (const char* text : {"round", "butt", "square", "miter", "bevel", "fakeround",
                                     "flipbevel", "map", "viewport"}) {
                auto layer = makeLayer(kind);
                test::Json value("\"" + std::string(text) + "\"");
                if (!layer->setProperty(name, value.view()))
                    ours.insert(text);
            }
            if (ours != theirs) {
                EXPECT_TRUE(differs(name + " values")) << name;
            }
        }

        // Data-driven support: whether the property takes an expression over a feature property.
        auto layer = makeLayer(kind);
        test::Json data(dataExpression(spec["type"].GetString()));
        const auto error = layer->setProperty(name, data.view());
        const bool dataDriven = !error;
        // The error is read only when the property was refused, and then it must be this exact
        // refusal, so a mistake in the test expression cannot pass for missing data-driven
        // support.
        EXPECT_TRUE(dataDriven || error->message == "data expressions not supported")
            << name << ": " << error->message;
        EXPECT_EQ(dataDriven, spec["dataDriven"].GetBool()) << name;

        // Transitions of paint properties.
        if (!layout) {
            // Transitions are table entries of their own, so support shows as a name such as
            // fill-antialias-transition being found.
            const bool ours = findProperty(tableOf(kind), name + "-transition") != nullptr;
            if (ours != spec["transition"].GetBool()) {
                EXPECT_TRUE(differs(name + " transition")) << name;
            }
        }
    }
    // An entry that was never asked about is out of date, which keeps the list of differences from
    // outliving the differences themselves.
    for (const auto& [key, reason] : differences)
        EXPECT_TRUE(used.count(key)) << "listed difference not met: " << key;
}

TEST(StyleReferenceTest, TablesAreSortedByNameHashAndFindOnlyExactNames) {
    for (const char* kind : {"fill", "line", "background"}) {
        const auto table = tableOf(kind);
        for (std::size_t i = 1; i < table.size(); ++i) {
            // Comparing each neighbour with a strict order also rules out duplicates. The name is
            // passed with the hash so that two names with equal hashes still have a defined order.
            EXPECT_TRUE(expression::detail::hashNameLess(table[i - 1].hash, table[i - 1].name,
                                                         table[i].hash, table[i].name));
        }
        for (const auto& entry : table) {
            // Addresses are compared, so the lookup must return the very entry in the table and
            // not an equal one elsewhere.
            EXPECT_EQ(findProperty(table, entry.name), &entry);
            EXPECT_EQ(entry.hash, expression::detail::nameHash(entry.name));
        }
    }
    // Each paint property has two entries, itself and its transition, and each layout property has
    // one. Fill has 7 paint and 1 layout, 7 * 2 + 1 = 15; line has 5 and 5, 5 * 2 + 5 = 15;
    // background has 2 paint, which makes 4.
    EXPECT_EQ(FillLayer::propertyTable().size(), 15u);
    EXPECT_EQ(LineLayer::propertyTable().size(), 15u);
    EXPECT_EQ(BackgroundLayer::propertyTable().size(), 4u);
    // Near misses must give null: different case, a name cut short by one letter, and the empty
    // name.
    EXPECT_EQ(findProperty(FillLayer::propertyTable(), "Fill-color"), nullptr);
    EXPECT_EQ(findProperty(FillLayer::propertyTable(), "fill-colo"), nullptr);
    EXPECT_EQ(findProperty(FillLayer::propertyTable(), ""), nullptr);
}

}  // namespace
}  // namespace map::style
