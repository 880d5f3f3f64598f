// Every parse error message with the key path it is recorded at.
#include "ExpressionTestUtil.h"

#include <gtest/gtest.h>

namespace map::style::expression {
namespace {

// One row of the table below. The members are plain pointers to string literals, which live for
// the whole run, so rows can be copied freely by gtest without owning anything.
struct ErrorCase {
    const char* expression;
    // Path of array indexes from the root to the place the error belongs to; an empty text is the
    // root itself. In ["+", 1, ["nope"]] the inner array is element 2 and its name is element 0 of
    // that, so the key is "[2][0]".
    const char* key;
    // Compared as a whole, so a change of wording, quoting or punctuation in the parser needs the
    // same change in the row.
    const char* message;
};

// Holds no state of its own; it exists to carry the row, so each row runs and fails as a separate
// test.
class ParsingErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Looks for the row among the recorded errors instead of requiring it to be the sole one, because
// an expression may record several. ["number-format", "a", {}] has two rows: the inner type error
// at "[1]" and the outer "Failed to parse the number." at the root.
TEST_P(ParsingErrorTest, RecordsMessageAtKey) {
    const ErrorCase& c = GetParam();
    test::Parsed parsed(c.expression);
    // Not fatal, so an expression that wrongly parses still goes on to the checks below, which
    // show whether errors were recorded all the same.
    EXPECT_FALSE(parsed.result) << c.expression;
    const auto& errors = parsed.context.getErrors();
    // Fatal, since without any error the search below could only repeat the failure with an empty
    // list.
    ASSERT_FALSE(errors.empty()) << c.expression;
    bool found = false;
    // Key and message have to match within the same error; the right message at a wrong path does
    // not count, nor does a key from one error with the message of another.
    for (const auto& e : errors)
        found = found || (e.key == c.key && e.message == c.message);
    // Prints what was recorded instead, which usually shows at once whether the wording or the
    // path has moved.
    EXPECT_TRUE(found) << c.expression << " gave " << parsed.context.getCombinedErrors();
}

// To work out a key, count the elements from the operator at 0. In ["match", ["get", "x"], 1, "a",
// 1, "b", "c"] the repeated label is element 4, so the duplicate is reported there and not at the
// first 1. The rows for "-" show how signatures are listed: one argument names just (number),
// while three arguments fit no overload by count and name both. The integer label rows sit one
// step outside the limit: 9007199254740992 is 2^53, and the largest accepted size is 2^53 - 1.
const ErrorCase errorCases[] = {
    // parsing context and literals
    {"[]", "",
     R"(Expected an array with at least one element. If you wanted a literal array, use ["literal", []].)"},
    {"[1]", "[0]",
     R"(Expression name must be a string, but found number instead. If you wanted a literal array, use ["literal", [...]].)"},
    {"[null]", "[0]",
     R"(Expression name must be a string, but found null instead. If you wanted a literal array, use ["literal", [...]].)"},
    {"[[1]]", "[0]",
     R"(Expression name must be a string, but found array instead. If you wanted a literal array, use ["literal", [...]].)"},
    {R"({"a": 1})", "", R"(Bare objects invalid. Use ["literal", {...}] instead.)"},
    {R"(["literal"])", "",
     "'literal' expression requires exactly one argument, but found 0 instead."},
    {R"(["literal", 1, 2])", "",
     "'literal' expression requires exactly one argument, but found 2 instead."},
    {R"(["to-number", "abc"])", "", R"(Could not convert "abc" to number.)"},
    {R"(["Get", "x"])", "[0]",
     R"(Unknown expression "Get". If you wanted a literal array, use ["literal", [...]].)"},
    // compound expressions
    {R"(["-"])", "",
     "Expected arguments of type (number, number) | (number), but found () instead."},
    {R"(["-", "a", "b", "c"])", "",
     "Expected arguments of type (number, number) | (number), but found (string, string, string) "
     "instead."},
    {R"(["-", true])", "", "Expected arguments of type (number), but found (boolean) instead."},
    {R"(["get", 1])", "", "Expected arguments of type (string), but found (number) instead."},
    {R"(["get", "a", "b"])", "",
     "Expected arguments of type (string, object), but found (string, string) instead."},
    {R"(["+", 1, ["nope"]])", "[2][0]",
     R"(Unknown expression "nope". If you wanted a literal array, use ["literal", [...]].)"},
    // assertions and coercions
    {R"(["string"])", "", "Expected at least one argument."},
    {R"(["to-number"])", "", "Expected at least one argument."},
    {R"(["to-string", 1, 2])", "", "Expected one argument."},
    {R"(["to-boolean", 1, 2])", "", "Expected one argument."},
    {R"(["array", "object", ["get", "x"]])", "[1]",
     R"(The item type argument of "array" must be one of string, number, boolean)"},
    {R"(["array", 5, ["get", "x"]])", "[1]",
     R"(The item type argument of "array" must be one of string, number, boolean)"},
    {R"(["array", "number", -1, ["get", "x"]])", "[2]",
     R"(The length argument to "array" must be a positive integer literal.)"},
    {R"(["array", "number", 1.5, ["get", "x"]])", "[2]",
     R"(The length argument to "array" must be a positive integer literal.)"},
    // bindings and collections
    {R"(["let", "a", 1])", "", "Expected at least 3 arguments, but found 2 instead."},
    {R"(["let", 5, 1, 2])", "[1]", "Expected string, but found number instead."},
    {R"(["let", "a", 1, "b-c", 2, 3])", "[3]",
     "Variable names must contain only alphanumeric characters or '_'."},
    {R"(["var", 1])", "", "'var' expression requires exactly one string literal argument."},
    {R"(["var", "a", "b"])", "", "'var' expression requires exactly one string literal argument."},
    {R"(["var", "a"])", "[1]",
     R"(Unknown variable "a". Make sure "a" has been bound in an enclosing "let" expression before using it.)"},
    {R"(["let", "a", 1, "b", ["var", "a"], 2])", "[4][1]",
     R"(Unknown variable "a". Make sure "a" has been bound in an enclosing "let" expression before using it.)"},
    {R"(["at", 1])", "", "Expected 2 arguments, but found 1 instead."},
    {R"(["in", 1])", "", "Expected 2 arguments, but found 1 instead."},
    {R"(["in", ["rgb", 1, 2, 3], ["get", "x"]])", "",
     "Expected first argument to be of type boolean, string or number, but found color instead."},
    {R"(["in", 1, 2])", "",
     "Expected second argument to be of type array or string, but found number instead."},
    {R"(["length", "a", "b"])", "", "Expected one argument, but found 2 instead."},
    {R"(["length", 5])", "",
     "Expected argument of type string or array, but found number instead."},
    // interpolate and step
    {R"(["interpolate"])", "", "Expected an interpolation type expression."},
    {R"(["interpolate", "linear", ["zoom"], 0, 0])", "",
     "Expected an interpolation type expression."},
    {R"(["interpolate", ["exponential"], ["zoom"], 0, 0])", "[1][1]",
     "Exponential interpolation requires a numeric base."},
    {R"(["interpolate", ["exponential", "2"], ["zoom"], 0, 0])", "[1][1]",
     "Exponential interpolation requires a numeric base."},
    {R"(["interpolate", ["cubic-bezier", 0, 0, 1, 1.5], ["zoom"], 0, 0])", "[1]",
     "Cubic bezier interpolation requires four numeric arguments with values between 0 and 1."},
    {R"(["interpolate", ["quadratic"], ["zoom"], 0, 0])", "[1][0]",
     "Unknown interpolation type quadratic"},
    {R"(["interpolate", ["linear"], ["zoom"], 0])", "",
     "Expected at least 4 arguments, but found only 3."},
    {R"(["interpolate", ["linear"], ["zoom"], 0, 0, 1])", "",
     "Expected an even number of arguments."},
    {R"(["interpolate", ["linear"], ["zoom"], "5", 0])", "[3]",
     R"(Input/output pairs for "interpolate" expressions must be defined using literal numeric values (not computed expressions) for the input values.)"},
    {R"(["interpolate", ["linear"], ["zoom"], 5, 0, 5, 1])", "[5]",
     R"(Input/output pairs for "interpolate" expressions must be arranged with input values in strictly ascending order.)"},
    {R"(["interpolate", ["linear"], ["zoom"], 0, "a", 1, "b"])", "",
     "Type string is not interpolatable."},
    {R"(["step", ["zoom"], "a", 5])", "", "Expected at least 4 arguments, but found only 3."},
    {R"(["step", ["zoom"], "a", 5, "b", 6])", "", "Expected an even number of arguments."},
    {R"(["step", ["zoom"], "a", ["+", 1, 1], "b"])", "[3]",
     R"(Input/output pairs for "step" expressions must be defined using literal numeric values (not computed expressions) for the input values.)"},
    {R"(["step", ["zoom"], "a", 5, "b", 5, "c"])", "[5]",
     R"(Input/output pairs for "step" expressions must be arranged with input values in strictly ascending order.)"},
    // comparisons
    {R"(["==", 1])", "", "Expected two or three arguments."},
    {R"(["==", 1, "1"])", "", "Cannot compare types 'number' and 'string'."},
    {R"(["<", true, false])", "[1]", R"("<" comparisons are not supported for type 'boolean'.)"},
    {R"(["<", 1, true])", "[2]", R"("<" comparisons are not supported for type 'boolean'.)"},
    {R"(["==", 1, 2, ["collator", {}]])", "", "Cannot use collator to compare non-string types."},
    // case, match, coalesce
    {R"(["case"])", "", "Expected at least 3 arguments, but found only 0."},
    {R"(["case", true, 1])", "", "Expected at least 3 arguments, but found only 2."},
    {R"(["case", true, 1, false, 2])", "", "Expected an odd number of arguments"},
    {R"(["case", ["get", "c"], 1, "x"])", "[3]", "Expected number but found string instead."},
    {R"(["match", ["get", "x"], 1, "a"])", "", "Expected at least 4 arguments, but found only 3."},
    {R"(["match", ["get", "x"], 1, "a", 2, "b"])", "", "Expected an even number of arguments."},
    {R"(["match", ["get", "x"], [], "a", "b"])", "[2]", "Expected at least one branch label."},
    {R"(["match", ["get", "x"], true, "a", "b"])", "[2]",
     "Branch labels must be numbers or strings."},
    {R"(["match", ["get", "x"], null, "a", "b"])", "[2]",
     "Branch labels must be numbers or strings."},
    {R"(["match", ["get", "x"], [[1]], "a", "b"])", "[2]",
     "Branch labels must be numbers or strings."},
    {R"(["match", ["get", "x"], 1.5, "a", "b"])", "[2]",
     "Numeric branch labels must be integer values."},
    {R"(["match", ["get", "x"], 9007199254740992, "a", "b"])", "[2]",
     "Branch labels must be integers no larger than 9007199254740991."},
    {R"(["match", ["get", "x"], -9007199254740992, "a", "b"])", "[2]",
     "Branch labels must be integers no larger than 9007199254740991."},
    {R"(["match", ["get", "x"], 1e300, "a", "b"])", "[2]",
     "Branch labels must be integers no larger than 9007199254740991."},
    {R"(["match", ["get", "x"], [1, "a"], "a", "b"])", "[2]",
     "Expected number but found string instead."},
    {R"(["match", ["get", "x"], [1, 1], "a", "b"])", "[2]", "Branch labels must be unique."},
    {R"(["match", ["get", "x"], 1, "a", 1, "b", "c"])", "[4]", "Branch labels must be unique."},
    {R"(["match", ["get", "x"], ["a", "b"], 1, ["c", "b"], 2, 3])", "[4]",
     "Branch labels must be unique."},
    {R"(["match", ["get", "x"], "a", 1, ["c", 2], 2, 3])", "[4]",
     "Expected string but found number instead."},
    {R"(["match", ["get", "x"], [1, 2], 1, "c", 2, 3])", "[4]",
     "Expected number but found string instead."},
    {R"(["match", "s", 1, "a", "b"])", "[1]", "Expected number but found string instead."},
    {R"(["coalesce"])", "", "Expected at least one argument."},
    {R"(["coalesce", null, 2])", "[2]", "Expected null but found number instead."},
    // text, number, image and collator
    {R"(["format"])", "", "Expected at least one argument."},
    {R"(["format", {}])", "", "First argument must be an image or text section."},
    {R"(["format", "a", {}, {}])", "[1]",
     R"(Bare objects invalid. Use ["literal", {...}] instead.)"},
    {R"(["format", "a", {}, {}])", "", "Cannot parse formatted section."},
    {R"(["format", "a", "b", {"text-color": ["nope"]}])", "[1][0]",
     R"(Unknown expression "nope". If you wanted a literal array, use ["literal", [...]].)"},
    {R"(["number-format", 1])", "", "Expected two arguments, but found 1 instead."},
    {R"(["number-format", 1, 2])", "", "Number-format options argument must be an object."},
    {R"(["number-format", "a", {}])", "", "Failed to parse the number."},
    {R"(["number-format", "a", {}])", "[1]", "Expected number but found string instead."},
    {R"(["number-format", 1, {"locale": 5}])", "", "Number-format locale parsing failed."},
    {R"(["number-format", 1, {"currency": 5}])", "", "Number-format currency parsing failed."},
    {R"(["number-format", 1, {"min-fraction-digits": "a"}])", "",
     "Number-format min-fraction-digits parsing failed."},
    {R"(["number-format", 1, {"max-fraction-digits": "a"}])", "",
     "Number-format max-fraction-digits parsing failed."},
    {R"(["image"])", "", "Invalid number of arguments for 'image' expression."},
    {R"(["collator"])", "", "Expected one argument."},
    {R"(["collator", {}, {}])", "", "Expected one argument."},
    {R"(["collator", 5])", "", "Collator options argument must be an object."},
    // within and distance
    {R"(["within"])", "",
     "'within' expression requires exactly one argument, but found 0 instead."},
    {R"(["within", 1, 2])", "",
     "'within' expression requires exactly one argument, but found 2 instead."},
    {R"(["within", "area"])", "",
     "'within' expression requires valid geojson source that contains polygon geometry type."},
    {R"(["within", {"type": "Point", "coordinates": [0, 0]}])", "",
     "'within' expression requires valid geojson source that contains polygon geometry type."},
    {R"(["within", {"type": "Polygon"}])", "", "Polygon geometry must have a coordinates property"},
    {R"(["distance"])", "", "'distance' expression requires one argument, but found 0 instead."},
    {R"(["distance", 5])", "",
     R"('distance' expression needs to be an array with format ["distance", GeoJSONObj].)"},
    {R"(["distance", {"type": "LineString", "coordinates": [[0, 0]]}])", "",
     "A line string must have two or more coordinate points."},
    {R"(["distance", {"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "GeometryCollection", "geometries": []}}]}])",
     "",
     "'distance' expression requires valid geojson object with valid geometry type: Point, "
     "LineString or Polygon."},
};

