/*
 * Declares an expression node that owns an input expression and a set of stops, both fixed at
 * construction, so evaluating it cannot replace either.
 */
#pragma once

#include "map/style/expression/Interpolate.h"

namespace map::style::expression {

/// Output of the greatest stop label not above the input ("step").
class Step final : public Expression {
public:
    Step(type::Type type_, std::unique_ptr<Expression> input_, Stops stops_)
        : Expression(Kind::Step, std::move(type_)),
          input(std::move(input_)),
          stops(std::move(stops_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "step"; }

    // Dereferences without a check, so the constructor must be given a non-null input.
    const Expression& getInput() const { return *input; }
    const Stops& getStops() const { return stops; }

private:
    // Being const, it cannot be moved out or reset, so references from getInput stay valid as long
    // as the node does.
    const std::unique_ptr<Expression> input;
    const Stops stops;
};

}  // namespace map::style::expression
