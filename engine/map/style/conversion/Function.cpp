/*
 * Turns a legacy function object into an expression tree that yields a value of the requested
 * type. The entry point at the end settles the function kind first, then branches on whether a
 * property is named and whether the first stop's input is an object. That leads to a curve over
 * zoom, a curve or match over a property, or an outer zoom curve whose outputs are property
 * functions. Stops are checked for shape and collected in ordered maps, which the builders move
 * into step, interpolate, case or match expressions. Failure travels up as a null pointer or empty
 * optional, usually with a message in the Error that is passed down.
 */
#include "map/style/conversion/Function.h"

#include "map/style/expression/Dsl.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/Match.h"

#include <cmath>
#include <limits>
#include <map>

namespace map::style::conversion {

using namespace expression;
namespace type = expression::type;

// Decides both the default kind and whether "exponential" is allowed, so readKind and the outer
// zoom curve must agree on it. An array qualifies only with number items and a fixed length: four
// numbers can be blended, while a number array of open length gets steps.
bool isInterpolatable(const type::Type& t) {
    if (t.is<type::NumberType>() || t.is<type::ColorType>())
        return true;
    const auto* array = std::get_if<type::Array>(&t);
    return array && array->itemType().is<type::NumberType>() && array->N.has_value();
}

namespace {

using ExpressionPtr = std::unique_ptr<Expression>;
using NumericStops = std::map<double, ExpressionPtr>;

// Invalid stands for an unreadable or unknown type name, and also for "exponential" on an output
// type that cannot be interpolated. It is turned into an error message only later, by unsupported.
enum class FunctionKind { Interval, Exponential, Categorical, Identity, Invalid };

// A non-null expression to put where a case or match needs an output but the function gives none.
// Returning null there would instead read as a failed conversion.
ExpressionPtr replacedWithDefault() {
    return makeError("replaced with default");
}

std::optional<std::string> readText(const Convertible& value, Error& error) {
    return convert<std::string>(value, error);
}

// Builds the whole array as one literal, so a single bad element rejects the array. Only number
// and string items are converted.
ExpressionPtr convertArrayOutput(const type::Array& arrayType, const Convertible& value,
                                 Error& error) {
    if (!isArray(value)) {
        error.message = "value must be an array";
        return nullptr;
    }
    const std::size_t length = arrayLength(value);
    // The length is compared only when the type fixes one. With N = 2, the value [1, 2, 3] is
    // refused, while a type without N takes it, and an empty array too.
    if (arrayType.N && *arrayType.N != length) {
        error.message = "value must be an array of length " + std::to_string(*arrayType.N);
        return nullptr;
    }
    ValueArray items;
    items.reserve(length);
    const type::Type& item = arrayType.itemType();
    for (std::size_t i = 0; i < length; ++i) {
        const Convertible element = arrayMember(value, i);
        if (item.is<type::NumberType>()) {
            const auto number = toNumber(element);
            if (!number) {
                error.message = "value must be an array of numbers";
                return nullptr;
            }
            items.emplace_back(static_cast<double>(*number));
        } else if (item.is<type::StringType>()) {
            auto text = toString(element);
            if (!text) {
                error.message = "value must be an array of strings";
                return nullptr;
            }
            items.emplace_back(std::move(*text));
        } else {
            return nullptr;
        }
    }
    return std::make_unique<Literal>(arrayType, std::move(items));
}

/// One stop output (or "default") as a literal of the function type.
ExpressionPtr convertStopOutput(const type::Type& t, const Convertible& value, Error& error,
                                bool convertTokens) {
    // Numbers are read as float and then widened to double, so 0.1 becomes about 0.10000000149.
    // Stop inputs take the same route.
    if (t.is<type::NumberType>()) {
        const auto number = convert<float>(value, error);
        return number ? makeLiteral(Value(static_cast<double>(*number))) : nullptr;
    }
    if (t.is<type::BooleanType>()) {
        const auto boolean = convert<bool>(value, error);
        return boolean ? makeLiteral(Value(*boolean)) : nullptr;
    }
    if (t.is<type::StringType>()) {
        const auto text = readText(value, error);
        if (!text)
            return nullptr;
        // Tokens in the text are converted only on request. With convertTokens false the text
        // becomes a plain literal, braces included; the formatted and image types below follow the
        // same rule.
        return convertTokens ? tokenStringExpression(*text) : makeLiteral(*text);
    }
    if (t.is<type::ColorType>()) {
        const auto color = convert<Color>(value, error);
        return color ? std::make_unique<Literal>(*color) : nullptr;
    }
    if (const auto* array = std::get_if<type::Array>(&t))
        return convertArrayOutput(*array, value, error);
    if (t.is<type::FormattedType>()) {
        const auto text = readText(value, error);
        if (!text)
            return nullptr;
        return convertTokens ? tokenStringFormatExpression(*text)
                             : makeLiteral(Value(plainFormatted(*text)));
    }
    if (t.is<type::ImageType>()) {
        const auto text = readText(value, error);
        if (!text)
            return nullptr;
        return convertTokens ? tokenStringImageExpression(*text)
                             : makeLiteral(Value(Image(*text, false)));
    }
    return nullptr;
}

// Null means both that "default" is absent and that it could not be converted, and the builders
// take null as having no default. Tokens are never converted here, whatever the caller asked for
// its stops.
ExpressionPtr defaultOutputExpression(const type::Type& t, const Convertible& value, Error& error) {
    const auto member = objectMember(value, "default");
    if (!member)
        return nullptr;
    return convertStopOutput(t, *member, error, false);
}

/// The "stops" checks shared by every function shape; the stops array on success.
std::optional<Convertible> checkStops(const Convertible& value, Error& error) {
    const auto stops = objectMember(value, "stops");
    if (!stops) {
        error.message = "function value must specify stops";
        return std::nullopt;
    }
    if (!isArray(*stops)) {
        error.message = "function stops must be an array";
        return std::nullopt;
    }
    if (arrayLength(*stops) == 0) {
        error.message = "function must have at least one stop";
        return std::nullopt;
    }
    return stops;
}

/// One stop's [input, output] pair, checked for shape.
bool checkStop(const Convertible& stop, Error& error) {
    if (!isArray(stop)) {
        error.message = "function stop must be an array";
        return false;
    }
    if (arrayLength(stop) != 2) {
        error.message = "function stop must have two elements";
        return false;
    }
    return true;
}

/// The input of the first stop, after the checks of "stops" and of that stop's shape.
std::optional<Convertible> firstStopInput(const Convertible& value, Error& error) {
    const auto stops = checkStops(value, error);
    if (!stops)
        return std::nullopt;
    const Convertible first = arrayMember(*stops, 0);
    if (!checkStop(first, error))
        return std::nullopt;
    return arrayMember(first, 0);
}

// The map sorts stops by input, so their order in the source does not matter, but on equal inputs
// the first one is kept. For example, [[10, a], [5, b], [5, c]] gives 5 to b and 10 to a, and c is
// dropped. On success the result has at least one entry, because checkStops refuses an empty
// array.
std::optional<NumericStops> convertNumericStops(const type::Type& t, const Convertible& value,
                                                Error& error, bool convertTokens) {
    const auto stops = checkStops(value, error);
    if (!stops)
        return std::nullopt;
    NumericStops result;
    for (std::size_t i = 0; i < arrayLength(*stops); ++i) {
        const Convertible stop = arrayMember(*stops, i);
        if (!checkStop(stop, error))
            return std::nullopt;
        const auto input = convert<float>(arrayMember(stop, 0), error);
        if (!input)
            return std::nullopt;
        ExpressionPtr output = convertStopOutput(t, arrayMember(stop, 1), error, convertTokens);
        if (!output)
            return std::nullopt;
        result.emplace(static_cast<double>(*input), std::move(output));
    }
    return result;
}

/// Moves the lowest stop to negative infinity, so that its output covers every lower input.
void unboundLowestStop(NumericStops& stops) {
    if (stops.empty())
        return;
    auto lowest = stops.begin();
    const double negativeInfinity = -std::numeric_limits<double>::infinity();
    if (lowest->first == negativeInfinity)
        return;
    // The key of a map entry is const, so the output has to be moved out before the entry is
    // erased and inserted again under the new key. Stops at 5 and 10 become stops at negative
    // infinity and 10.
    ExpressionPtr output = std::move(lowest->second);
    stops.erase(lowest);
    stops.emplace(negativeInfinity, std::move(output));
}

// A missing base counts as 1, while one that is present but not a number fails the conversion. An
// empty result therefore means an error, not an absent member.
std::optional<double> readFunctionBase(const Convertible& value, Error& error) {
    const auto base = objectMember(value, "base");
    if (!base)
        return 1.0;
    const auto number = toNumber(*base);
    if (!number) {
        error.message = "function base must be a number";
        return std::nullopt;
    }
    return static_cast<double>(*number);
}

// With a default, the curve is wrapped in a case that runs it only when the input's type is
// "number" and yields the default otherwise. Without one the bare curve is returned. A null curve
// passes straight through, so a failure is not hidden behind the default.
ExpressionPtr guardNumericInput(const type::Type& t, ExpressionPtr guardInput, ExpressionPtr curve,
                                ExpressionPtr defaultOutput) {
    if (!defaultOutput || !curve)
        return curve;
    std::vector<std::pair<ExpressionPtr, ExpressionPtr>> branches;
    branches.emplace_back(
        makeEquals(makeCompound("typeof", std::move(guardInput)), makeLiteral("number")),
        std::move(curve));
    return makeCase(t, std::move(branches), std::move(defaultOutput));
}

/// The curve input and the guard input of a curve over the zoom or a feature property.
struct Inputs {
    ExpressionPtr curve;
    // Used only when there is a default output; otherwise guardNumericInput drops it.
    ExpressionPtr guard;
};

// Two separate nodes are built because each expression has a single owner, and the curve and the
// guard sit in different places in the tree.
Inputs zoomInput() {
    return {makeZoom(), makeZoom()};
}

// The curve reads the property through a number assertion, but the guard reads it bare. The guard
// must see the raw type: with the assertion there too, a string property would fail the assertion
// before typeof could send it to the default.
Inputs propertyInput(const std::string& property) {
    return {makeNumberAssertion(makeGet(makeLiteral(property))), makeGet(makeLiteral(property))};
}

ExpressionPtr buildIntervalFunction(const type::Type& t, const Convertible& value, Error& error,
                                    Inputs inputs, ExpressionPtr defaultOutput,
                                    bool convertTokens) {
    auto stops = convertNumericStops(t, value, error, convertTokens);
    if (!stops)
        return nullptr;
    // Must run before the stops are moved into the step. With stops at 5 and 10, an input of 3
    // then gets the output written for 5.
    unboundLowestStop(*stops);
    ExpressionPtr curve = makeStep(t, std::move(inputs.curve), std::move(*stops));
    return guardNumericInput(t, std::move(inputs.guard), std::move(curve),
                             std::move(defaultOutput));
}

// Unlike the interval builder, this one leaves the lowest stop at its own input, since
// interpolation computes with the distances between stops and an infinite one would spoil them.
// The base is read after the stops, so a fault in the stops is the one reported.
ExpressionPtr buildExponentialFunction(const type::Type& t, const Convertible& value, Error& error,
                                       Inputs inputs, ExpressionPtr defaultOutput,
                                       bool convertTokens) {
    auto stops = convertNumericStops(t, value, error, convertTokens);
    if (!stops)
        return nullptr;
    const auto base = readFunctionBase(value, error);
    if (!base)
        return nullptr;
    ExpressionPtr curve = makeInterpolate(t, exponentialInterpolator(*base),
                                          std::move(inputs.curve), std::move(*stops));
    return guardNumericInput(t, std::move(inputs.guard), std::move(curve),
                             std::move(defaultOutput));
}

// Categorical keys.

/// A number key truncated toward zero to an integer; beyond the integer range it saturates.
int64_t integerKey(float number) {
    // This is 2 to the power 63, one more than the largest int64_t and exactly representable as a
    // float. Casting a float at or above it is undefined behaviour, hence the test with >= before
    // the cast. The negated limit is exactly the smallest int64_t, so saturating there gives the
    // true value.
    constexpr float limit = 9.2233720368547758e18f;
    if (number >= limit)
        return std::numeric_limits<int64_t>::max();
    if (number <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(number);
}

// The key type decides how stop inputs compare: bool, int64_t and string keys serve exact matches,
// double keys serve the inner curves of composite functions.
template <class Key>
std::optional<Key> convertKey(const Convertible& value, Error& error);
template <>
std::optional<bool> convertKey<bool>(const Convertible& value, Error& error) {
    return convert<bool>(value, error);
}
// The number passes through float first, then loses its fraction: 2.7 becomes 2 and -0.5 becomes
// 0. Large integers are rounded on the way, so 16777217 becomes 16777216. Inputs that end up equal
// share one key.
template <>
std::optional<int64_t> convertKey<int64_t>(const Convertible& value, Error& error) {
    const auto number = convert<float>(value, error);
    if (!number)
        return std::nullopt;
    return integerKey(*number);
}
template <>
std::optional<double> convertKey<double>(const Convertible& value, Error& error) {
    const auto number = convert<float>(value, error);
    if (!number)
        return std::nullopt;
    return static_cast<double>(*number);
}
template <>
std::optional<std::string> convertKey<std::string>(const Convertible& value, Error& error) {
    return convert<std::string>(value, error);
}

// With Key = double this is the same type as NumericStops, which lets buildInner pass its stops to
// unboundLowestStop, makeStep and makeInterpolate unchanged.
template <class Key>
using CategoricalStops = std::map<Key, ExpressionPtr>;

// The caller picks Key from the first stop alone. A later stop whose input convertKey rejects
// fails the whole function, and of stops with equal keys the first is kept.
template <class Key>
std::optional<CategoricalStops<Key>> convertCategoricalStops(const type::Type& t,
                                                             const Convertible& value,
                                                             Error& error) {
    const auto stops = checkStops(value, error);
    if (!stops)
        return std::nullopt;
    CategoricalStops<Key> result;
    for (std::size_t i = 0; i < arrayLength(*stops); ++i) {
        const Convertible stop = arrayMember(*stops, i);
        if (!checkStop(stop, error))
            return std::nullopt;
        auto key = convertKey<Key>(arrayMember(stop, 0), error);
        if (!key)
            return std::nullopt;
        ExpressionPtr output = convertStopOutput(t, arrayMember(stop, 1), error, false);
        if (!output)
            return std::nullopt;
        result.emplace(std::move(*key), std::move(output));
    }
    return result;
}

// Uses two equality tests instead of a Match. A missing true or false stop yields the error
// expression, not the default output, which is reached only when the property equals neither. With
// a single stop true: 1 and default 5, true gives 1, false gives the error expression, and a
// string gives 5.
ExpressionPtr buildBooleanCase(const type::Type& t, const std::string& property,
                               CategoricalStops<bool> stops, ExpressionPtr defaultOutput) {
    // Moves the output out of the map, so it may be called only once for a key; a second call
    // would find the entry holding null.
    auto take = [&](bool key) {
        const auto it = stops.find(key);
        return it != stops.end() ? std::move(it->second) : replacedWithDefault();
    };
    std::vector<std::pair<ExpressionPtr, ExpressionPtr>> branches;
    branches.emplace_back(makeEquals(makeGet(makeLiteral(property)), makeLiteral(Value(true))),
                          take(true));
    branches.emplace_back(makeEquals(makeGet(makeLiteral(property)), makeLiteral(Value(false))),
                          take(false));
    return makeCase(t, std::move(branches),
                    defaultOutput ? std::move(defaultOutput) : replacedWithDefault());
}

// Takes over the stops' outputs. The match always receives a fallback: the given default, or the
// error expression when there is none.
template <class Key>
ExpressionPtr buildCategoricalMatch(const type::Type& t, const std::string& property,
                                    CategoricalStops<Key> stops, ExpressionPtr defaultOutput) {
    typename Match<Key>::Branches branches;
    for (auto& [key, output] : stops)
        branches.emplace(key, std::shared_ptr<Expression>(std::move(output)));
    return std::make_unique<Match<Key>>(
        t, makeGet(makeLiteral(property)), std::move(branches),
        defaultOutput ? std::move(defaultOutput) : replacedWithDefault());
}

// Looks at the first stop's input to choose the key type, then reads the stops again from the
// start with that type. The default output goes to exactly one builder.
ExpressionPtr buildCategoricalFunction(const type::Type& t, const Convertible& value, Error& error,
                                       const std::string& property, ExpressionPtr defaultOutput) {
    const auto input = firstStopInput(value, error);
    if (!input)
        return nullptr;
    if (toBool(*input)) {
        auto converted = convertCategoricalStops<bool>(t, value, error);
        return converted ? buildBooleanCase(t, property, std::move(*converted),
                                            std::move(defaultOutput))
                         : nullptr;
    }
    if (toNumber(*input)) {
        // Numbers match as integers, so a stop at 2.7 becomes the branch for 2, and stops at 2.2
        // and 2.7 collapse into the first of them.
        auto converted = convertCategoricalStops<int64_t>(t, value, error);
        return converted ? buildCategoricalMatch(t, property, std::move(*converted),
                                                 std::move(defaultOutput))
                         : nullptr;
    }
    if (toString(*input)) {
        auto converted = convertCategoricalStops<std::string>(t, value, error);
        return converted ? buildCategoricalMatch(t, property, std::move(*converted),
                                                 std::move(defaultOutput))
                         : nullptr;
    }
    error.message = "stop domain value must be a number, string, or boolean";
    return nullptr;
}

/// The inner curve of a composite function at one zoom.
template <class Key>
ExpressionPtr buildInner(const type::Type& t, FunctionKind kind, double base,
                         const std::string& property, CategoricalStops<Key> stops,
                         ExpressionPtr defaultOutput) {
    // The choice is made at compile time because the curve code accepts only maps keyed by double
    // and would not compile for the other keys.
    if constexpr (std::is_same_v<Key, double>) {
        Inputs inputs = propertyInput(property);
        ExpressionPtr curve;
        if (kind == FunctionKind::Interval) {
            unboundLowestStop(stops);
            curve = makeStep(t, std::move(inputs.curve), std::move(stops));
        } else {
            // Double keys are instantiated only for the interval and exponential kinds, so this
            // branch is the exponential one. It is also the only place where the base matters in a
            // composite function.
            curve = makeInterpolate(t, exponentialInterpolator(base), std::move(inputs.curve),
                                    std::move(stops));
        }
        return guardNumericInput(t, std::move(inputs.guard), std::move(curve),
                                 std::move(defaultOutput));
    } else if constexpr (std::is_same_v<Key, bool>) {
        return buildBooleanCase(t, property, std::move(stops), std::move(defaultOutput));
    } else {
        return buildCategoricalMatch(t, property, std::move(stops), std::move(defaultOutput));
    }
}

// Groups the stops by zoom, builds one property function for each zoom, then joins these with an
// outer curve over zoom. Stops {zoom 0, value 1}: a, {zoom 0, value 5}: b and {zoom 10, value 1}:
// c give two inner functions, one at 0 with keys 1 and 5, and one at 10 with key 1.
template <class Key>
ExpressionPtr buildZoomAndPropertyFunction(const type::Type& t, const Convertible& value,
                                           Error& error, const std::string& property,
                                           FunctionKind kind) {
    // Read for every kind, so a base that is not a number fails even a categorical or interval
    // function, which makes no other use of it.
    const auto base = readFunctionBase(value, error);
    if (!base)
        return nullptr;
    const auto stops = checkStops(value, error);
    if (!stops)
        return nullptr;
    std::map<float, CategoricalStops<Key>> zooms;
    for (std::size_t i = 0; i < arrayLength(*stops); ++i) {
        const Convertible stop = arrayMember(*stops, i);
        if (!checkStop(stop, error))
            return nullptr;
        const Convertible input = arrayMember(stop, 0);
        // The caller has examined only the first stop, so the input's shape is checked again for
        // each one.
        if (!isObject(input)) {
            error.message = "stop input must be an object";
            return nullptr;
        }
        const auto zoomMember = objectMember(input, "zoom");
        if (!zoomMember) {
            error.message = "stop input must specify zoom";
            return nullptr;
        }
        const auto valueMember = objectMember(input, "value");
        if (!valueMember) {
            error.message = "stop input must specify value";
            return nullptr;
        }
        const auto zoom = convert<float>(*zoomMember, error);
        if (!zoom)
            return nullptr;
        auto key = convertKey<Key>(*valueMember, error);
        if (!key)
            return nullptr;
        ExpressionPtr output = convertStopOutput(t, arrayMember(stop, 1), error, false);
        if (!output)
            return nullptr;
        // Creates the group when a zoom is first seen. A repeated pair of zoom and value keeps its
        // earlier output.
        zooms[*zoom].emplace(std::move(*key), std::move(output));
    }
    NumericStops outer;
    for (auto& [zoom, inner] : zooms) {
        // The default is converted afresh for each zoom because the inner function takes ownership
        // of it; one shared pointer would be empty from the second zoom on.
        ExpressionPtr expression = buildInner<Key>(t, kind, *base, property, std::move(inner),
                                                   defaultOutputExpression(t, value, error));
        if (!expression)
            return nullptr;
        outer.emplace(static_cast<double>(zoom), std::move(expression));
    }
    // The outer curve blends linearly between zoom levels whatever the base.
    if (isInterpolatable(t))
        return makeInterpolate(t, linearInterpolator(), makeZoom(), std::move(outer));
    // Types that cannot be blended, such as strings, switch from one inner function to the next at
    // the zoom stops.
    return makeStep(t, makeZoom(), std::move(outer));
}

// The property value itself is the output, so no stops are read. Number, string, boolean and array
// types assert the value's type, while color, formatted and image types convert it. The default,
// possibly null, is handed to that assertion or conversion.
ExpressionPtr buildIdentity(const type::Type& t, const std::string& property,
                            ExpressionPtr defaultOutput) {
    ExpressionPtr input = makeGet(makeLiteral(property));
    if (t.is<type::NumberType>())
        return makeNumberAssertion(std::move(input), std::move(defaultOutput));
    if (t.is<type::StringType>())
        return makeStringAssertion(std::move(input), std::move(defaultOutput));
    if (t.is<type::BooleanType>())
        return makeBooleanAssertion(std::move(input), std::move(defaultOutput));
    if (t.is<type::ColorType>())
        return makeToColor(std::move(input), std::move(defaultOutput));
    if (t.is<type::Array>())
        return makeAssertion(t, std::move(input), std::move(defaultOutput));
    if (t.is<type::FormattedType>())
        return makeToFormatted(std::move(input), std::move(defaultOutput));
    if (t.is<type::ImageType>())
        return makeToImage(std::move(input), std::move(defaultOutput));
    return nullptr;
}

// Without a "type" member the output type decides: a number function is exponential and a string
// function is interval. The kind never depends on the stops, which is why a categorical function
// must name its type.
FunctionKind readKind(const type::Type& t, const Convertible& value) {
    const auto member = objectMember(value, "type");
    if (!member)
        return isInterpolatable(t) ? FunctionKind::Exponential : FunctionKind::Interval;
    const auto text = toStringView(*member);
    if (!text)
        return FunctionKind::Invalid;
    if (*text == "interval")
        return FunctionKind::Interval;
    if (*text == "exponential")
        return isInterpolatable(t) ? FunctionKind::Exponential : FunctionKind::Invalid;
    if (*text == "categorical")
        return FunctionKind::Categorical;
    if (*text == "identity")
        return FunctionKind::Identity;
    return FunctionKind::Invalid;
}

// Sets the message and returns null in one call, so that a caller can end with a single return.
ExpressionPtr unsupported(Error& error) {
    error.message = "unsupported function type";
    return nullptr;
}

}  // namespace

// Returns null on failure. convertTokens takes effect only for functions of zoom alone; every path
// with a property passes false or does not convert tokens at all.
std::unique_ptr<Expression> convertFunctionToExpression(const type::Type& t,
                                                        const Convertible& value, Error& error,
                                                        bool convertTokens) {
    if (!isObject(value)) {
        error.message = "function must be an object";
        return nullptr;
    }
    const FunctionKind kind = readKind(t, value);

    const auto propertyMember = objectMember(value, "property");
    // Without a property the input is the zoom, so only interval and exponential make sense;
    // categorical and identity end as unsupported.
    if (!propertyMember) {
        ExpressionPtr defaultOutput = defaultOutputExpression(t, value, error);
        if (kind == FunctionKind::Interval) {
            return buildIntervalFunction(t, value, error, zoomInput(), std::move(defaultOutput),
                                         convertTokens);
        }
        if (kind == FunctionKind::Exponential) {
            return buildExponentialFunction(t, value, error, zoomInput(), std::move(defaultOutput),
                                            convertTokens);
        }
        return unsupported(error);
    }
    const auto property = toString(*propertyMember);
    if (!property) {
        error.message = "function property must be a string";
        return nullptr;
    }
    // Must come before firstStopInput, which would reject an identity function for having no
    // stops.
    if (kind == FunctionKind::Identity)
        return buildIdentity(t, *property, defaultOutputExpression(t, value, error));

    const auto firstInput = firstStopInput(value, error);
    if (!firstInput)
        return nullptr;
    // An object as the first input marks a composite function of zoom and property; a plain value
    // marks a function of the property alone.
    if (isObject(*firstInput)) {
        const auto domain = objectMember(*firstInput, "value");
        if (!domain) {
            error.message = "stop must specify value";
            return nullptr;
        }
        if (toBool(*domain)) {
            // Boolean values, like the strings below, have no numeric order for a curve, so only
            // exact matching is accepted. Since a missing type never gives categorical, such a
            // function must state it.
            if (kind != FunctionKind::Categorical)
                return unsupported(error);
            return buildZoomAndPropertyFunction<bool>(t, value, error, *property, kind);
        }
        if (toNumber(*domain)) {
            // The kind selects the key type: curves keep fractional inputs as double, while
            // categorical truncates them to integers. A value of 1.5 stays a curve stop at 1.5 but
            // becomes the match key 1.
            if (kind == FunctionKind::Interval || kind == FunctionKind::Exponential)
                return buildZoomAndPropertyFunction<double>(t, value, error, *property, kind);
            if (kind == FunctionKind::Categorical)
                return buildZoomAndPropertyFunction<int64_t>(t, value, error, *property, kind);
            return unsupported(error);
        }
        if (toString(*domain)) {
            if (kind != FunctionKind::Categorical)
                return unsupported(error);
            return buildZoomAndPropertyFunction<std::string>(t, value, error, *property, kind);
        }
        error.message = "stop domain value must be a number, string, or boolean";
        return nullptr;
    }

    ExpressionPtr defaultOutput = defaultOutputExpression(t, value, error);
    switch (kind) {
        case FunctionKind::Interval:
            return buildIntervalFunction(t, value, error, propertyInput(*property),
                                         std::move(defaultOutput), false);
        case FunctionKind::Exponential:
            return buildExponentialFunction(t, value, error, propertyInput(*property),
                                            std::move(defaultOutput), false);
        case FunctionKind::Categorical:
            return buildCategoricalFunction(t, value, error, *property, std::move(defaultOutput));
        // Identity has already returned above, so only Invalid gets here.
        default:
            return unsupported(error);
    }
}

}  // namespace map::style::conversion