// ValuesIn copies the rows, and gtest numbers the tests by position, as in
// Messages/ParsingErrorTest.RecordsMessageAtKey/0. A row inserted in the middle therefore
// renumbers those after it, which matters to filters that name a test by number.
INSTANTIATE_TEST_SUITE_P(Messages, ParsingErrorTest, ::testing::ValuesIn(errorCases));

// Covers the two distinct refusals, a curve in the wrong place and a second curve, and then a
// wrapper that is allowed. The final argument true turns these checks on: without it a bare
// ["zoom"] parses, as the folding test below relies on.
TEST(ParsingContextTest, LayerPropertyZoomRules) {
    // The interpolate is valid by itself, with numeric outputs and ascending inputs 0 and 10. It
    // is refused because it is a branch of a case, so its value is not directly the value of the
    // property.
    test::Parsed nested(R"(["case", true, ["interpolate", ["linear"], ["zoom"], 0, 1, 10, 2], 0])",
                        type::Number, true);
    EXPECT_FALSE(nested.result);
    // Comparing the combined text also proves that there is a single error and that it sits at the
    // root, since an error with a key would be printed with the key in front.
    EXPECT_EQ(
        nested.context.getCombinedErrors(),
        R"("zoom" expression may only be used as input to a top-level "step" or "interpolate" expression.)");
    // Both steps are direct arguments of the coalesce. The message is about the number of curves,
    // not their place, so the search does look through a coalesce and it is the second curve that
    // is turned down.
    test::Parsed twice(R"(["coalesce", ["step", ["zoom"], 0, 5, 1], ["step", ["zoom"], 0, 6, 1]])",
                       type::Number, true);
    EXPECT_FALSE(twice.result);
    EXPECT_EQ(
        twice.context.getCombinedErrors(),
        R"(Only one zoom-based "step" or "interpolate" subexpression may be used in an expression.)");
    // The curve is the body of the let, so it still supplies the final value and counts as
    // top-level. The binding of a is not used; it is there because let needs at least three
    // arguments.
    test::Parsed let(R"(["let", "a", 1, ["interpolate", ["linear"], ["zoom"], 0, 1, 10, 2]])",
                     type::Number, true);
    // Fatal because the next line dereferences the result.
    ASSERT_TRUE(let.result);
    // The alternative held by the variant tells which kind of curve was found. It has to be the
    // interpolate inside the let, not the let around it.
    EXPECT_TRUE(std::holds_alternative<const Interpolate*>(findZoomCurveChecked(*let)));
}

