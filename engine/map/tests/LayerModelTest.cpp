// Layers: setters and their notifications, reading properties back, serialising, cloning,
// layout keys and layout differences, and the evaluated property sets.
#include "ExpressionTestUtil.h"
#include "StyleTestUtil.h"
#include "map/style/LayerManager.h"
#include "map/style/LayerProperties.h"
#include "map/style/conversion/Filter.h"
#include "map/style/conversion/PropertyValue.h"
#include "map/style/layers/BackgroundLayer.h"
#include "map/style/layers/FillLayer.h"
#include "map/style/layers/LineLayer.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

namespace map::style {
namespace {

using expression::test::toJSON;

// Counts every notification whichever layer sent it, so a test can tell "notified once" from
// "notified twice" by comparing totals.
struct CountingLayerObserver : LayerObserver {
    int changes = 0;
    void onLayerChanged(Layer&) override { ++changes; }
};

// Parses the JSON text and hands a view of it to the layer, so the parsed document has to stay
// alive for the whole call. An empty result means the value was accepted, which is why the tests
// wrap successful calls in ASSERT_FALSE.
std::optional<conversion::Error> set(Layer& layer, const std::string& name, const std::string& json) {
    test::Json value(json);
    return layer.setProperty(name, value.view());
}

// Dereferences the conversion result unchecked, so pass only valid filter JSON. Each call parses
// afresh and yields a separate filter object even for identical text, which the notification and
// layout difference tests depend on.
Filter filterOf(const std::string& json) {
    test::Json value(json);
    conversion::Error error;
    return *conversion::convert<Filter>(value.view(), error);
}

/// JSON of a generic value with object members in name order.
std::string sortedJSON(const FeatureValue& value) {
    // Only objects are taken apart here. An array goes to toJSON whole, so objects nested inside
    // an array are not sorted.
    if (const auto* object = std::get_if<PropertyMap>(&value)) {
        // Holds pointers into the value instead of copies. That is enough because the value
        // outlives this call.
        std::map<std::string, const FeatureValue*> sorted;
        for (const auto& [key, item] : *object)
            sorted.emplace(key, &item);
        // The opening brace also serves as the test for the first member: while the text is one
        // character long no comma is due, and from the second member on there is one.
        std::string text = "{";
        for (const auto& [key, item] : sorted)
            text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + sortedJSON(*item);
        return text + "}";
    }
    return toJSON(value);
}

// Gives the kind and the value in one string, so a single comparison catches a right value stored
// as the wrong kind, such as "constant 0.5" against an expression that yields 0.5.
std::string read(const Layer& layer, const std::string& name) {
    const StyleProperty property = layer.getProperty(name);
    // Indexed by the numeric value of the property's kind, so the order of these names must match
    // the order of the enumerators. A new kind needs a name here too, or the lookup runs past the
    // end.
    static const char* kinds[] = {"undefined", "constant", "expression", "transition"};
    return std::string(kinds[static_cast<int>(property.kind)]) + " " + sortedJSON(property.value);
}

// (layer kind, property, JSON value set, what reading it back gives)
TEST(LayerModelTest, PropertiesReadBackByKind) {
    struct Case {
        const char* type;
        const char* name;
        const char* json;
        const char* expected;
    };
    // Values may come back in another form than they went in. Colours read back as rgba
    // expressions, a literal expression folds to a constant, and a bare "get" gains a number
    // assertion. Transition times are cut to whole milliseconds, so 1.9999 gives 1, and an empty
    // transition reads as undefined.
    const Case cases[] = {
        {"fill", "fill-antialias", "false", "constant false"},
        {"fill", "fill-antialias", R"(["literal", true])", "constant true"},
        {"fill", "fill-color", R"("red")", R"(expression ["rgba",255.0,0.0,0.0,1.0])"},
        {"fill", "fill-color", R"x("rgba(0, 0, 255, 0.5)")x", R"(expression ["rgba",0.0,0.0,255.0,0.5])"},
        {"fill", "fill-opacity", "0.5", "constant 0.5"},
        {"fill", "fill-opacity", R"(["get", "a"])", R"(expression ["number",["get","a"]])"},
        {"fill", "fill-outline-color", R"("#000")", R"(expression ["rgba",0.0,0.0,0.0,1.0])"},
        {"fill", "fill-pattern", R"("{name}")", R"(constant {"available":false,"name":"{name}"})"},
        {"fill", "fill-translate", "[1, -2]", "constant [1.0,-2.0]"},
        {"fill", "fill-translate-anchor", R"("viewport")", R"(constant "viewport")"},
        {"fill", "fill-sort-key", "3", "constant 3.0"},
        {"fill", "fill-color-transition", R"({"duration": 300})", R"(transition {"duration":300})"},
        {"fill", "fill-opacity-transition", R"({"duration": 1.9999, "delay": 5})",
         R"(transition {"delay":5,"duration":1})"},
        {"fill", "fill-opacity-transition", "{}", "undefined null"},
        {"fill", "fill-foo", "1", "undefined null"},
        {"line", "line-width", R"(["interpolate", ["linear"], ["zoom"], 5, 1, 10, 4])",
         R"(expression ["interpolate",["linear"],["zoom"],5.0,1.0,10.0,4.0])"},
        {"line", "line-cap", R"("square")", R"(constant "square")"},
        {"line", "line-join", R"("fakeround")", R"(constant "fakeround")"},
        {"line", "line-miter-limit", "3", "constant 3.0"},
        {"line", "line-round-limit", "1.5", "constant 1.5"},
        {"line", "line-color", R"("blue")", R"(expression ["rgba",0.0,0.0,255.0,1.0])"},
        {"line", "line-blur", "2", "constant 2.0"},
        {"line", "line-gap-width", "1", "constant 1.0"},
        {"line", "line-sort-key", "-1", "constant -1.0"},
        {"line", "line-width-transition", R"({"delay": 500})", R"(transition {"delay":500})"},
        {"background", "background-color", R"("#ff0000")", R"(expression ["rgba",255.0,0.0,0.0,1.0])"},
        {"background", "background-opacity", "0.25", "constant 0.25"},
        {"background", "background-opacity-transition", R"({"duration": 2})",
         R"(transition {"duration":2})"},
    };
    for (const auto& c : cases) {
        // A new layer for each row, so no value set by an earlier row can show up in a later one.
        std::unique_ptr<Layer> layer;
        if (std::string(c.type) == "fill")
            layer = std::make_unique<FillLayer>("f", "s");
        else if (std::string(c.type) == "line")
            layer = std::make_unique<LineLayer>("l", "s");
        else
            layer = std::make_unique<BackgroundLayer>("b");
        // "fill-foo" is the one name in the table that no layer knows. Setting it must give an
        // error, while reading it back still works and yields "undefined null".
        const bool known = std::string(c.name) != "fill-foo";
        EXPECT_EQ(set(*layer, c.name, c.json).has_value(), !known) << c.name;
        EXPECT_EQ(read(*layer, c.name), c.expected) << c.name << " = " << c.json;
    }
}

// The counter runs through the whole test: 1 after the colour, 2 and 3 after the filters, then 4
// and 5 after the two visibility changes. Inserting a setter in the middle shifts every later
// total.
TEST(LayerModelTest, SettersNotifyOnlyOnValueChanges) {
    FillLayer layer("water", "s");
    CountingLayerObserver observer;
    layer.setObserver(&observer);
    ASSERT_FALSE(set(layer, "fill-color", R"("red")"));
    // Keeping this impl lets later checks compare identity: the same pointer means the setter made
    // no copy, a different one means the layer now holds a new impl.
    const auto impl = layer.getImpl();
    // "#f00" and "red" parse to the same colour, so the comparison is made on the parsed value and
    // not on the JSON text.
    ASSERT_FALSE(set(layer, "fill-color", R"("#f00")"));
    EXPECT_EQ(layer.getImpl(), impl) << "an equal value copies nothing";
    EXPECT_EQ(observer.changes, 1);

    // A transition does replace the impl, as the next check shows, but the observer is left alone.
    // Copying and notifying are therefore separate decisions in a setter.
    ASSERT_FALSE(set(layer, "fill-color-transition", R"({"duration": 300})"));
    EXPECT_NE(layer.getImpl(), impl);
    EXPECT_EQ(observer.changes, 1) << "transitions do not notify";

    const Filter filter = filterOf(R"(["==", "class", "a"])");
    layer.setFilter(filter);
    layer.setFilter(filter);
    EXPECT_EQ(observer.changes, 2) << "the same filter object is no change";
    layer.setFilter(filterOf(R"(["==", "class", "a"])"));
    EXPECT_EQ(observer.changes, 3) << "an equal filter parsed again is another object";

    ASSERT_FALSE(set(layer, "visibility", R"("none")"));
    EXPECT_EQ(layer.getVisibility(), VisibilityType::None);
    // JSON null resets visibility to its default, Visible. As the layer was hidden just before,
    // this is a real change and notifies.
    ASSERT_FALSE(set(layer, "visibility", "null"));
    EXPECT_EQ(layer.getVisibility(), VisibilityType::Visible);
    layer.setSourceLayer("water");
    layer.setSourceID("other");
    EXPECT_EQ(observer.changes, 5) << "source changes do not notify";
    EXPECT_EQ(layer.getSourceID(), "other");
}

// A refused value must leave the very same impl in place, not merely an equal one, so the check
// compares pointers. The error text for an unknown property names the layer's id and not its kind.
TEST(LayerModelTest, RefusedValuesLeaveTheLayerUnchanged) {
    FillLayer fill("park", "s");
    ASSERT_FALSE(set(fill, "fill-antialias", "false"));
    const auto impl = fill.getImpl();
    // The property itself is known here. It is the dependence on feature data that is refused,
    // hence a different message from the one for an unsupported name.
    const auto error = set(fill, "fill-antialias", R"(["get", "a"])");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "data expressions not supported");
    EXPECT_EQ(fill.getImpl(), impl);
    EXPECT_EQ(set(fill, "line-width", "1")->message, "'park' doesn't support property: line-width");

    LineLayer line("roads", "s");
    EXPECT_EQ(set(line, "fill-opacity", "1")->message, "'roads' doesn't support property: fill-opacity");
    EXPECT_EQ(set(line, "line-dasharray", "[1, 2]")->message,
              "'roads' doesn't support property: line-dasharray");
    // The same expression goes to two properties of one layer: line-join may vary by feature and
    // accepts it, while line-cap may not. Support for data expressions is thus decided per
    // property.
    const char* match = R"(["match", ["get", "k"], "a", "round", "bevel"])";
    EXPECT_FALSE(set(line, "line-join", match));
    EXPECT_EQ(set(line, "line-cap", match)->message, "data expressions not supported");
    EXPECT_EQ(set(line, "line-miter-limit", R"(["get", "m"])")->message,
              "data expressions not supported");

    BackgroundLayer background("bg");
    // Zoom expressions are fine on a background. Only expressions that read feature data are
    // refused, as the next check shows.
    EXPECT_FALSE(set(background, "background-opacity", R"(["interpolate", ["linear"], ["zoom"], 0, 0, 5, 1])"));
    EXPECT_EQ(set(background, "background-opacity", R"(["get", "a"])")->message,
              "data expressions not supported");
    EXPECT_EQ(set(background, "fill-color", R"("red")")->message, "'bg' doesn't support property: fill-color");
    {
        // The block limits the log capture to the three calls that follow.
        LogCapture log;
        // Setting a source or source layer on a kind that takes none is no error: the call
        // succeeds, logs at debug level and stores nothing. The value's type is still checked, so
        // the number 5 gives an error even though a string would have been ignored.
        EXPECT_FALSE(set(background, "source-layer", R"("x")"));
        EXPECT_FALSE(set(background, "source", R"("y")"));
        EXPECT_EQ(set(background, "source", "5")->message, "value must be a string");
        EXPECT_TRUE(log.contains("[D] map.style: 'source-layer' property cannot be set to the layer bg"));
        EXPECT_TRUE(log.contains("[D] map.style: 'source' property cannot be set to the layer bg"));
    }
    EXPECT_EQ(background.getSourceLayer(), "");
    EXPECT_EQ(background.getSourceID(), "");
}

TEST(LayerModelTest, LayerManagerRegistersKindsByName) {
    // A factory whose only important trait is its empty type name. The manager must turn it away
    // with a warning, so the two create methods can return null.
    struct Nameless final : LayerFactory {
        const LayerTypeInfo* getTypeInfo() const noexcept override {
            // Static because the function returns a pointer to it, which has to stay valid after
            // the call.
            static const LayerTypeInfo info = {"", {}, {}, {}, {}, {}, {}};
            return &info;
        }
        std::unique_ptr<Layer> createLayer(const std::string&,
                                           const conversion::Convertible&) noexcept override {
            return nullptr;
        }
        std::unique_ptr<RenderLayer> createRenderLayer(Immutable<Layer::Impl>) noexcept override {
            return nullptr;
        }
    };
    LayerManagerDefault manager;
    LogCapture log;
    // The refusal shows twice: in the warning, and in the lookup of the empty name, which finds
    // nothing.
    manager.addLayerType(std::make_unique<Nameless>());
    EXPECT_TRUE(log.contains("[W] map.style: Failure adding layer factory. getTypeInfo() returned an "
                             "empty type string."));
    EXPECT_EQ(manager.getFactory(std::string_view("")), nullptr);
    // A factory can be found by the address of its kind's static type info or by the type name,
    // and for fill both lead to the same info. Names are case-sensitive, so "Fill" finds nothing.
    EXPECT_NE(manager.getFactory(&FillLayer::Impl::staticTypeInfo), nullptr);
    EXPECT_EQ(manager.getFactory(std::string_view("fill"))->getTypeInfo(),
              &FillLayer::Impl::staticTypeInfo);
    EXPECT_EQ(manager.getFactory(std::string_view("Fill")), nullptr);
}

// One call writes two paint properties, yet the observer hears of it once. Setting 3 again changes
// neither, so the count stays at 1.
TEST(LayerModelTest, LineWidthAlsoSetsTheFloorWidth) {
    LineLayer layer("l", "s");
    CountingLayerObserver observer;
    layer.setObserver(&observer);
    ASSERT_FALSE(set(layer, "line-width", "3"));
    const auto& impl = static_cast<const LineLayer::Impl&>(*layer.getImpl());
    EXPECT_EQ(impl.paint.lineWidth.value.asConstant(), 3.0f);
    EXPECT_EQ(impl.paint.lineFloorWidth.value.asConstant(), 3.0f);
    ASSERT_FALSE(set(layer, "line-width", "3"));
    EXPECT_EQ(observer.changes, 1);
    ASSERT_FALSE(set(layer, "line-width-transition", R"({"duration": 500})"));
    // Fetched again because the transition setter puts a new impl into the layer, and the earlier
    // reference belongs to the old one. Only the width receives the transition; the floor width
    // keeps an undefined one.
    const auto& after = static_cast<const LineLayer::Impl&>(*layer.getImpl());
    EXPECT_TRUE(after.paint.lineWidth.transition.isDefined());
    EXPECT_FALSE(after.paint.lineFloorWidth.transition.isDefined());
}

TEST(LayerModelTest, SerialisedLayers) {
    FillLayer fill("water", "s");
    // Compares lengths because the order of members in the text is not fixed. With id "water",
    // type "fill" and source "s" the compact JSON has 41 characters in any order, so an extra
    // member, such as an empty layout or paint, would make it longer and fail the check.
    EXPECT_EQ(toJSON(fill.serialize()).size(), toJSON(PropertyMap{{"id", FeatureValue("water")},
                                                                  {"type", FeatureValue("fill")},
                                                                  {"source", FeatureValue("s")}})
                                                   .size());
    fill.setSourceLayer("water");
    ASSERT_FALSE(set(fill, "filter", R"(["==", "class", "lake"])"));
    ASSERT_FALSE(set(fill, "minzoom", "3"));
    ASSERT_FALSE(set(fill, "visibility", R"("none")"));
    ASSERT_FALSE(set(fill, "fill-sort-key", "2"));
    ASSERT_FALSE(set(fill, "fill-opacity", "0.5"));
    // Kept in a named variable because the references below point into it.
    const FeatureValue serialized = fill.serialize();
    const auto& object = std::get<PropertyMap>(serialized);
    EXPECT_EQ(toJSON(object.at("filter")), R"(["==","class","lake"])") << "the legacy form as written";
    EXPECT_EQ(toJSON(object.at("minzoom")), "3.0");
    // Only a zoom limit that was set is written, so minzoom appears without maxzoom.
    EXPECT_EQ(object.count("maxzoom"), 0u);
    const auto& layout = std::get<PropertyMap>(object.at("layout"));
    // Visibility is stored among the layout properties and not at the top level beside the zoom
    // limits.
    EXPECT_EQ(toJSON(layout.at("visibility")), R"("none")");
    EXPECT_EQ(toJSON(layout.at("fill-sort-key")), "2.0");
    EXPECT_EQ(toJSON(std::get<PropertyMap>(object.at("paint")).at("fill-opacity")), "0.5");

    BackgroundLayer background("bg");
    ASSERT_FALSE(set(background, "background-opacity", "0.5"));
    ASSERT_FALSE(set(background, "background-color-transition", R"({"duration": 200})"));
    const FeatureValue bgValue = background.serialize();
    const auto& bg = std::get<PropertyMap>(bgValue);
    const auto& paint = std::get<PropertyMap>(bg.at("paint"));
    // Exactly two members: the opacity, and the colour's transition under its own name. The colour
    // itself was never set, so it is absent although its transition is present.
    EXPECT_EQ(paint.size(), 2u);
    EXPECT_EQ(toJSON(paint.at("background-color-transition")), R"({"duration":200})");
    EXPECT_EQ(bg.count("source"), 0u);
}

TEST(LayerModelTest, CloneRefKeepsLayoutAndFilterAndResetsPaint) {
    FillLayer fill("f", "s");
    ASSERT_FALSE(set(fill, "filter", R"(["==", "a", 1])"));
    ASSERT_FALSE(set(fill, "fill-sort-key", "3"));
    ASSERT_FALSE(set(fill, "fill-color", R"("red")"));
    // The clone gets a new id and shares the filter object with its source. That sharing is what
    // lets the last check pass, since filters parsed apart would count as a layout difference.
    const auto copy = fill.cloneRef("copy");
    EXPECT_EQ(copy->getID(), "copy");
    EXPECT_EQ(copy->getFilter().expression, fill.getFilter().expression);
    EXPECT_EQ(read(*copy, "fill-sort-key"), "constant 3.0");
    EXPECT_EQ(read(*copy, "fill-color"), "undefined null");
    EXPECT_FALSE(copy->getImpl()->hasLayoutDifference(*fill.getImpl()));
}

TEST(LayerModelTest, LayoutKeysAndDifferences) {
    FillLayer a("a", "s");
    // Cutting at the first comma drops the leading element, so only the rest is compared. Unset
    // zoom limits leave empty slots, which makes the key a string to compare and not JSON to
    // parse.
    EXPECT_EQ(layoutKey(*a.getImpl()).substr(layoutKey(*a.getImpl()).find(',')),
              R"(,"s","",,,0,null,{}])");
    ASSERT_FALSE(set(a, "fill-sort-key", "2"));
    ASSERT_FALSE(set(a, "minzoom", "3"));
    // The minzoom of 3 fills the first of the two empty slots and the sort key appears in the
    // closing object. The other slots stay as they were.
    EXPECT_EQ(layoutKey(*a.getImpl()).substr(layoutKey(*a.getImpl()).find(',')),
              R"(,"s","",3.0,,0,null,{"fill-sort-key":2.0}])");

    LineLayer line("l", "s");
    ASSERT_FALSE(set(line, "line-cap", R"("round")"));
    ASSERT_FALSE(set(line, "line-miter-limit", "3"));
    rapidjson::StringBuffer buffer;
    JSONWriter writer(buffer);
    // Only properties that were set are written; the join and the round limit are left out.
    line.getImpl()->stringifyLayout(writer);
    EXPECT_STREQ(buffer.GetString(), R"({"line-cap":"round","line-miter-limit":3.0})");
    BackgroundLayer bg("bg");
    rapidjson::StringBuffer empty;
    JSONWriter emptyWriter(empty);
    bg.getImpl()->stringifyLayout(emptyWriter);
    // A background writes nothing at all, not even an empty object, hence a size of 0 and not 2.
    EXPECT_EQ(empty.GetSize(), 0u);

    // Kinds differ in the key; equal layouts with equal filters parsed apart share it.
    FillLayer b("b", "s"), c("c", "s");
    LineLayer d("d", "s");
    EXPECT_NE(layoutKey(*b.getImpl()), layoutKey(*d.getImpl()));
    ASSERT_FALSE(set(b, "filter", R"(["==", "k", 1])"));
    ASSERT_FALSE(set(c, "filter", R"(["==", "k", 1])"));
    // The ids "b" and "c" differ as well, so equal keys also show that the id is not part of the
    // key.
    EXPECT_EQ(layoutKey(*b.getImpl()), layoutKey(*c.getImpl()));
    // The key compares filters by their text, the difference check by object. Two layers can
    // therefore have one key and still report a layout difference.
    EXPECT_TRUE(b.getImpl()->hasLayoutDifference(*c.getImpl())) << "filters compare by identity";

    // Holds the impl from before the paint changes, so both comparisons below are made against the
    // same starting point.
    const auto before = b.getImpl();
    ASSERT_FALSE(set(b, "fill-opacity", "0.5"));
    ASSERT_FALSE(set(b, "fill-opacity", "0.7"));
    EXPECT_FALSE(b.getImpl()->hasLayoutDifference(*before));
    // Moving from one constant opacity to another leaves the layout alone, but a value read from
    // feature data counts as a layout difference, although opacity is a paint property.
    ASSERT_FALSE(set(b, "fill-opacity", R"(["get", "o"])"));
    EXPECT_TRUE(b.getImpl()->hasLayoutDifference(*before));

    const auto lineBefore = line.getImpl();
    ASSERT_FALSE(set(line, "line-width", "2"));
    EXPECT_FALSE(line.getImpl()->hasLayoutDifference(*lineBefore));
    // The round limit belongs to the layout, so even a constant counts as a difference, unlike the
    // constant width just above.
    ASSERT_FALSE(set(line, "line-round-limit", "1.5"));
    EXPECT_TRUE(line.getImpl()->hasLayoutDifference(*lineBefore));

    BackgroundLayer bg2("bg2");
    bg2.setVisibility(VisibilityType::None);
    // One background is visible and the other hidden, yet no layout difference is reported.
    EXPECT_FALSE(bg.getImpl()->hasLayoutDifference(*bg2.getImpl()));
}

TEST(LayerModelTest, PropertyExpressionsAndTheirInterpolationFactor) {
    test::Json json(R"(["interpolate", ["linear"], ["zoom"], 5, 1, 10, 4])");
    conversion::Error error;
    const auto value = conversion::convert<PropertyValue<float>>(json.view(), error, true, false);
    ASSERT_TRUE(value && value->isExpression());
    const auto& expression = value->asExpression();
    EXPECT_FALSE(expression.isZoomConstant());
    EXPECT_TRUE(expression.isFeatureConstant());
    EXPECT_TRUE(std::holds_alternative<const expression::Interpolate*>(expression.getZoomCurve()));
    // Halfway through the range: (7.5 - 5) / (10 - 5) = 0.5.
    EXPECT_FLOAT_EQ(expression.interpolationFactor({5, 10}, 7.5f), 0.5f);
    // A range of zero width has to give 0, where the plain formula would divide 0 by 0.
    EXPECT_EQ(expression.interpolationFactor({5, 5}, 5), 0.0f);
    // The same factor applied to the outputs: 1 + 0.5 * (4 - 1) = 2.5.
    EXPECT_FLOAT_EQ(expression.evaluate(expression::EvaluationContext(7.5f), 0), 2.5f);

    test::Json step(R"(["step", ["zoom"], 1, 5, 2])");
    const auto stepped = conversion::convert<PropertyValue<float>>(step.view(), error, true, false);
    ASSERT_TRUE(stepped);
    // A step curve has nothing to blend between its stops, so the factor is 0, where a linear
    // curve over the same range would give 2 / 5 = 0.4.
    EXPECT_EQ(stepped->asExpression().interpolationFactor({0, 5}, 2), 0.0f);
}

TEST(LayerModelTest, EvaluatedSetsMaskTheirConstants) {
    FillLayer fill("f", "s");
    FillPaintEvaluated paint;
    test::Json json(R"(["get", "c"])");
    conversion::Error error;
    auto color = conversion::convert<PropertyValue<Color>>(json.view(), error, true, false);
    ASSERT_TRUE(color);
    // Assigned directly to the evaluated paint, bypassing the layer, so that just one of the
    // properties is not constant.
    paint.fillColor = color->asExpression();
    const FillLayerProperties fillSet(fill.getImpl(), {}, std::move(paint));
    // A set bit marks a constant property, lowest bit first. The data-driven colour clears bit 0
    // and leaves the other three set.
    EXPECT_EQ(fillSet.constantPropertyMask(), 0b1110u);

    LineLayer line("l", "s");
    EXPECT_EQ(LineLayerProperties(line.getImpl()).constantPropertyMask(), 0b1111111u);
    // A background set reports no bits at all, although nothing in it depends on feature data.
    EXPECT_EQ(BackgroundLayerProperties(BackgroundLayer("b").getImpl()).constantPropertyMask(), 0u);
}

}  // namespace
}  // namespace map::style
