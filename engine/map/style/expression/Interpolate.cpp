/*
 * Parses, evaluates and writes back the two curve expressions, "interpolate" and "step", which map
 * a number to an output through stops sorted by label. Parsing checks the curve and the argument
 * count, reads the stops and, for "interpolate", picks an implementation by output type. That
 * implementation's constructor prepares literal outputs and curve constants once, so that
 * evaluation can take short paths. Evaluation tries the cheapest path first and falls back to a
 * full evaluation, which alone produces the error messages. Both expressions narrow the input to
 * single precision before they compare it with the labels.
 */
#include "map/style/expression/Interpolate.h"
#include "map/style/expression/OutOfLine.h"

#include "map/style/expression/ChildValue.h"
#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/Step.h"
#include "map/util/FusedMultiplyAdd.h"
#include "map/util/StringUtil.h"

#include "base/Sanitizers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace map::style::expression {
namespace {

// Names T for the type mismatch message; "array" stands for the remaining instantiation,
// ValueArray.
template <class T>
const char* interpolatedTypeName() {
    if constexpr (std::is_same_v<T, double>)
        return "number";
    else if constexpr (std::is_same_v<T, Color>)
        return "color";
    else
        return "array";
}

// Computes a * (1 - t) + t * b, with the first product and the sum rounded once together. For a =
// 10, b = 20 and t = 0.25 this is 7.5 + 5 = 12.5.
double blend(double a, double b, double t) {
    return util::fusedMultiplyAdd(a, 1.0 - t, t * b);
}

// The four stored components blended at once. Where the processor has fused multiply-add the
// clone does them inline instead of four calls into the maths library; both give the exactly
// rounded fused result.
// ThreadSanitizer builds keep one version: the clone's resolver runs while
// the program is relocated, before the sanitizer's runtime is set up.
#if ORVANTA_THREAD_SANITIZER
#define BLEND_CLONES
#else
#define BLEND_CLONES __attribute__((target_clones("fma", "default")))
#endif
// Each component is widened to double for the blend and narrowed to float once at the end, as the
// fallback in evaluateOtherwise also does.
BLEND_CLONES Color blendColor(const Color& a, const Color& b,
                                                                  double t) {
    return Color{float(std::fma(double(a.r), 1.0 - t, t * double(b.r))),
                 float(std::fma(double(a.g), 1.0 - t, t * double(b.g))),
                 float(std::fma(double(a.b), 1.0 - t, t * double(b.b))),
                 float(std::fma(double(a.a), 1.0 - t, t * double(b.a)))};
}

// Reads a stop label: a JSON number of any representation.
std::optional<double> readLabel(const Convertible& value) {
    return toDouble(value);
}

// Parses label/output pairs starting at index 3 into stops.
bool parseStops(const Convertible& value, ParsingContext& ctx,
                std::optional<type::Type>& outputType, Stops& stops, const char* name) {
    const std::size_t n = arrayLength(value);
    // Starting at minus infinity lets any finite first label pass the ascending order test below.
    double previous = -std::numeric_limits<double>::infinity();
    // Labels sit at odd indexes from 3 and outputs right after them. In ["interpolate", curve,
    // input, 0, a, 10, b] the length is 7, so i takes 3 and 5. "step" has its input and first
    // output at 1 and 2, which is why both can share this loop.
    for (std::size_t i = 3; i + 1 < n; i += 2) {
        const auto label = readLabel(arrayMember(value, i));
        if (!label) {
            ctx.error(
                std::string(R"(Input/output pairs for ")") + name +
                    R"(" expressions must be defined using literal numeric values (not computed expressions) for the input values.)",
                i);
            return false;
        }
        // The negated comparison rejects equal and descending labels and also NaN, for which a
        // plain <= test would be false. The interval search relies on this strict order.
        if (!(*label > previous)) {
            ctx.error(
                std::string(R"(Input/output pairs for ")") + name +
                    R"(" expressions must be arranged with input values in strictly ascending order.)",
                i);
            return false;
        }
        previous = *label;
        auto output = ctx.parse(arrayMember(value, i + 1), i + 1, outputType);
        if (!output)
            return false;
        // Without an expected type, the first output decides it, and the later outputs are then
        // parsed against that type. The caller sees the result through the reference.
        if (!outputType)
            outputType = (*output)->getType();
        stops.emplace_back(*label, std::move(*output));
    }
    return true;
}