// Layer properties may use the zoom only as the input of one top-level curve; the check and
// the question whether the zoom is used at all come from one walk.
TEST(ParsingContextTest, LayerPropertyZoomUse) {
    // The flag says whether the expression parses. Zoom is noticed even when it arrives through a
    // variable, as in the let row, and a step over ["get", "x"] is free of the rule because its
    // input is not the zoom. The last row passes although the zoom also appears in an output: once
    // the top-level curve is driven by the zoom, its outputs may read it too.
    const std::pair<const char*, bool> cases[] = {
        {R"(["*", ["zoom"], 2])", false},
        {R"(["let", "z", ["zoom"], ["var", "z"]])", false},
        {R"(["coalesce", ["get", "x"], ["zoom"]])", false},
        {R"(["+", 1, ["get", "x"]])", true},
        {R"(["step", ["get", "x"], 0, 5, 1])", true},
        // The coalesce of a value is asserted to be a number, so the curve is not top-level.
        {R"(["coalesce", ["get", "x"], ["step", ["zoom"], 0, 5, 1]])", false},
        {R"(["step", ["zoom"], 0, 5, ["*", 2, ["get", "x"]]])", true},
        {R"(["step", ["zoom"], 0, 5, ["*", 2, ["zoom"]]])", true},
    };
    for (const auto& [expression, valid] : cases) {
        // The expected type number matters as well as the flag: it is what puts an assertion
        // around the untyped ["get", "x"] coalesce and so hides the step inside it.
        test::Parsed parsed(expression, type::Number, true);
        EXPECT_EQ(parsed.result.has_value(), valid) << expression;
        if (!valid) {
            // The refused rows share one message, and the full comparison shows that it is
            // recorded once and at the root, however deep the zoom lies.
            EXPECT_EQ(
                parsed.context.getCombinedErrors(),
                R"("zoom" expression may only be used as input to a top-level "step" or "interpolate" expression.)")
                << expression;
        }
    }
}

