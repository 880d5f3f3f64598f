#pragma once

#include "map/style/expression/ParsingContext.h"
#include "map/util/UnitBezier.h"

#include <algorithm>
#include <vector>

namespace map::style::expression {

struct ExponentialCurve {
    double base;
    friend bool operator==(const ExponentialCurve&, const ExponentialCurve&) = default;
};
struct BezierCurve {
    util::UnitBezier bezier;
    friend bool operator==(const BezierCurve&, const BezierCurve&) = default;
};
using InterpolationCurve = std::variant<ExponentialCurve, BezierCurve>;

/// Label and output pairs in strictly ascending order of label.
using Stops = std::vector<std::pair<double, std::unique_ptr<Expression>>>;

/// The first stop whose label is above x.
inline Stops::const_iterator stopAbove(const Stops& stops, double x) {
    return std::upper_bound(stops.begin(), stops.end(), x,
                            [](double v, const Stops::value_type& stop) { return v < stop.first; });
}

/// Blends the outputs of the two stops around the input ("interpolate").
class Interpolate : public Expression {
public:
    Interpolate(type::Type type_, InterpolationCurve curve_, std::unique_ptr<Expression> input_,
                Stops stops_)
        : Expression(Kind::Interpolate, std::move(type_)),
          curve(curve_),
          input(std::move(input_)),
          stops(std::move(stops_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);
    static ParseResult create(type::Type type, InterpolationCurve curve,
                              std::unique_ptr<Expression> input, Stops stops, ParsingContext& ctx);

    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "interpolate"; }

    const InterpolationCurve& getCurve() const { return curve; }
    const Expression& getInput() const { return *input; }
    const Stops& getStops() const { return stops; }

    /// Factor t of x between two labels under the curve.
    double interpolationFactor(double lower, double upper, float x) const;

protected:
    const InterpolationCurve curve;
    const std::unique_ptr<Expression> input;
    const Stops stops;
};

inline ParseResult parseInterpolate(const Convertible& value, ParsingContext& ctx) {
    return Interpolate::parse(value, ctx);
}

/// Where an input falls among the stops: between lower and upper at factor t, or on the one
/// stop lower == upper (t 0), whose output is then the result as it is.
struct InterpolateStop {
    std::size_t lower;
    std::size_t upper;
    double t;
};

/// The interpolation for one output kind: double, map::Color or an array of numbers (ValueArray).
template <class T>
class InterpolateImpl final : public Interpolate {
public:
    InterpolateImpl(type::Type type_, InterpolationCurve curve_, std::unique_ptr<Expression> input_,
                    Stops stops_);
    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;

private:
    // The input as a float; false when it is missing, not a number or NaN, or there are no stops.
    EvaluationResult evaluateOtherwise(const EvaluationContext& params) const;
    bool readInput(const EvaluationContext& params, float& x) const;
    InterpolateStop locate(float x) const;
    T blendLiterals(const InterpolateStop& stop) const;

    const Expression* output(std::size_t i) const { return stops[i].second.get(); }

    double label(std::size_t i) const { return stops[i].first; }

    // The outputs' values when every one is a literal of kind T.
    std::vector<T> literalValues;
    // The input is ["zoom"], read from the context without a call.
    bool zoomInput = false;
    // The curve is linear: the factor is computed here without the curve dispatch.
    bool linear = false;
    // For an exponential curve: its base as a float, and per stop the denominator
    // base^(label - previous label) - 1 of the factor, which depends on the labels only.
    float exponentialBase = 0.0f;
    std::vector<double> exponentialDenominators;
};

}  // namespace map::style::expression