// An expected type of "value" says nothing about the outputs, so it counts as no expectation and
// the first output decides.
std::optional<type::Type> initialOutputType(const ParsingContext& ctx) {
    const type::Type* expected = ctx.getExpected();
    if (expected && !expected->is<type::ValueType>())
        return *expected;
    return std::nullopt;
}

// Here n counts the operator name too, so a valid n is odd and at least 5. This guarantees at
// least one complete label/output pair from index 3 on, for both expressions.
bool checkArguments(std::size_t n, ParsingContext& ctx) {
    if (n <= 4) {
        ctx.error("Expected at least 4 arguments, but found only " +
                  util::toString(uint64_t(n - 1)) + ".");
        return false;
    }
    // With n = 6 there are five arguments, which would leave a label without its output.
    if ((n - 1) % 2 != 0) {
        ctx.error("Expected an even number of arguments.");
        return false;
    }
    return true;
}

}  // namespace

// Gives the share of the upper output at x between two labels. Labels are narrowed to float to
// match x, so the factor is computed in the same precision as in the cached paths of locate.
double Interpolate::interpolationFactor(double lower, double upper, float x) const {
    if (const auto* exponential = std::get_if<ExponentialCurve>(&curve)) {
        return double(
            util::interpolationFactor(float(exponential->base), float(lower), float(upper), x));
    }
    return std::visit(
        [&](const auto& c) -> double {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ExponentialCurve>) {
                return double(
                    util::interpolationFactor(float(c.base), float(lower), float(upper), x));
            } else {
                // A bezier curve first takes the linear progress, using base 1. It then finds the
                // curve parameter whose x equals that progress, to within 1e-6, and uses the
                // curve's y there as the factor.
                const float t0 = util::interpolationFactor(1.0f, float(lower), float(upper), x);
                return c.bezier.sampleCurveY(c.bezier.solveCurveX(double(t0), 1e-6));
            }
        },
        curve);
}

// Prepares what evaluation would otherwise repeat: literal outputs, whether the input is the zoom,
// and the curve's constants. It reads the base class's members, since the parameters have been
// moved from by then.
template <class T>
InterpolateImpl<T>::InterpolateImpl(type::Type type_, InterpolationCurve curve_,
                                    std::unique_ptr<Expression> input_, Stops stops_)
    : Interpolate(std::move(type_), std::move(curve_), std::move(input_), std::move(stops_)) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Color>) {
        // Read from the literals' values, which their views hold as they are.
        literalValues.reserve(stops.size());
        for (const auto& stop : stops) {
            const Expression* output = stop.second.get();
            const Value* value = output->getKind() == Kind::Literal
                                     ? &static_cast<const Literal*>(output)->getValue()
                                     : nullptr;
            // All or nothing: one computed output, or a literal of another type, empties the list.
            // A non-empty literalValues therefore has exactly one value per stop, under the same
            // index.
            if (!value || !value->is<T>()) {
                literalValues.clear();
                break;
            }
            literalValues.push_back(value->get<T>());
        }
    }
    zoomInput = input->getKind() == Kind::CompoundExpression &&
                static_cast<const CompoundExpression&>(*input).operatorName() == "zoom";
    const auto* exponential = std::get_if<ExponentialCurve>(&curve);
    // The test is made after narrowing, so a base that rounds to 1.0f counts as linear. The
    // exponential formula would divide zero by zero for it.
    linear = exponential && float(exponential->base) == 1.0f;
    if (exponential && !linear) {
        exponentialBase = float(exponential->base);
        // Entry i belongs to the interval from stop i - 1 to stop i. Entry 0 has no interval and
        // stays 0; locate returns before it could use it. With base 2 and labels 10 and 12, entry
        // 1 is 2^2 - 1 = 3.
        exponentialDenominators.assign(stops.size(), 0.0);
        for (std::size_t i = 1; i < stops.size(); ++i) {
            // Both labels are narrowed before the subtraction, as locate does for its progress, so
            // that numerator and denominator agree.
            const float difference = float(label(i)) - float(label(i - 1));
            exponentialDenominators[i] =
                std::pow(double(exponentialBase), double(difference)) - 1.0;
        }
    }
}

