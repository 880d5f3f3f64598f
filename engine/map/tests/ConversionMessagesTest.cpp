// Every failure message of the style conversions, as a table of (input, message) pairs.
#include "StyleTestUtil.h"
#include "map/style/conversion/Filter.h"
#include "map/style/conversion/Layer.h"
#include "map/style/conversion/PropertyValue.h"
#include "map/style/conversion/Source.h"

#include <gtest/gtest.h>

#include <functional>

namespace map::style {
namespace {

using conversion::Convertible;
using conversion::Error;

/// Runs one conversion; the message when it failed, "ok" when it succeeded.
using Conversion = std::function<std::string(const Convertible&)>;

// Binds the target type and the extra arguments now, and runs the conversion later. The arguments
// are captured by value, so a temporary such as std::string("s") in a table row stays valid until
// the row runs.
template <class T, class... Args>
Conversion converting(Args... args) {
    return [=](const Convertible& value) -> std::string {
        // A fresh error for each run keeps a message from one row from showing up in the next.
        Error error;
        const auto result = conversion::convert<T>(value, error, args...);
        // Only success or the message is reported. An "ok" row therefore proves that the input is
        // accepted, not what it was converted to.
        return result ? "ok" : "failed: " + error.message;
    };
}

// One table row. The label serves only the failure output, so several rows may share it; the input
// printed beside it tells them apart.
struct Case {
    const char* what;
    Conversion conversion;
    const char* input;
    // A string rather than a character pointer, because some rows join their text from parts or
    // share a constant.
    std::string expected;
};

// Runs the rows in order. A mismatch is recorded and the loop goes on, so a single run shows every
// differing message.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        test::Json json(c.input);
        // Stops at a row whose text is not valid JSON, since its message would say nothing about
        // the conversion. The assertion leaves only this function: later rows are skipped, but the
        // calling test continues with its next table.
        ASSERT_FALSE(json.document.HasParseError()) << c.input;
        EXPECT_EQ(c.conversion(json.view()), c.expected) << c.what << ": " << c.input;
    }
}

TEST(ConversionMessagesTest, BasicValuesAndTransitions) {
    // Colours tell a wrong kind, 1, from a string that names no colour, while a pair has one
    // message for both a wrong length and a wrong item. Enumeration names are case-sensitive, so
    // "Butt" is refused. An image array must hold an inner array that starts with a string ID:
    // [["pin", 2]] passes, but ["pin"] and [[5]] do not. A duration of 1e30 is a number, yet too
    // large, and gets the same message as a string. The fraction in 300.9 and the unknown key "x"
    // do no harm.
    runCases({
        {"boolean", converting<bool>(), "1", "failed: value must be a boolean"},
        {"number", converting<float>(), "true", "failed: value must be a number"},
        {"string", converting<std::string>(), "1", "failed: value must be a string"},
        {"colour", converting<Color>(), "1", "failed: value must be a string"},
        {"colour", converting<Color>(), R"("nocolour")", "failed: value must be a valid color"},
        {"enumeration", converting<LineCapType>(), "3", "failed: value must be a string"},
        {"enumeration", converting<LineCapType>(), R"("Butt")",
         "failed: value must be a valid enumeration value"},
        {"pair", converting<std::array<float, 2>>(), "[1, 2, 3]",
         "failed: value must be an array of 2 numbers"},
        {"pair", converting<std::array<float, 2>>(), R"([1, "2"])",
         "failed: value must be an array of 2 numbers"},
        {"image", converting<expression::Image>(), "[[]]", "failed: Image has to contain an ID."},
        {"image", converting<expression::Image>(), "[[5]]", "failed: Image has to contain an ID."},
        {"image", converting<expression::Image>(), "[]", "failed: Image has to contain an ID."},
        {"image", converting<expression::Image>(), R"(["pin"])",
         "failed: Image has to contain an ID."},
        {"image", converting<expression::Image>(), "5",
         "failed: Image must be plain string or array type."},
        {"image", converting<expression::Image>(), R"([["pin", 2]])", "ok"},
        {"transition", converting<TransitionOptions>(), "[]",
         "failed: transition must be an object"},
        {"transition", converting<TransitionOptions>(), R"({"duration": "x"})",
         "failed: duration must be a number"},
        {"transition", converting<TransitionOptions>(), R"({"delay": "x"})",
         "failed: delay must be a number"},
        {"transition", converting<TransitionOptions>(), R"({"duration": 1e30})",
         "failed: duration must be a number"},
        {"transition", converting<TransitionOptions>(), R"({"duration": 300.9, "x": 1})", "ok"},
    });
}