// Calls that read nothing from the feature or the evaluation are folded into literals as they
// are parsed; calls that do are kept.
TEST(ParsingContextTest, FoldsCallsThatReadNoInputs) {
    // The flag says whether the parsed root is a literal. What counts is where the data comes
    // from, not the operator: ["get", "a", {...}] reads a constant object and folds, while ["get",
    // "x"] reads the feature and stays. Folding works from the inside out, so ["number", ["+", 1,
    // 2]] becomes a literal, but one ["zoom"] deep inside keeps the whole chain. The error and
    // collator rows are kept even though their arguments are constant.
    const std::pair<const char*, bool> cases[] = {
        {R"(["+", 1, 2])", true},
        {R"(["concat", "a", "b"])", true},
        {R"(["pi"])", true},
        {R"(["get", "a", ["literal", {"a": 1}]])", true},
        {R"(["has", "a", ["literal", {"a": 1}]])", true},
        {R"(["number", ["+", 1, 2]])", true},
        {R"(["get", "x"])", false},
        {R"(["has", "x"])", false},
        {R"(["properties"])", false},
        {R"(["geometry-type"])", false},
        {R"(["id"])", false},
        {R"(["feature-state", "x"])", false},
        {R"(["filter-has", "x"])", false},
        {R"(["zoom"])", false},
        {R"(["heatmap-density"])", false},
        {R"(["line-progress"])", false},
        {R"(["accumulated"])", false},
        {R"(["to-number", ["get", "x"]])", false},
        {R"(["number", ["+", 1, ["zoom"]]])", false},
        {R"(["error", "x"])", false},
        {R"(["collator", {}])", false},
    };
    for (const auto& [expression, folded] : cases) {
        test::Parsed parsed(expression);
        // Fatal because the result is dereferenced next. It leaves the whole test, so rows after a
        // failing one are not tried.
        ASSERT_TRUE(parsed.result) << expression << ": " << parsed.context.getCombinedErrors();
        EXPECT_EQ((*parsed).getKind() == Kind::Literal, folded) << expression;
    }
}