// Reads the input as a float without building a full result. False means only that this short path
// cannot answer; the caller then goes to the full evaluation, which finds the actual error.
template <class T>
[[gnu::always_inline]] inline bool InterpolateImpl<T>::readInput(const EvaluationContext& params,
                                                                 float& x) const {
    double in;
    if (zoomInput) {
        if (!params.zoom)
            return false;
        in = double(*params.zoom);
    } else {
        ValueView input;
        // The local view hides the member of the same name, hence this->input.
        if (!childView(*this->input, params, input) || input.kind != ValueView::Kind::Number)
            return false;
        in = input.number;
    }
    x = static_cast<float>(in);
    // Both tests are preconditions of locate: it reads the last label, and NaN compares false with
    // every label.
    return !std::isnan(x) && !stops.empty();
}

// Finds the stops around x and the factor between them. Equal indexes mean that one output applies
// whole and nothing is blended. It needs at least one stop and an x that is not NaN.
template <class T>
[[gnu::always_inline]] inline InterpolateStop InterpolateImpl<T>::locate(float x) const {
    const std::size_t n = stops.size();
    // The first label above x; styles have a handful of stops, so a scan beats a search. Once
    // x is below the last label, the scan needs no bound.
    if (!(double(x) < label(n - 1)))
        return {n - 1, n - 1, 0.0};
    std::size_t upper = 0;
    // An x equal to a label passes it and makes it the lower stop. For labels 5, 10 and 15 and x =
    // 10, upper ends at 2 and lower is 1, the factor is 0, and the output at 10 is used alone.
    while (!(double(x) < label(upper)))
        ++upper;
    if (upper == 0)
        return {0, 0, 0.0};
    const std::size_t lower = upper - 1;
    double t;
    if (linear) {
        // The linear factor as the curve computes it, in single precision.
        const float difference = float(label(upper)) - float(label(lower));
        // Labels that differ as doubles can be the same float: 16777216 and 16777217 both become
        // 16777216, and the zero check avoids the division. Ordinarily, labels 10 and 20 with x =
        // 12.5 give 2.5 / 10 = 0.25.
        t = difference == 0.0f ? 0.0 : double((x - float(label(lower))) / difference);
    } else if (!exponentialDenominators.empty()) {
        // As the curve computes it, with the denominator computed once.
        const float difference = float(label(upper)) - float(label(lower));
        const float progress = x - float(label(lower));
        // With base 2, labels 10 and 12 and x = 11, this is (2^1 - 1) / 3, about 0.33, where a
        // linear curve would give 0.5.
        t = difference == 0.0f
                ? 0.0
                : double(float((std::pow(double(exponentialBase), double(progress)) - 1.0) /
                               exponentialDenominators[upper]));
    } else {
        // Reached by bezier curves, as the constructor sets neither linear nor the denominators
        // for them.
        t = interpolationFactor(label(lower), label(upper), x);
    }
    // At exactly 0 or 1 one output is enough, so the other one is not evaluated and cannot fail
    // the whole expression.
    if (t == 0.0)
        return {lower, lower, 0.0};
    if (t == 1.0)
        return {upper, upper, 0.0};
    return {lower, upper, t};
}

