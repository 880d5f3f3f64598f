// Evaluation results and errors of the operators, table-driven.
#include "ExpressionTestUtil.h"
#include "map/style/conversion/GeoJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace map::style::expression {
namespace {

// One row of the table: an expression, the properties of the feature it reads and the outcome it
// must give. The members are plain pointers to string literals, so rows can be copied freely and
// own nothing.
struct EvalCase {
    // JSON text that has to parse without an expected type. A row cannot expect a parse error,
    // because the test stops when parsing fails.
    const char* expression;
    // The top level has to be an object, as the test calls GetObject on it; "{}" gives a feature
    // without properties.
    const char* properties;  // JSON object of feature properties
    // A string result keeps its JSON quotes, so the number 1 is written 1 and the string is
    // written "1". The quotes also keep a string result from being taken for the error prefix. The
    // message follows the colon directly, without a space.
    const char* expected;    // JSON text of the value, or "error:" and the message
};

// The fixture holds no state. Each row becomes a test of its own with its own tree and feature, so
// no row depends on the ones before it.
class EvaluationTest : public ::testing::TestWithParam<EvalCase> {};

// Parses the row, evaluates it against a feature built from the row's properties and compares
// either the error message or the text of the value. The same context then goes to evaluateView,
// which is held to the same expected text. The ASSERT macros return from the body when they fail,
// and so guard each later use of the parse result and of the value.
TEST_P(EvaluationTest, Evaluates) {
    const EvalCase& c = GetParam();
    test::Parsed parsed(c.expression);
    // This has to come before (*parsed), which dereferences the result. The combined errors tell
    // why the row did not parse.
    ASSERT_TRUE(parsed.result) << c.expression << ": " << parsed.context.getCombinedErrors();
    JSDocument props;
    props.Parse(c.properties);
    // A point at 0, 0 without an id. Rows rely on this: geometry-type gives "Point",
    // filter-type-== "Point" is true, id gives null and filter-has-id is false. Changing the
    // feature changes what those rows must expect.
    map::test::TestFeature feature(1, {{{0, 0}}});
    // Constant iterators on both sides: clang finds the comparison of a
    // mutable member iterator with the end ambiguous in C++20.
    const JSValue& object = props;
    // The conversion keeps the kind of each number: 5 arrives as an unsigned integer, -5 as a
    // signed one and 2.5 as a double. Rows therefore cover integer properties as well as doubles,
    // as with the match label 2, which has to accept the property 2.0.
    for (const auto& m : object.GetObject())
        feature.properties.emplace(m.name.GetString(), conversion::jsonToFeatureValue(m.value));
    // Zoom 5 is the value the zoom row expects. Line progress, heatmap density and the accumulated
    // value are left unset, which the rows that expect "unavailable" errors need. The context is
    // given the address of the feature, so the feature has to outlive it.
    EvaluationContext context(5.0f, &feature);
    // Kept in a variable because the check of the view path below needs to know whether this
    // evaluation succeeded.
    const EvaluationResult result = (*parsed).evaluate(context);
    const std::string expected = c.expected;
    // With the position 0, rfind can only match at the very start, so this tests for a prefix and
    // does not search the rest of the text.
    if (expected.rfind("error:", 0) == 0) {
        // The streamed text is only built when the assertion fails, which is when the result holds
        // a value that can be dereferenced.
        ASSERT_FALSE(result) << c.expression << " gave " << stringify(*result);
        // The prefix "error:" has six characters, so for "error:boom" the message is compared with
        // "boom". The whole message has to match, not just a part of it.
        EXPECT_EQ(result.error().message, expected.substr(6)) << c.expression;
    } else {
        // Here the message is only read when the assertion fails, which is when the result holds
        // an error.
        ASSERT_TRUE(result) << c.expression << ": " << result.error().message;
        // Values are compared as text, which lets NaN be checked although it is unequal to itself.
        EXPECT_EQ(stringify(*result), expected) << c.expression;
    }
    // Where the view path answers, it answers the same.
    if (ValueView view; (*parsed).evaluateView(context, view)) {
        // evaluateView may decline by returning false, and then nothing more is checked. If it
        // answers for an expression whose evaluation fails, the row fails here, before its
        // "error:" text could be compared with a value.
        ASSERT_TRUE(result) << c.expression << ": the view answered where evaluation fails";
        // toValue turns the view into an ordinary value, so that the same stringify and the same
        // expected text serve both paths.
        EXPECT_EQ(stringify(view.toValue()), expected) << c.expression << " (view)";
    }
}

// Many rows fix an edge case. Rounding takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
// The remainder keeps the sign of the dividend: -5 % 3 is -2, and 5 % -3 is 2. Operators without
// arguments give their neutral element, such as 0 for + and Infinity for min. The index -0.5 is
// reported as out of bounds, not as a fraction, so the bounds check comes first. Rows with
// ["error", "never"] show that the argument is not evaluated: any stops at the first true value.
const EvalCase evalCases[] = {
    // arithmetic
    {R"(["/", ["get", "z"], 0])", R"({"z": 0})", "NaN"},
    {R"(["/", ["get", "a"], ["get", "n"]])", R"({"a": 1, "n": -0.0})", "Infinity"},
    {R"(["/", ["get", "a"], 0])", R"({"a": -1})", "-Infinity"},
    {R"(["%", ["get", "a"], -3])", R"({"a": 5})", "2"},
    {R"(["%", ["get", "a"], 3])", R"({"a": -5})", "-2"},
    {R"(["%", ["get", "a"], 0])", R"({"a": 1})", "NaN"},
    {R"(["round", ["get", "a"]])", R"({"a": 2.5})", "3"},
    {R"(["round", ["get", "a"]])", R"({"a": -2.5})", "-3"},
    {R"(["round", ["get", "a"]])", R"({"a": 0.49999999999999994})", "0"},
    {R"(["+"])", "{}", "0"},
    {R"(["*"])", "{}", "1"},
    {R"(["min"])", "{}", "Infinity"},
    {R"(["max"])", "{}", "-Infinity"},
    {R"(["min", ["get", "a"], 3])", R"({"a": 1})", "1"},
    {R"(["to-string", ["-", ["get", "a"]]])", R"({"a": 0})", R"("0")"},
    {R"(["concat"])", "{}", R"("")"},
    {R"(["concat", "a", 1, true, null])", "{}", R"("a1true")"},
    {R"(["upcase", ["get", "s"]])", R"({"s": "ça va"})", R"("çA VA")"},
    {R"(["downcase", ["get", "s"]])", R"({"s": "ÀB"})", R"("Àb")"},
    {R"(["to-rgba", ["rgba", 10, 20, 30, 0]])", "{}", "[0,0,0,0]"},
    {R"(["to-rgba", ["rgb", 255, 0, 0]])", "{}", "[255,0,0,1]"},
    {R"(["rgb", ["get", "r"], 0, 0])", R"({"r": 256})",
     "error:Invalid rgba value [256, 0, 0, 1]: 'r', 'g', and 'b' must be between 0 and 255."},
    {R"(["rgba", 0, 0, 0, ["get", "a"]])", R"({"a": 1.5})",
     "error:Invalid rgba value [0, 0, 0, 1.5]: 'a' must be between 0 and 1."},
    {R"(["rgba", ["get", "r"], 0, 0, 2])", R"({"r": -1})",
     "error:Invalid rgba value [-1, 0, 0, 2]: 'r', 'g', and 'b' must be between 0 and 255."},
    {R"(["typeof", ["get", "a"]])", R"({"a": [1, "x"]})", R"("array<value, 2>")"},
    {R"(["resolved-locale", ["collator", {"locale": "fr"}]])", "{}", R"("")"},
    {R"(["error", "boom"])", "{}", "error:boom"},
    {R"(["zoom"])", "{}", "5"},
    {R"(["line-progress"])", "{}",
     "error:The 'line-progress' expression is unavailable in the current evaluation context."},
    {R"(["heatmap-density"])", "{}",
     "error:The 'heatmap-density' expression is unavailable in the current evaluation context."},
    {R"(["accumulated"])", "{}",
     "error:The 'accumulated' expression is unavailable in the current evaluation context."},
    {R"(["get", "missing"])", "{}", "null"},
    {R"(["get", "x", ["literal", {"x": 1}]])", "{}", "1"},
    {R"(["has", "a"])", R"({"a": null})", "true"},
    {R"(["feature-state", "hover"])", "{}", "null"},
    // negation, read in place from the feature where the condition allows
    {R"(["!", ["has", "a"]])", R"({"a": 1})", "false"},
    {R"(["!", ["has", "a"]])", "{}", "true"},
    {R"(["!", ["==", ["get", "k"], "x"]])", R"({"k": "x"})", "false"},
    {R"(["!", ["==", ["get", "k"], "x"]])", R"({"k": "y"})", "true"},
    {R"(["!", ["==", ["get", "k"], "x"]])", R"({"k": ["x"]})", "true"},
    {R"(["!", ["!=", ["get", "k"], "x"]])", "{}", "false"},
    {R"(["!", ["==", ["geometry-type"], "Point"]])", "{}", "false"},
    {R"(["!", ["all", ["has", "a"], ["has", "b"]]])", R"({"a": 1})", "true"},
    {R"(["!", ["!", ["has", "a"]]])", R"({"a": 1})", "true"},
    {R"(["!", ["to-boolean", ["get", "a"]]])", R"({"a": 0})", "true"},
    {R"(["!", ["boolean", ["get", "a"], true]])", "{}", "false"},
    {R"(["!", ["boolean", ["get", "a"]]])", R"({"a": 2})",
     "error:Expected value to be of type boolean, but found number instead."},
    {R"(["geometry-type"])", "{}", R"("Point")"},
    {R"(["id"])", "{}", "null"},
    // legacy filters
    {R"(["filter-<", "k", "m"])", R"({"k": "apple"})", "true"},
    {R"(["filter-<", "k", "m"])", R"({"k": "zebra"})", "false"},
    {R"(["filter-<", "k", "m"])", R"({"k": 3})", "false"},
    {R"(["filter-<", "k", 10])", R"({"k": 3})", "true"},
    {R"(["filter-<", "k", 10])", R"({"k": "3"})", "false"},
    {R"(["filter-==", "k", 1])", R"({"k": 1})", "true"},
    {R"(["filter-==", "k", 1])", R"({"k": "1"})", "false"},
    {R"(["filter-id-==", null])", "{}", "true"},
    {R"(["filter-has-id"])", "{}", "false"},
    {R"(["filter-in", "k"])", R"({"k": "b"})", "false"},
    {R"(["filter-in", "k", "a", "b"])", R"({"k": "b"})", "true"},
    {R"(["filter-in", "k", "a", "b"])", "{}", "false"},
    {R"(["filter-type-in"])", "{}", "false"},
    {R"(["filter-type-==", "Point"])", "{}", "true"},
    {R"(["filter-type-==", "point"])", "{}", "false"},
    // assertions and coercions
    {R"(["number", ["get", "a"], ["get", "b"]])", R"({"a": "x", "b": 3})", "3"},
    {R"(["number", ["get", "a"], ["get", "b"]])", R"({"a": "x", "b": "y"})",
     "error:Expected value to be of type number, but found string instead."},
    {R"(["to-number", ["get", "s"]])", R"({"s": "12px"})", "12"},
    {R"(["to-number", ["get", "s"]])", R"({"s": "  7"})", "7"},
    {R"(["to-number", ["get", "s"]])", R"({"s": "0.1"})", "0.10000000149011612"},
    {R"(["to-number", ["get", "s"]])", R"({"s": "1e39"})",
     R"(error:Could not convert "1e39" to number.)"},
    {R"(["to-number", ["get", "s"]])", R"({"s": true})", "error:Could not convert true to number."},
    {R"(["to-number", ["get", "s"]])", "{}", "0"},
    {R"(["to-number", ["get", "s"], 5])", R"({"s": "abc"})", "5"},
    {R"(["to-boolean", ["get", "s"]])", R"({"s": ""})", "false"},
    {R"(["to-boolean", ["get", "s"]])", R"({"s": "false"})", "true"},
    {R"(["to-boolean", ["/", 0, ["get", "z"]]])", R"({"z": 0})", "true"},
    {R"(["to-color", ["get", "c"]])", R"({"c": "nope"})",
     "error:Could not parse color from value 'nope'"},
    {R"(["to-color", ["get", "c"]])", R"({"c": [255, 0, 0]})", R"x("rgba(255,0,0,1)")x"},
    {R"(["to-color", ["get", "c"]])", R"({"c": [1, 2]})",
     "error:Invalid rbga value [1,2]: expected an array containing either three or four numeric "
     "values."},
    {R"(["to-color", ["get", "c"]])", R"({"c": [300, 0, 0]})",
     "error:Invalid rgba value [300, 0, 0, 1]: 'r', 'g', and 'b' must be between 0 and 255."},
    {R"(["to-color", ["get", "c"]])", R"({"c": 5})", "error:Could not parse color from value '5'"},
    {R"(["to-string", ["get", "c"]])", R"({"c": 2.5})", R"("2.5")"},
    // collections
    {R"(["at", ["get", "i"], ["literal", [1, 2, 3]]])", R"({"i": 1.5})",
     "error:Array index must be an integer, but found 1.5 instead."},
    {R"(["at", ["get", "i"], ["literal", [1, 2, 3]]])", R"({"i": 3})",
     "error:Array index out of bounds: 3 > 2."},
    {R"(["at", ["get", "i"], ["array", ["get", "e"]]])", R"({"i": 0, "e": []})",
     "error:Array index out of bounds: 0 > -1."},
    {R"(["at", ["get", "i"], ["literal", [1, 2, 3]]])", R"({"i": -1})",
     "error:Array index out of bounds: -1 < 0."},
    {R"(["at", ["get", "i"], ["literal", [1, 2, 3]]])", R"({"i": -0.5})",
     "error:Array index out of bounds: -0.5 < 0."},
    {R"(["in", ["get", "n"], ["get", "h"]])", R"({"n": 1, "h": "a1b"})", "true"},
    {R"(["in", ["get", "n"], ["get", "h"]])", R"({"n": "", "h": "abc"})", "true"},
    {R"(["in", ["get", "n"], ["get", "h"]])", R"({"n": true, "h": [true]})", "true"},
    {R"(["in", ["get", "n"], ["get", "h"]])", R"({"h": [null]})", "false"},
    {R"(["in", ["get", "n"], ["get", "h"]])", R"({"n": {}, "h": []})",
     "error:Expected first argument to be of type boolean, string or number, but found object "
     "instead."},
    {R"(["length", ["get", "s"]])", R"({"s": "äöü"})", "6"},
    {R"(["length", ["get", "s"]])", R"({"s": 5})",
     "error:Expected value to be of type string or array, but found number instead."},
    {R"(["let", "a", 1, "a", 2, ["var", "a"]])", "{}", "1"},
    {R"(["let", "a", ["get", "x"], ["let", "a", 2, ["var", "a"]]])", R"({"x": 1})", "2"},
    // curves
    {R"(["interpolate", ["linear"], ["get", "z"], 0, 0, 10, 100])", R"({"z": 5})", "50"},
    {R"(["interpolate", ["linear"], ["get", "z"], 0, 0, 10, 100])", R"({"z": -1})", "0"},
    {R"(["interpolate", ["linear"], ["get", "z"], 0, 0, 10, 100])", R"({"z": 12})", "100"},
    {R"(["interpolate", ["linear"], ["get", "z"], 0, ["number", ["get", "nope"]], 10, 100])",
     R"({"z": 10})", "100"},
    {R"(["interpolate", ["linear"], ["get", "z"], 0, 0])", R"({"z": 3})", "0"},
    {R"(["interpolate", ["linear"], ["/", 0, ["get", "z"]], 0, 0, 1, 1])", R"({"z": 0})",
     "error:Input is not a number."},
    {R"(["step", ["/", 0, ["get", "z"]], 0, 1, 1])", R"({"z": 0})", "error:Input is not a number."},
    {R"(["step", ["get", "z"], "a", 5, "b", 10, "c"])", R"({"z": 4})", R"("a")"},
    {R"(["step", ["get", "z"], "a", 5, "b", 10, "c"])", R"({"z": 5})", R"("b")"},
    {R"(["step", ["get", "z"], "a", 5, "b", 10, "c"])", R"({"z": 10})", R"("c")"},
    {R"(["step", ["get", "z"], "a", 0.7, "b"])", R"({"z": 0.7})", R"("a")"},
    {R"(["step", ["get", "z"], "a", 0.5, "b"])", R"({"z": 0.5})", R"("b")"},
    {R"(["interpolate", ["linear"], ["get", "z"], 0, ["literal", [0, 10]], 10, ["literal", [10, 20]]])",
     R"({"z": 5})", "[5,15]"},
    {R"(["to-rgba", ["interpolate", ["linear"], ["get", "z"], 0, "red", 10, "transparent"]])",
     R"({"z": 5})", "[255,0,0,0.5]"},
    // comparisons and boolean operators
    {R"(["==", ["get", "a"], "1"])", R"({"a": 1})", "false"},
    {R"(["==", ["get", "a"], "1"])", R"({"a": "1"})", "true"},
    {R"(["<", ["get", "a"], 5])", R"({"a": "x"})",
     "error:Expected value to be of type number, but found string instead."},
    {R"(["<", ["get", "a"], ["get", "b"]])", R"({"a": 1, "b": "x"})",
     R"(error:Expected arguments for "<" to be (string, string) or (number, number), but found (number, string) instead.)"},
    {R"(["<", "B", ["get", "a"]])", R"({"a": "a"})", "true"},
    {R"(["<", "ab", ["get", "a"]])", R"({"a": "abc"})", "true"},
    {R"(["==", ["get", "a"], ["get", "b"]])", "{}", "true"},
    {R"(["==", ["get", "a"], ["get", "b"]])", R"({"a": 1, "b": true})", "false"},
    {R"(["!=", ["get", "a"], ["get", "b"]])", R"({"a": 1, "b": true})", "true"},
    {R"(["==", "a", ["get", "s"], ["collator", {"case-sensitive": false}]])", R"({"s": "A"})",
     "true"},
    {R"(["==", "a", ["get", "s"], ["collator", {"case-sensitive": true}]])", R"({"s": "A"})",
     "false"},
    {R"(["==", ["get", "a"], "x", ["collator", {"case-sensitive": ["error", "never"]}]])",
     R"({"a": 5})", "false"},
    {R"(["==", ["/", 0, ["get", "z"]], ["/", 0, ["get", "z"]]])", R"({"z": 0})", "false"},
    {R"(["!=", ["/", 0, ["get", "z"]], 1])", R"({"z": 0})", "true"},
    {R"(["any"])", "{}", "false"},
    {R"(["all"])", "{}", "true"},
    {R"(["any", ["get", "t"], ["error", "never"]])", R"({"t": true})", "true"},
    {R"(["all", ["boolean", ["get", "x"]], false])", R"({"x": 1})",
     "error:Expected value to be of type boolean, but found number instead."},
    // branching
    {R"(["case", ["get", "c"], 1, 2])", R"({"c": true})", "1"},
    {R"(["case", ["get", "c"], 1, 2])", R"({"c": false})", "2"},
    {R"(["case", ["boolean", ["get", "x"]], 1, true, 2, 3])", R"({"x": 1})",
     "error:Expected value to be of type boolean, but found number instead."},
    {R"(["match", ["get", "n"], 2, "two", "other"])", R"({"n": 2.0})", R"("two")"},
    {R"(["match", ["get", "n"], 2, "two", "other"])", R"({"n": 2.5})", R"("other")"},
    {R"(["match", ["get", "n"], 2, "two", "other"])", R"({"n": "2"})", R"("other")"},
    {R"(["match", ["get", "n"], "1", "one", "other"])", R"({"n": 1})", R"("other")"},
    {R"(["match", ["get", "n"], [1, 3], "odd", "other"])", R"({"n": 3})", R"("odd")"},
    {R"(["match", ["get", "k"], ["a", "b"], 1, "c", 2, ["d", "e", "f"], 3, 4])", R"({"k": "b"})",
     "1"},
    {R"(["match", ["get", "k"], ["a", "b"], 1, "c", 2, ["d", "e", "f"], 3, 4])", R"({"k": "c"})",
     "2"},
    {R"(["match", ["get", "k"], ["a", "b"], 1, "c", 2, ["d", "e", "f"], 3, 4])", R"({"k": "f"})",
     "3"},
    {R"(["match", ["get", "k"], ["a", "b"], 1, "c", 2, ["d", "e", "f"], 3, 4])", R"({"k": "g"})",
     "4"},
    {R"(["coalesce", ["get", "a"], 2, 3])", "{}", "2"},
    {R"(["coalesce", ["get", "a"], 2, 3])", R"({"a": 7})", "7"},
    {R"(["coalesce", ["get", "a"], ["get", "b"]])", "{}", "null"},
    {R"(["coalesce", ["number", ["get", "a"]], 1])", R"({"a": "x"})",
     "error:Expected value to be of type number, but found string instead."},
    // text, number and image expressions
    {R"(["number-format", ["get", "n"], {}])", R"({"n": 3.14159})", R"("3.141590")"},
    {R"(["number-format", ["get", "n"], {"locale": "de", "min-fraction-digits": 2}])",
     R"({"n": 1})", R"("1.000000")"},
    {R"(["number-format", ["get", "n"], {}])", R"({"n": -2})", R"("-2.000000")"},
    {R"(["number-format", ["-", ["get", "n"]], {}])", R"({"n": 0})", R"("-0.000000")"},
    {R"(["number-format", ["/", 0, ["get", "n"]], {}])", R"({"n": 0})", R"("nan")"},
    {R"(["number-format", 1, {"locale": ["error", "bad locale"]}])", "{}", "error:bad locale"},
    {R"(["format", ["get", "t"], {"font-scale": 1.5}])", R"({"t": 5})",
     R"(["format","5",{"font-scale":1.5}])"},
    {R"(["format", ["get", "t"]])", "{}", R"(["format","",{}])"},
    {R"(["format", ["image", ["get", "t"]]])", R"({"t": ""})", R"(["format"])"},
    {R"(["format", "a", {"text-font": ["literal", ["x", "y"]]}])", "{}",
     R"(["format","a",{"text-font":["literal",["x","y"]]}])"},
};

// ValuesIn takes the rows in table order, and a test's name ends in its row's index, so a row
// added in the middle renumbers those after it. Two results to know when adding rows: length of
// "äöü" is 6, since each letter takes two bytes in UTF-8, and a step whose stop is 0.7 still gives
// the lower output at 0.7, while one at 0.5 gives the upper output at 0.5. That fits an input
// narrowed to float, where 0.7 becomes about 0.69999999 and 0.5 stays exact.
INSTANTIATE_TEST_SUITE_P(Operators, EvaluationTest, ::testing::ValuesIn(evalCases));

// Trees built on one thread may be evaluated and dropped on another, and nodes dropped there
// are reused by the next parse on that thread.
TEST(EvaluationContextTest, TreesCrossThreads) {
    // With the class "water" the first branch is taken and gives 1 plus the zoom. At zoom 2 that
    // is 3, so the result depends on the feature and on the zoom.
    const char* json = R"(["case", ["==", ["get", "class"], "water"], ["+", 1, ["zoom"]], 0])";
    // Owned through a pointer so that the worker can construct the object and this thread can
    // choose when to destroy it.
    std::unique_ptr<test::Parsed> parsed;
    std::thread worker([&] { parsed = std::make_unique<test::Parsed>(json); });
    // The join makes the worker's write to the pointer visible here. The worker has also ended
    // before the tree is used, so the tree must not need anything that dies with that thread.
    worker.join();
    ASSERT_TRUE(parsed->result);
    map::test::TestFeature feature;
    feature.properties = {{"class", "water"}};
    const EvaluationContext context(2.0f, &feature);
    // The inner pair of stars goes from the pointer to Parsed and from there, through its
    // operator, to the expression. The outer star takes the value out of the result.
    EXPECT_EQ(stringify(*(**parsed).evaluate(context)), "3");
    // Destroys on this thread the nodes that the worker built. It has to happen before the loop,
    // so that the parses there can take up the freed nodes.
    parsed.reset();
    // The first round can reuse nodes from the worker's tree. Later rounds can reuse those of the
    // round before, as each tree is destroyed at the end of its round.
    for (int i = 0; i < 3; ++i) {
        const test::Parsed again(json);
        ASSERT_TRUE(again.result);
        EXPECT_EQ(stringify(*(*again).evaluate(context)), "3");
    }
}

// Without a feature, evaluation has to fail with a message. This differs from a feature that lacks
// the property, where get gives null.
TEST(EvaluationContextTest, MissingFeatureIsAnError) {
    // Each of these operators reads the feature in a different way, and all have to report its
    // absence with the same message.
    for (const char* expression : {R"(["get", "a"])", R"(["has", "a"])", R"(["properties"])",
                                   R"(["geometry-type"])", R"(["id"])"}) {
        test::Parsed parsed(expression);
        // Parsing has to succeed, because whether a feature is present is only known at
        // evaluation.
        ASSERT_TRUE(parsed.result) << expression;
        // A default context has neither a feature nor a zoom. The temporary ends with this
        // statement, while the result is kept by value for the checks below.
        const EvaluationResult result = (*parsed).evaluate(EvaluationContext());
        ASSERT_FALSE(result) << expression;
        EXPECT_EQ(result.error().message,
                  "Feature data is unavailable in the current evaluation context.");
    }
    // The zoom has a message of its own, which names the operator.
    test::Parsed zoom(R"(["zoom"])");
    EXPECT_EQ(zoom.context.getCombinedErrors(), "");
    EXPECT_EQ((*zoom).evaluate(EvaluationContext()).error().message,
              "The 'zoom' expression is unavailable in the current evaluation context.");
}

// Checks that an image is marked available only when its name is in the context's set, and that
// coalesce takes this into account when it chooses between images.
TEST(EvaluationContextTest, ImagesAndCoalesceAvailability) {
    // The names "a" and "c", used below, are left out on purpose: they stand for images that are
    // not available.
    std::set<std::string> images = {"b", "icon"};
    EvaluationContext context;
    // The context is given a pointer, so the set has to live as long as evaluations use it.
    context.availableImages = &images;
    test::Parsed image(R"(["image", "icon"])");
    EXPECT_TRUE((*image).evaluate(context)->get<Image>().available);
    // The same tree evaluated without a set of images still gives an image, marked as unavailable,
    // and not an error.
    EXPECT_FALSE((*image).evaluate(EvaluationContext())->get<Image>().available);
    // Names are compared with case: "Icon" does not match the "icon" in the set.
    test::Parsed upper(R"(["image", "Icon"])");
    EXPECT_FALSE((*upper).evaluate(context)->get<Image>().available);

    // Although "a" comes first and is not null, it is passed over because it is unavailable, and
    // "b" is taken.
    test::Parsed availableWins(R"(["coalesce", ["image", "a"], ["image", "b"]])", type::Image);
    EXPECT_EQ((*availableWins).evaluate(context)->get<Image>(), Image("b", true));
    // With no candidate available the first one is the result, not the last and not null.
    test::Parsed firstUnavailable(R"(["coalesce", ["image", "a"], ["image", "c"]])", type::Image);
    EXPECT_EQ((*firstUnavailable).evaluate(context)->get<Image>(), Image("a", false));
    // Plain strings are not chosen by availability. The set contains "b", yet the result is "a",
    // the first string that is not null, turned into an unavailable image.
    test::Parsed strings(R"(["coalesce", "a", "b"])", type::Image);
    EXPECT_EQ((*strings).evaluate(context)->get<Image>(), Image("a", false));
}

TEST(EvaluationContextTest, InterpolationSpecifics) {
    map::test::TestFeature feature;
    feature.properties["z"] = 5.0;
    // The context refers to the feature and does not copy it, so the change of "z" further down is
    // seen without a new context.
    EvaluationContext context(&feature);
    test::Parsed exponential(
        R"(["interpolate", ["exponential", 2], ["get", "z"], 0, 0, 10, 1023])");
    // With base 2 the position of 5 between 0 and 10 is (2^5 - 1) / (2^10 - 1) = 31 / 1023. Times
    // the upper output 1023 this is 31.
    EXPECT_NEAR((*exponential).evaluate(context)->get<double>(), 31.0, 1e-3);
    test::Parsed bezier(
        R"(["interpolate", ["cubic-bezier", 0.42, 0, 0.58, 1], ["get", "z"], 0, 0, 10, 1])");
    // The two control points mirror each other around the middle of the curve, so the input
    // halfway between the stops gives exactly half of the output.
    EXPECT_NEAR((*bezier).evaluate(context)->get<double>(), 0.5, 1e-6);
    feature.properties["z"] = 2.5;
    // The input 2.5 is a quarter of the way. This curve starts slowly and lies below the straight
    // line there, so the output has to be less than 0.25.
    EXPECT_LT((*bezier).evaluate(context)->get<double>(), 0.25);
    // The expected type turns the two strings into colors. With "z" at 2.5, the input lies halfway
    // between the stops 0 and 5.
    test::Parsed halfway(R"(["interpolate", ["linear"], ["get", "z"], 0, "red", 5, "transparent"])",
                         type::Color);
    ASSERT_TRUE(halfway.result);
    const Color c = (*halfway).evaluate(context)->get<Color>();
    // The components are premultiplied by alpha: red is (1, 0, 0, 1) and transparent (0, 0, 0, 0),
    // so the middle is (0.5, 0, 0, 0.5). Divided by alpha, red is full again, which is why the
    // similar to-rgba row in the table expects 255 with alpha 0.5.
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
}

}  // namespace
}  // namespace map::style::expression