// Literal data is read from the JSON straight into values: every JSON number as a double,
// texts in place, nested arrays and objects member by member.
TEST(ParsingContextTest, LiteralDataKeepsEveryScalar) {
    // Pairs of source text and the text written back. 18446744073709551615 is 2^64 - 1, which no
    // double can hold; it becomes 2^64, and the digits expected here read back as that same
    // double. 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even
    // one, 9007199254740992. The sign of -0.0 has to survive, as does a null member of an object.
    // The last row is a bare string, which is written back without a "literal" wrapper and is too
    // long for the inline storage of std::string.
    const std::pair<const char*, const char*> cases[] = {
        {R"(["literal", [1, -2, 18446744073709551615, 9007199254740993, 1.5, -0.0]])",
         R"(["literal",[1.0,-2.0,18446744073709553000.0,9007199254740992.0,1.5,-0.0]])"},
        {R"(["literal", [true, false, null, "", "text"]])",
         R"(["literal",[true,false,null,"","text"]])"},
        {R"(["literal", {"a": ["b", {"c": 3}], "d": null}])",
         R"(["literal",{"a":["b",{"c":3.0}],"d":null}])"},
        {R"("a text longer than the small string buffer")",
         R"("a text longer than the small string buffer")"},
    };
    for (const auto& [expression, serialized] : cases) {
        test::Parsed parsed(expression);
        ASSERT_TRUE(parsed.result) << expression;
        // Text is compared, not values, so the order of members and the way numbers are printed
        // count too: an integer 1 in the source must come back as 1.0.
        EXPECT_EQ(test::toJSON((*parsed).serialize()), serialized) << expression;
    }
}