// Answers numbers and colours through views, without building a Value. It returns false for arrays
// and whenever an input or output does not fit, and leaves the error to the full evaluation.
template <class T>
bool InterpolateImpl<T>::evaluateView(const EvaluationContext& params, ValueView& out) const {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Color>) {
        float x;
        if (!readInput(params, x))
            return false;
        const InterpolateStop stop = locate(x);
        if (!literalValues.empty()) {
            out = ValueView::of(blendLiterals(stop));
            return true;
        }
        // With nothing to blend, the output's own view is passed on, and its kind is not checked
        // here.
        if (stop.lower == stop.upper)
            return output(stop.lower)->evaluateView(params, out);
        constexpr auto kind =
            std::is_same_v<T, double> ? ValueView::Kind::Number : ValueView::Kind::Color;
        ValueView a;
        ValueView b;
        // The kind is checked before the number or colour is read from the view, and the upper
        // output is evaluated only when the lower one fits.
        if (!output(stop.lower)->evaluateView(params, a) || a.kind != kind ||
            !output(stop.upper)->evaluateView(params, b) || b.kind != kind) {
            return false;
        }
        if constexpr (std::is_same_v<T, double>)
            out = ValueView::of(blend(a.number, b.number, stop.t));
        else
            out = ValueView::of(blendColor(a.rgba(), b.rgba(), stop.t));
        return true;
    } else {
        (void)params;
        (void)out;
        return false;
    }
}

template <class T>
[[gnu::always_inline]] inline T InterpolateImpl<T>::blendLiterals(
    const InterpolateStop& stop) const {
    if constexpr (std::is_same_v<T, double>) {
        if (stop.lower == stop.upper)
            return literalValues[stop.lower];
        return blend(literalValues[stop.lower], literalValues[stop.upper], stop.t);
    } else if constexpr (std::is_same_v<T, Color>) {
        if (stop.lower == stop.upper)
            return literalValues[stop.lower];
        return blendColor(literalValues[stop.lower], literalValues[stop.upper], stop.t);
    } else {
        (void)stop;
        // Only lets the template compile for arrays: the callers reach this method in their number
        // and colour branches alone.
        return T();
    }
}

// A zoom curve of literal outputs (the usual paint property) builds its result straight from
// the stops; the other paths are kept out of line, so that this one stays short.
template <class T>
EvaluationResult InterpolateImpl<T>::evaluate(const EvaluationContext& params) const {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Color>) {
        // Literal values imply at least one stop, so NaN is the only case left to rule out before
        // locate. A missing zoom goes to the other path, which reports it.
        if (zoomInput && !literalValues.empty() && params.zoom) {
            const float x = *params.zoom;
            if (!std::isnan(x))
                return EvaluationResult(std::in_place, blendLiterals(locate(x)));
        }
    }
    return evaluateOtherwise(params);
}

