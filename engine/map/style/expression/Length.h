/*
 * Takes one input expression, fixes the result type to Number whatever the input's type, and shows
 * the input to visitors as the single child.
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Number of elements of an array or bytes of a string ("length").
class Length final : public Expression {
public:
    explicit Length(std::unique_ptr<Expression> input_)
        : Expression(Kind::Length, type::Number), input(std::move(input_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    // The input is dereferenced without a check, so the constructor must be given a non-null
    // expression.
    void eachChild(ChildVisitor visit) const override { visit(*input); }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    std::string getOperator() const override { return "length"; }

private:
    std::unique_ptr<Expression> input;
};

}  // namespace map::style::expression