// The kind of input picks the path, and each path has its own messages: an array with an operator
// is parsed as an expression, an object is read as a legacy function, and other values go to the
// plain converter of the type. Null passes and leaves the property undefined.
TEST(ConversionMessagesTest, PropertyValues) {
    // This is a character pointer, so the row that uses it must start from a std::string to join
    // the two.
    const auto zoomMessage =
        R"("zoom" expression may only be used as input to a top-level "step" or "interpolate" expression.)";
    // The two flags follow the value: the first decides whether expressions that read feature data
    // are accepted, as the first two rows show with the same input. "miter" is no line cap, and
    // this path fails without any text, so only the prefix is expected. The "error" call depends
    // on neither data nor zoom, so a constant is required, but it cannot be reduced to a literal.
    // In the parse error, [2][0] is the path to the failing part: element 2 of the outer array,
    // then its element 0, "foo".
    runCases({
        {"data refused", converting<PropertyValue<bool>>(false, false), R"(["get", "a"])",
         "failed: data expressions not supported"},
        {"data allowed", converting<PropertyValue<float>>(true, false), R"(["get", "a"])", "ok"},
        {"zoom", converting<PropertyValue<float>>(true, false), R"(["+", ["zoom"], 1])",
         std::string("failed: ") + zoomMessage},
        {"literal of another kind", converting<PropertyValue<LineCapType>>(false, false),
         R"(["literal", "miter"])", "failed: "},
        {"not a literal", converting<PropertyValue<float>>(true, false), R"(["number", ["error", "x"]])",
         "failed: expected a literal expression"},
        {"parse error", converting<PropertyValue<float>>(true, false), R"(["number", "x", ["foo"]])",
         R"(failed: [2][0]: Unknown expression "foo". If you wanted a literal array, use ["literal", [...]].)"},
        {"constant", converting<PropertyValue<Color>>(true, false), "5",
         "failed: value must be a string"},
        {"function", converting<PropertyValue<float>>(true, false), R"({"stops": [[0, "x"]]})",
         "failed: value must be a number"},
        {"undefined", converting<PropertyValue<float>>(true, false), "null", "ok"},
    });
}