// Tries literal outputs with any input first, then views, then the full evaluation. Arrays go
// straight to the last, which accepts every case and turns failures into errors.
template <class T>
[[gnu::noinline]] EvaluationResult InterpolateImpl<T>::evaluateOtherwise(
    const EvaluationContext& params) const {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Color>) {
        if (float x; !literalValues.empty() && readInput(params, x))
            return EvaluationResult(std::in_place, blendLiterals(locate(x)));
        // Naming the class makes this a direct call instead of a virtual one.
        if (ValueView view; InterpolateImpl<T>::evaluateView(params, view))
            return toResult(view);
    }
    return outOfLine([&]() -> EvaluationResult {
        // Starts again from the input, because a false from the short paths does not say what went
        // wrong.
        const EvaluationResult evaluatedInput = input->evaluate(params);
        if (!evaluatedInput)
            return evaluatedInput;
        if (!evaluatedInput->template is<double>()) {
            return EvaluationError{"Expected value to be of type number, but found " +
                                   type::toString(typeOf(*evaluatedInput)) + " instead."};
        }
        const float x = static_cast<float>(evaluatedInput->template get<double>());
        if (std::isnan(x))
            return EvaluationError{"Input is not a number."};
        if (stops.empty())
            return EvaluationError{"No stops in exponential curve."};

        const auto upper = stopAbove(stops, double(x));
        // Outside the range of labels, the nearest output is returned as it is, with no blend and
        // no type check.
        if (upper == stops.end())
            return stops.rbegin()->second->evaluate(params);
        if (upper == stops.begin())
            return upper->second->evaluate(params);
        const auto lower = std::prev(upper);
        const double t = interpolationFactor(lower->first, upper->first, x);
        if (t == 0.0)
            return lower->second->evaluate(params);
        if (t == 1.0)
            return upper->second->evaluate(params);

        // Both outputs are evaluated before either type is checked, so an evaluation error in the
        // upper output is reported ahead of a type mismatch in the lower one.
        const ChildValue lowerValue(*lower->second, params);
        if (!lowerValue)
            return lowerValue.error();
        const ChildValue upperValue(*upper->second, params);
        if (!upperValue)
            return upperValue.error();
        auto mismatch = [](const Value& v) {
            return EvaluationError{std::string("Expected value to be of type ") +
                                   interpolatedTypeName<T>() + ", but found " +
                                   type::toString(typeOf(v)) + " instead."};
        };
        if (!lowerValue->template is<T>())
            return mismatch(*lowerValue);
        if (!upperValue->template is<T>())
            return mismatch(*upperValue);
        const T& a = lowerValue->template get<T>();
        const T& b = upperValue->template get<T>();
        if constexpr (std::is_same_v<T, double>) {
            return blend(a, b, t);
        } else if constexpr (std::is_same_v<T, Color>) {
            return Color{float(blend(a.r, b.r, t)), float(blend(a.g, b.g, t)),
                         float(blend(a.b, b.b, t)), float(blend(a.a, b.a, t))};
        } else {
            ValueArray result;
            result.reserve(a.size());
            // Blends item by item, and the result has the lower array's length. An upper array
            // that ends earlier, or an item that is not a number, gives an error. At a factor of
            // 0.5, [0, 10] and [10, 20] give [5, 15].
            for (std::size_t k = 0; k < a.size(); ++k) {
                if (k >= b.size() || !a[k].template is<double>() || !b[k].template is<double>()) {
                    return EvaluationError{"Expected value to be of type array<number>."};
                }
                result.emplace_back(
                    blend(a[k].template get<double>(), b[k].template get<double>(), t));
            }
            return result;
        }
    });
}

// The member templates are defined in this source file, so the instantiations that create uses are
// made here. A further output type needs its own line.
template class InterpolateImpl<double>;
template class InterpolateImpl<Color>;
template class InterpolateImpl<ValueArray>;

// Picks the implementation by output type and reports an error for types that cannot be blended,
// such as text.
ParseResult Interpolate::create(type::Type type, InterpolationCurve curve,
                                std::unique_ptr<Expression> input, Stops stops,
                                ParsingContext& ctx) {
    if (type.is<type::NumberType>()) {
        return std::make_unique<InterpolateImpl<double>>(std::move(type), curve, std::move(input),
                                                         std::move(stops));
    }
    if (type.is<type::ColorType>()) {
        return std::make_unique<InterpolateImpl<Color>>(std::move(type), curve, std::move(input),
                                                        std::move(stops));
    }
    // An array must hold numbers and have a fixed length, so that the outputs of all stops can be
    // paired item by item.
    if (const auto* array = std::get_if<type::Array>(&type);
        array && array->itemType().is<type::NumberType>() && array->N) {
        return std::make_unique<InterpolateImpl<ValueArray>>(std::move(type), curve,
                                                             std::move(input), std::move(stops));
    }
    ctx.error("Type " + type::toString(type) + " is not interpolatable.");
    return std::nullopt;
}

