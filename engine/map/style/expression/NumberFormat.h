/*
 * Declares the expression node that turns a number into text, together with the free function that
 * does the fixed-point formatting. Parsing builds the node from its five operand expressions;
 * evaluation then works on the operands it owns.
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// A number as fixed-point text with six decimals ("number-format").
class NumberFormat final : public Expression {
public:
    // Takes ownership of all five operands. The result type is fixed to string here, so a parent
    // that expects a string accepts the node without an added assertion.
    NumberFormat(std::unique_ptr<Expression> number_, std::unique_ptr<Expression> locale_,
                 std::unique_ptr<Expression> currency_,
                 std::unique_ptr<Expression> minFractionDigits_,
                 std::unique_ptr<Expression> maxFractionDigits_)
        : Expression(Kind::NumberFormat, type::String),
          number(std::move(number_)),
          locale(std::move(locale_)),
          currency(std::move(currency_)),
          minFractionDigits(std::move(minFractionDigits_)),
          maxFractionDigits(std::move(maxFractionDigits_)) {}

    // Called through the parser table with the whole array, operator name included.
    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    // The single nullopt stands for an output that can't be listed in advance.
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "number-format"; }

private:
    std::unique_ptr<Expression> number;
    std::unique_ptr<Expression> locale;
    std::unique_ptr<Expression> currency;
    std::unique_ptr<Expression> minFractionDigits;
    std::unique_ptr<Expression> maxFractionDigits;
};

/// Six-decimal fixed text of a number; "nan", "inf" and "-inf" for the special values.
std::string formatFixed6(double number);

}  // namespace map::style::expression