// The position of a stop matters for the message. The first stop is inspected to find out what
// kind of function it is, and later ones are only read. So {"zoom": 1} without a value gives "stop
// must specify value" as the first stop, but "stop input must specify value" as the second.
TEST(ConversionMessagesTest, LegacyFunctions) {
    using F = PropertyValue<float>;
    using S = PropertyValue<LineCapType>;
    using A = PropertyValue<std::array<float, 2>>;
    // Checks run in a fixed order, which the rows rely on: {"type": 5} has no stops either, but
    // the type is reported first. In a categorical function the first key sets the type for the
    // rest, so after 1 the key "a" fails as not being a number. Stop outputs of an enumeration are
    // not checked against its names, so "nope" passes there, while the same kind of mistake in
    // "default" is refused. Arrays inside stops have separate messages for kind, length and items,
    // unlike the single one for a plain pair.
    runCases({
        {"property", converting<F>(true, false), R"({"property": 1, "stops": [[0, 1]]})",
         "failed: function property must be a string"},
        {"camera kind", converting<F>(true, false), R"({"type": "categorical", "stops": [[0, 1]]})",
         "failed: unsupported function type"},
        {"camera kind", converting<F>(true, false), R"({"type": 5})",
         "failed: unsupported function type"},
        {"enum exponential", converting<S>(false, false),
         R"({"type": "exponential", "stops": [[0, "round"]]})", "failed: unsupported function type"},
        {"source invalid", converting<F>(true, false),
         R"({"property": "p", "type": "nope", "stops": [[0, 1]]})",
         "failed: unsupported function type"},
        {"no stops", converting<F>(true, false), R"({"property": "p"})",
         "failed: function value must specify stops"},
        {"stops", converting<F>(true, false), R"({"stops": 5})",
         "failed: function stops must be an array"},
        {"empty stops", converting<F>(true, false), R"({"stops": []})",
         "failed: function must have at least one stop"},
        {"stop", converting<F>(true, false), R"({"stops": [5]})",
         "failed: function stop must be an array"},
        {"stop", converting<F>(true, false), R"({"stops": [[0, 1], [1]]})",
         "failed: function stop must have two elements"},
        {"composite", converting<F>(true, false), R"({"property": "p", "stops": [[{"zoom": 1}, 1]]})",
         "failed: stop must specify value"},
        {"composite domain", converting<F>(true, false),
         R"({"property": "p", "stops": [[{"zoom": 1, "value": null}, 1]]})",
         "failed: stop domain value must be a number, string, or boolean"},
        {"composite kind", converting<F>(true, false),
         R"({"property": "p", "type": "interval", "stops": [[{"zoom": 1, "value": true}, 1]]})",
         "failed: unsupported function type"},
        {"categorical domain", converting<F>(true, false),
         R"({"property": "p", "type": "categorical", "stops": [[[1], 1]]})",
         "failed: stop domain value must be a number, string, or boolean"},
        {"composite stop input", converting<F>(true, false),
         R"({"property": "p", "stops": [[{"zoom": 1, "value": 1}, 1], [5, 1]]})",
         "failed: stop input must be an object"},
        {"composite zoom", converting<F>(true, false),
         R"({"property": "p", "stops": [[{"zoom": 1, "value": 1}, 1], [{"value": 1}, 1]]})",
         "failed: stop input must specify zoom"},
        {"composite value", converting<F>(true, false),
         R"({"property": "p", "stops": [[{"zoom": 1, "value": 1}, 1], [{"zoom": 1}, 1]]})",
         "failed: stop input must specify value"},
        {"base", converting<F>(true, false), R"({"base": "x", "stops": [[0, 1]]})",
         "failed: function base must be a number"},
        {"composite base", converting<F>(true, false),
         R"({"property": "p", "type": "categorical", "base": "x", "stops": [[{"zoom": 1, "value": "a"}, 1]]})",
         "failed: function base must be a number"},
        {"array", converting<A>(false, false), R"({"stops": [[0, 5]]})",
         "failed: value must be an array"},
        {"array length", converting<A>(false, false), R"({"stops": [[0, [1]]]})",
         "failed: value must be an array of length 2"},
        {"array items", converting<A>(false, false), R"({"stops": [[0, [1, "x"]]]})",
         "failed: value must be an array of numbers"},
        {"categorical key", converting<F>(true, false),
         R"({"property": "p", "type": "categorical", "stops": [[1, 1], ["a", 2]]})",
         "failed: value must be a number"},
        {"default", converting<F>(true, false), R"({"stops": [[0, 1]], "default": "x"})",
         R"(failed: wrong type for "default": value must be a number)"},
        {"enum default", converting<S>(false, false), R"({"stops": [[0, "round"]], "default": "x"})",
         R"(failed: wrong type for "default": value must be a valid enumeration value)"},
        {"enum output", converting<S>(false, false), R"({"stops": [[0, "nope"]]})", "ok"},
        {"object", converting<F>(true, false), R"({"stops": [[0, 1]]})", "ok"},
    });
}

// A filter is first judged to be legacy or an expression, and the same content can fail
// differently on each path. "within" with two arguments gives a full message as an expression, but
// an empty one inside a legacy "all".
TEST(ConversionMessagesTest, Filters) {
    // In the "element" row the legacy comparison makes the whole "all" legacy, and there the bare
    // true is not a valid filter. Ordering by "$type" is turned into the operator name
    // "filter-type-<", which the parser does not know; this is why the message shows a name that
    // the input never contained. The comparison on ["get", "a"] is an expression, so its missing
    // operand is reported by the expression parser.
    runCases({
        {"value", converting<Filter>(), "[]", "failed: filter value must be a non empty array"},
        {"value", converting<Filter>(), "5", "failed: filter value must be a non empty array"},
        {"operator", converting<Filter>(), "[1]", "failed: filter operator must be a string"},
        {"property", converting<Filter>(), R"(["==", 1, 2])", "failed: filter property must be a string"},
        {"in property", converting<Filter>(), R"(["!in", 1, 2])", "failed: filter property must be a string"},
        {"has property", converting<Filter>(), R"(["!has", 1])", "failed: filter property must be a string"},
        {"element", converting<Filter>(), R"(["all", ["==", "a", 1], true])",
         "failed: filter value must be a non empty array"},
        {"type operator", converting<Filter>(), R"(["<", "$type", "Point"])",
         R"(failed: Unknown expression "filter-type-<". If you wanted a literal array, use ["literal", [...]].)"},
        {"literal", converting<Filter>(), R"(["==", "a", {"b": 1}])",
         R"(failed: Bare objects invalid. Use ["literal", {...}] instead.)"},
        {"expression", converting<Filter>(), R"(["==", ["get", "a"]])",
         "failed: Expected two or three arguments."},
        {"legacy within", converting<Filter>(), R"(["all", ["==", "a", 1], ["within", 5, 6]])",
         "failed: "},
        {"expression within", converting<Filter>(), R"(["within", 5, 6])",
         "failed: 'within' expression requires exactly one argument, but found 2 instead."},
        {"null", converting<Filter>(), "null", "ok"},
    });
}