ParseResult Interpolate::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (n <= 1) {
        ctx.error("Expected an interpolation type expression.");
        return std::nullopt;
    }
    const Convertible interpolation = arrayMember(value, 1);
    if (!isArray(interpolation) || arrayLength(interpolation) == 0) {
        ctx.error("Expected an interpolation type expression.");
        return std::nullopt;
    }
    // A name that is not text matches none of the branches and ends in the unknown type error.
    const std::string_view name =
        toStringView(arrayMember(interpolation, 0)).value_or(std::string_view());
    InterpolationCurve curve = ExponentialCurve{1.0};
    if (name == "linear") {
        curve = ExponentialCurve{1.0};
    } else if (name == "exponential") {
        // Exactly one argument is accepted; a missing base, a surplus argument and a base that is
        // not a number all give the same error.
        const auto base = arrayLength(interpolation) == 2 ? toDouble(arrayMember(interpolation, 1))
                                                          : std::nullopt;
        if (!base) {
            ctx.error("Exponential interpolation requires a numeric base.", 1, 1);
            return std::nullopt;
        }
        curve = ExponentialCurve{*base};
    } else if (name == "cubic-bezier") {
        std::optional<double> p[4];
        bool valid = arrayLength(interpolation) == 5;
        // Stops at the first bad argument. Each value is tested for presence before it is read,
        // and both bounds, 0 and 1, are allowed.
        for (std::size_t i = 0; valid && i < 4; ++i) {
            p[i] = toDouble(arrayMember(interpolation, i + 1));
            valid = p[i] && *p[i] >= 0 && *p[i] <= 1;
        }
        if (!valid) {
            ctx.error(
                "Cubic bezier interpolation requires four numeric arguments with values between 0 "
                "and 1.",
                1);
            return std::nullopt;
        }
        curve = BezierCurve{util::UnitBezier(*p[0], *p[1], *p[2], *p[3])};
    } else {
        ctx.error("Unknown interpolation type " + std::string(name), 1, 0);
        return std::nullopt;
    }

    // From here on n is odd and at least 5, so index 2 exists and n - 3 splits evenly into pairs.
    if (!checkArguments(n, ctx))
        return std::nullopt;
    auto input = ctx.parse(arrayMember(value, 2), 2, type::Number);
    if (!input)
        return std::nullopt;
    std::optional<type::Type> outputType = initialOutputType(ctx);
    Stops stops;
    stops.reserve((n - 3) / 2);
    if (!parseStops(value, ctx, outputType, stops, "interpolate"))
        return std::nullopt;
    // The output type is set by now: either it was expected, or the first of the guaranteed pairs
    // supplied it.
    return create(std::move(*outputType), curve, std::move(*input), std::move(stops), ctx);
}

void Interpolate::eachChild(ChildVisitor visit) const {
    visit(*input);
    for (const auto& [label, output] : stops)
        visit(*output);
}

bool Interpolate::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Interpolate)
        return false;
    const auto& rhs = static_cast<const Interpolate&>(other);
    // Comparing the sizes first lets the loop below advance both iterators while testing only one
    // for its end.
    if (!(curve == rhs.curve) || !(*input == *rhs.input) || stops.size() != rhs.stops.size())
        return false;
    for (auto a = stops.begin(), b = rhs.stops.begin(); a != stops.end(); ++a, ++b) {
        if (a->first != b->first || !(*a->second == *b->second))
            return false;
    }
    return true;
}

// Joins the possible outputs of the stops in label order and keeps duplicates.
std::vector<std::optional<Value>> Interpolate::possibleOutputs() const {
    std::vector<std::optional<Value>> result;
    for (const auto& [label, output] : stops) {
        auto outputs = output->possibleOutputs();
        result.insert(result.end(), outputs.begin(), outputs.end());
    }
    return result;
}

FeatureValue Interpolate::serialize() const {
    // A base of exactly 1 is written as "linear", even if it was given as "exponential". For a
    // bezier curve the control points are worked back from the polynomial coefficients: cx = 0.75
    // and bx = 0.75 give a first x of 0.75 / 3 = 0.25 and a second of (0.75 + 0.75 + 0.75) / 3 =
    // 0.75.
    std::vector<FeatureValue> curveForm = std::visit(
        [](const auto& c) -> std::vector<FeatureValue> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, ExponentialCurve>) {
                if (c.base == 1.0)
                    return {std::string("linear")};
                return {std::string("exponential"), c.base};
            } else {
                const auto& b = c.bezier;
                return {std::string("cubic-bezier"), b.cx / 3.0, b.cy / 3.0,
                        (b.cx + (b.bx + (3.0 * b.cx) / 3.0)) / 3.0,
                        (b.cy + (b.by + (3.0 * b.cy) / 3.0)) / 3.0};
            }
        },
        curve);
    std::vector<FeatureValue> serialized{std::string("interpolate"), std::move(curveForm),
                                         input->serialize()};
    for (const auto& [label, output] : stops) {
        serialized.emplace_back(label);
        serialized.push_back(output->serialize());
    }
    return serialized;
}