/// A broken argument under nested overloaded calls is parsed once, not once
/// per overload and level (2^18 parses of a long unknown name here).
TEST(ParsingContextTest, ABrokenArgumentIsParsedOnceWhateverTheNesting) {
    // The innermost call has an unknown name of 2000 characters, so each needless parse of it
    // would also build a long message.
    std::string text = "[\"" + std::string(2000, 'q') + "\"]";
    // Each round makes the text so far the first argument of a new "+". After one round it is
    // ["+", ["qqq..."], 1]; after 18 the broken call lies 18 levels deep.
    for (int level = 0; level < 18; ++level)
        text = "[\"+\", " + text + ", 1]";
    test::Parsed parsed(text);
    ASSERT_FALSE(parsed.result);
    // The text holds 37 subexpressions: 18 calls, 18 ones and the broken call. A bound of 100
    // leaves room for a small constant factor, while work that doubled at each level would pass it
    // after a few levels.
    EXPECT_LT(parsed.context.parsedCount(), 100u);
    // The error must not be repeated by the enclosing calls, nor followed by a type error from
    // them. Fatal because element 0 is read below.
    ASSERT_EQ(parsed.context.getErrors().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test, which avoids
    // spelling out the 2000 characters.
    EXPECT_EQ(parsed.context.getErrors()[0].message.rfind("Unknown expression \"qqq", 0), 0u);
    std::string key;
    // The broken argument is element 1 at each of the 18 levels, so the path repeats "[1]" that
    // many times. The closing "[0]" is the name itself, where an unknown operator is reported.
    for (int level = 0; level < 18; ++level)
        key += "[1]";
    EXPECT_EQ(parsed.context.getErrors()[0].key, key + "[0]");
}

// An error with a key is printed as key, colon and message; one at the root is the message alone.
// Errors are joined by a newline in the order they were recorded, so the argument's own error
// comes before that of the call that gave up because of it.
TEST(ParsingContextTest, CombinedErrorsJoinKeyAndMessage) {
    test::Parsed parsed(R"(["number-format", "a", {}])");
    EXPECT_EQ(parsed.context.getCombinedErrors(),
              "[1]: Expected number but found string instead.\nFailed to parse the number.");
}

// The type of ["get", "x"] is not known until evaluation, so the parser wraps it to meet the
// expected type, or settles the matter at once where the value is already known.
TEST(ParsingContextTest, AnnotatesLooseTypes) {
    test::Parsed asserted(R"(["get", "x"])", type::Number);
    // These checks are fatal because a failed result must not be dereferenced on the line after.
    ASSERT_TRUE(asserted.result);
    EXPECT_EQ((*asserted).getKind(), Kind::Assertion);
    // Here a string is expected and the flag is true, and the wrapper converts the value instead
    // of insisting on its type.
    test::Parsed coerced(R"(["get", "name"])", type::String, true);
    ASSERT_TRUE(coerced.result);
    EXPECT_EQ((*coerced).getKind(), Kind::Coercion);
    // A constant string is converted during parsing, so the result is a literal with no conversion
    // left around it.
    test::Parsed color(R"("red")", type::Color);
    ASSERT_TRUE(color.result);
    EXPECT_EQ((*color).getKind(), Kind::Literal);
    // An empty evaluation context is enough for a literal. The check is that the stored value is
    // already a colour and not still the text "red".
    EXPECT_TRUE((*color).evaluate({})->is<Color>());
    // The JSON text 5 is a number, not a string. Its type is known to differ from the expected
    // one, so it is an error at parse time instead of being wrapped.
    test::Parsed rejected("5", type::String);
    EXPECT_FALSE(rejected.result);
    EXPECT_EQ(rejected.context.getCombinedErrors(), "Expected string but found number instead.");
    // An empty array has no items that could disagree with the expected item type, so it takes on
    // the whole expected type; the printed type has no length.
    test::Parsed emptyArray(R"(["literal", []])", type::Array(type::String));
    ASSERT_TRUE(emptyArray.result);
    EXPECT_EQ(type::toString((*emptyArray).getType()), "array<string>");
    // With a fixed length the empty array can no longer fit, as 0 is not 2. It keeps its own type,
    // array<value, 0>, which then appears in the message.
    test::Parsed emptyFixed(R"(["literal", []])", type::Array(type::String, 2));
    EXPECT_FALSE(emptyFixed.result);
    EXPECT_EQ(emptyFixed.context.getCombinedErrors(),
              "Expected array<string, 2> but found array<value, 0> instead.");
}

// A colour text where a colour is expected is read straight into a colour; it must give what
// converting the text with "to-color" gives, value or error alike.
TEST(ParsingContextTest, ColourTextsReadAsToColorReadsThem) {
    // Mixes spellings, letter cases and malformed texts. No row says whether its text is valid;
    // the loop takes that from the to-color conversion, so the two ways are held to each other.
    const char* texts[] = {"#f2efe9",
                           "#ABC",
                           "rgba(200, 190, 180, 0.5)",
                           "Red",
                           "hsl(120, 100%, 25%)",
                           "transparent",
                           "rgb(1,2,3,)",
                           "#12",
                           "blurple",
                           "rgba(1,2,3)",
                           ""};
    for (const char* text : texts) {
        // Plain quoting is enough because none of the texts contains a quote or a backslash. A
        // text with either would have to be escaped first.
        const std::string quoted = "\"" + std::string(text) + "\"";
        // The condition reads the feature, so the case cannot be decided while parsing and both
        // branches stay in the result. The colour text is element 2, which is where the "[2]" in
        // the error below comes from.
        test::Parsed direct(R"(["case", ["has", "k"], )" + quoted + R"(, "black"])", type::Color);
        test::Parsed converted(
            R"(["case", ["has", "k"], ["to-color", )" + quoted + R"(], "black"])", type::Color);
        // Fatal, so that below a check of the direct result alone is enough before both are
        // dereferenced.
        ASSERT_EQ(direct.result.has_value(), converted.result.has_value()) << text;
        if (direct.result) {
            EXPECT_EQ(test::toJSON((*direct).serialize()), test::toJSON((*converted).serialize()))
                << text;
        } else {
            // Compares the recorded errors themselves as well as the text, so the direct reading
            // has to report the same problem as the conversion, at the same place.
            EXPECT_EQ(direct.context.getErrors(), converted.context.getErrors()) << text;
            EXPECT_EQ(direct.context.getCombinedErrors(),
                      "[2]: Could not parse color from value '" + std::string(text) + "'");
        }
        // At the top level the text parses exactly where the conversion succeeds.
        test::Parsed top(quoted, type::Color);
        EXPECT_EQ(top.result.has_value(), direct.result.has_value()) << text;
    }
}

// Child contexts point to their expected type; a copied root must keep a type of its own.
TEST(ParsingContextTest, CopiedContextsKeepTheirExpectedType) {
    // Held by pointer so that it can be destroyed before the copies are used.
    auto original = std::make_unique<ParsingContext>(type::Color);
    ParsingContext copy(*original);
    // Assignment is tested next to copy construction because the two are separate functions, and
    // each has to make the new context refer to its own type.
    ParsingContext assigned;
    assigned = *original;
    // From here on, a copy that still pointed to the original's type would read freed memory.
    // Without this step such a mistake could go unnoticed, as both types are equal.
    original.reset();
    for (ParsingContext* context : {&copy, &assigned}) {
        ASSERT_NE(context->getExpected(), nullptr);
        EXPECT_TRUE(context->getExpected()->is<type::ColorType>());
        JSDocument document;
        // The outputs "#fff" and "red" become colours only if the expected type reaches them
        // through the match, so this uses the copied type and not just its address.
        document.Parse(R"(["match", ["get", "k"], "a", "#fff", "red"])");
        const auto parsed = context->parseLayerPropertyExpression(Convertible(document));
        ASSERT_TRUE(parsed);
        EXPECT_TRUE((*parsed)->getType().is<type::ColorType>());
    }
}

// Special expressions and compound ones are looked up by separate functions, so a name has to be
// asked of the right one. Two definitions for "-" are its forms with one and with two numbers, as
// listed in the error messages above.
TEST(ParsingContextTest, OperatorNamesAreCaseSensitive) {
    EXPECT_TRUE(isExpressionName("interpolate"));
    EXPECT_FALSE(isExpressionName("Interpolate"));
    EXPECT_TRUE(isCompoundExpressionName("filter-id-in"));
    EXPECT_FALSE(isCompoundExpressionName("index-of"));
    EXPECT_EQ(findCompoundDefinitions("-").size(), 2u);
    EXPECT_EQ(findCompoundDefinitions("filter-<").size(), 2u);
}

// Every operator is found through the hashed index, with all its overloads, and names next to
// them are not.
TEST(ParsingContextTest, EveryOperatorNameIsFound) {
    // Names that are not compound. The loop also requires that the compound lookup does not know
    // them, so that no name could be claimed by both.
    const char* expressions[] = {
        "==",        "!=",        ">",        "<",           ">=",
        "<=",        "all",       "any",      "array",       "at",
        "boolean",   "case",      "coalesce", "collator",    "distance",
        "format",    "image",     "in",       "interpolate", "length",
        "let",       "literal",   "match",    "number",      "number-format",
        "object",    "step",      "string",   "to-boolean",  "to-color",
        "to-number", "to-string", "var",      "within"};
    for (const char* name : expressions) {
        EXPECT_TRUE(isExpressionName(name)) << name;
        EXPECT_FALSE(isCompoundExpressionName(name)) << name;
    }
    // Each name with its number of overloads. For example "get" and "has" have two, since they
    // take an optional object to read from, as the folding test shows. An overload added to an
    // operator needs its count raised here.
    const std::pair<const char*, std::size_t> compounds[] = {{"e", 1},
                                                             {"pi", 1},
                                                             {"ln2", 1},
                                                             {"typeof", 1},
                                                             {"to-rgba", 1},
                                                             {"rgba", 1},
                                                             {"rgb", 1},
                                                             {"zoom", 1},
                                                             {"heatmap-density", 1},
                                                             {"line-progress", 1},
                                                             {"accumulated", 1},
                                                             {"has", 2},
                                                             {"get", 2},
                                                             {"properties", 1},
                                                             {"geometry-type", 1},
                                                             {"id", 1},
                                                             {"+", 1},
                                                             {"-", 2},
                                                             {"*", 1},
                                                             {"/", 1},
                                                             {"%", 1},
                                                             {"^", 1},
                                                             {"sqrt", 1},
                                                             {"log10", 1},
                                                             {"ln", 1},
                                                             {"log2", 1},
                                                             {"sin", 1},
                                                             {"cos", 1},
                                                             {"tan", 1},
                                                             {"asin", 1},
                                                             {"acos", 1},
                                                             {"atan", 1},
                                                             {"min", 1},
                                                             {"max", 1},
                                                             {"round", 1},
                                                             {"floor", 1},
                                                             {"ceil", 1},
                                                             {"abs", 1},
                                                             {"!", 1},
                                                             {"upcase", 1},
                                                             {"downcase", 1},
                                                             {"concat", 1},
                                                             {"resolved-locale", 1},
                                                             {"error", 1},
                                                             {"feature-state", 1},
                                                             {"filter-==", 1},
                                                             {"filter-id-==", 1},
                                                             {"filter-type-==", 1},
                                                             {"filter-<", 2},
                                                             {"filter-id-<", 2},
                                                             {"filter->", 2},
                                                             {"filter-id->", 2},
                                                             {"filter-<=", 2},
                                                             {"filter-id-<=", 2},
                                                             {"filter->=", 2},
                                                             {"filter-id->=", 2},
                                                             {"filter-has", 1},
                                                             {"filter-has-id", 1},
                                                             {"filter-type-in", 1},
                                                             {"filter-id-in", 1},
                                                             {"filter-in", 1}};
    for (const auto& [name, overloads] : compounds) {
        const auto found = findCompoundDefinitions(name);
        // Fatal, because a wrong count means that the entries checked below may belong to
        // something else.
        ASSERT_EQ(found.size(), overloads) << name;
        for (const auto& definition : found) {
            EXPECT_EQ(definition.name, name);
            // The index entry and the definition it leads to each carry a name. Checking both
            // catches an entry that has the right name but leads to another operator's definition.
            EXPECT_EQ(definition.definer().name, name);
        }
        EXPECT_FALSE(isExpressionName(name)) << name;
    }
    using namespace std::string_view_literals;
    // Near misses: a name cut short, one with a character added, one with a trailing space and one
    // in another letter case. A lookup that relied on the hash, or compared only as far as the
    // shorter name, could accept some of them. They are string views with the sv suffix so that
    // "literal\0" keeps its trailing zero and is 8 characters long; as a plain C string it would
    // end before the zero and be found as "literal".
    for (const std::string_view near :
         {""sv, "zoo"sv, "zoomm"sv, "filter-"sv, "get "sv, "="sv, "==="sv, "interpolat"sv,
          "literal\0"sv, "case-"sv, "Match"sv}) {
        EXPECT_FALSE(isExpressionName(near)) << near;
        EXPECT_FALSE(isCompoundExpressionName(near)) << near;
    }
}

}  // namespace
}  // namespace map::style::expression