// Sources take their ID as an extra argument, while layers carry theirs in the JSON. That is why a
// source row binds "s" and a layer row binds nothing.
TEST(ConversionMessagesTest, SourcesAndLayers) {
    using SourcePtr = std::unique_ptr<Source>;
    // Once the type is accepted, the refusals of a vector source below share this one message,
    // whichever field caused them. The quoted name is the bound ID.
    const std::string notSupported = "failed: Source 's' not supported";
    // A vector source needs a "url" or "tiles". Zooms must lie between 0 and 255: 255 passes,
    // 255.5 and -1 do not. The two zooms are not compared with each other, so a minimum of 20
    // above a maximum of 10 is accepted. Bounds are compared: west 10 lies beyond east 5, so that
    // row is refused. An unknown encoding is no reason to fail.
    runCases({
        {"source", converting<SourcePtr>(std::string("s")), "[]", "failed: source must be an object"},
        {"source", converting<SourcePtr>(std::string("s")), "{}", "failed: source must have a type"},
        {"source", converting<SourcePtr>(std::string("s")), R"({"type": 1})",
         "failed: source type must be a string"},
        {"source", converting<SourcePtr>(std::string("s")), R"({"type": "raster"})",
         "failed: source type raster not supported"},
        {"source", converting<SourcePtr>(std::string("s")), R"({"type": "vector"})", notSupported},
        {"source", converting<SourcePtr>(std::string("s")), R"({"type": "vector", "url": 5})",
         notSupported},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "tiles": ["t"], "attribution": "a"})", notSupported},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "url": "u", "maxzoom": 255.5})", notSupported},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "url": "u", "minzoom": -1})", notSupported},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "url": "u", "maxzoom": 255, "minzoom": 20})", "ok"},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "url": "u", "maxzoom": 10, "minzoom": 20})", "ok"},
        {"source", converting<SourcePtr>(std::string("s")), R"({"type": "vector", "tiles": ["t"]})",
         "ok"},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "tiles": ["t"], "bounds": [10, 50, 5, 60]})", notSupported},
        {"source", converting<SourcePtr>(std::string("s")),
         R"({"type": "vector", "tiles": ["t"], "encoding": "other"})", "ok"},
    });
    using LayerPtr = std::unique_ptr<Layer>;
    // The ID is checked before the type, so that messages about the type can name the layer. Type
    // names are case-sensitive: "Fill" is unsupported even with a source. Fill and line layers
    // need a source, and null counts as none. A background layer uses no source, so its
    // "source-layer" of 5 passes unread, while the 3 on a fill layer fails. Errors in single
    // values, such as "minzoom" or "visibility", keep the plain converter's message without the
    // layer name, but an unsupported property is reported with it.
    runCases({
        {"layer", converting<LayerPtr>(), "[]", "failed: layer must be an object"},
        {"layer", converting<LayerPtr>(), "{}", "failed: layer must have an id"},
        {"layer", converting<LayerPtr>(), R"({"id": 1})", "failed: layer id must be a string"},
        {"layer", converting<LayerPtr>(), R"({"id": "a"})", "failed: layer must have a type"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": 1})",
         "failed: layer type must be a string"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "symbol"})",
         "failed: 'a': Unsupported layer type: symbol"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "Fill", "source": "s"})",
         "failed: 'a': Unsupported layer type: Fill"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "fill"})",
         "failed: Error parsing layer a of type: fill"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "line", "source": null})",
         "failed: Error parsing layer a of type: line"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "background", "minzoom": "x"})",
         "failed: value must be a number"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "fill", "source": "s", "filter": []})",
         "failed: filter value must be a non empty array"},
        {"layer", converting<LayerPtr>(),
         R"({"id": "a", "type": "fill", "source": "s", "source-layer": 3})",
         "failed: value must be a string"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "background", "layout": 1})",
         "failed: layout must be an object"},
        {"layer", converting<LayerPtr>(), R"({"id": "a", "type": "background", "paint": 1})",
         "failed: paint must be an object"},
        {"layer", converting<LayerPtr>(),
         R"({"id": "park", "type": "fill", "source": "s", "paint": {"line-width": 1}})",
         "failed: 'park' doesn't support property: line-width"},
        {"layer", converting<LayerPtr>(),
         R"({"id": "a", "type": "background", "layout": {"visibility": "hidden"}})",
         "failed: value must be a valid enumeration value"},
        {"layer", converting<LayerPtr>(),
         R"({"id": "a", "type": "background", "source": "s", "source-layer": 5})", "ok"},
    });
}

}  // namespace
}  // namespace map::style