// --- Step ---

ParseResult Step::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    if (!checkArguments(n, ctx))
        return std::nullopt;
    // The form is ["step", input, first output, label, output, ...], so the input comes one place
    // earlier than in "interpolate".
    auto input = ctx.parse(arrayMember(value, 1), 1, type::Number);
    if (!input)
        return std::nullopt;
    std::optional<type::Type> outputType = initialOutputType(ctx);
    Stops stops;
    auto first = ctx.parse(arrayMember(value, 2), 2, outputType);
    if (!first)
        return std::nullopt;
    if (!outputType)
        outputType = (*first)->getType();
    // One stop for the first output plus one per pair: a length of 7 gives 3 stops.
    stops.reserve((n - 1) / 2);
    // The first output has no label in the style. Minus infinity makes it an ordinary stop that
    // covers every input below the first written label.
    stops.emplace_back(-std::numeric_limits<double>::infinity(), std::move(*first));
    if (!parseStops(value, ctx, outputType, stops, "step"))
        return std::nullopt;
    return std::make_unique<Step>(*outputType, std::move(*input), std::move(stops));
}

EvaluationResult Step::evaluate(const EvaluationContext& params) const {
    const EvaluationResult evaluatedInput = input->evaluate(params);
    if (!evaluatedInput)
        return evaluatedInput;
    if (!evaluatedInput->is<double>()) {
        return EvaluationError{"Expected value to be of type number, but found " +
                               type::toString(typeOf(*evaluatedInput)) + " instead."};
    }
    const float x = static_cast<float>(evaluatedInput->get<double>());
    if (std::isnan(x))
        return EvaluationError{"Input is not a number."};
    if (stops.empty())
        return EvaluationError{"No stops in step curve."};
    // The output in force is that of the stop just before the first label above x. In ["step",
    // input, a, 5, b], x = 4 gives a, while x = 5 already gives b.
    const auto upper = stopAbove(stops, double(x));
    if (upper == stops.end())
        return stops.rbegin()->second->evaluate(params);
    if (upper == stops.begin())
        return upper->second->evaluate(params);
    return std::prev(upper)->second->evaluate(params);
}

void Step::eachChild(ChildVisitor visit) const {
    visit(*input);
    for (const auto& [label, output] : stops)
        visit(*output);
}

bool Step::operator==(const Expression& other) const {
    if (other.getKind() != Kind::Step)
        return false;
    const auto& rhs = static_cast<const Step&>(other);
    if (!(*input == *rhs.input) || stops.size() != rhs.stops.size())
        return false;
    for (auto a = stops.begin(), b = rhs.stops.begin(); a != stops.end(); ++a, ++b) {
        if (a->first != b->first || !(*a->second == *b->second))
            return false;
    }
    return true;
}

std::vector<std::optional<Value>> Step::possibleOutputs() const {
    std::vector<std::optional<Value>> result;
    for (const auto& [label, output] : stops) {
        auto outputs = output->possibleOutputs();
        result.insert(result.end(), outputs.begin(), outputs.end());
    }
    return result;
}

FeatureValue Step::serialize() const {
    std::vector<FeatureValue> serialized{std::string("step"), input->serialize()};
    for (const auto& [label, output] : stops) {
        // Leaves out the minus infinity that parsing gave the first output, so that the written
        // form can be parsed again.
        if (label > -std::numeric_limits<double>::infinity())
            serialized.emplace_back(label);
        serialized.push_back(output->serialize());
    }
    return serialized;
}

}  // namespace map::style::expression
