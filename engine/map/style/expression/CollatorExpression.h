/*
 * Declares the expression node that yields a collator from a case flag, a diacritic flag and an
 * optional locale, each held as a child expression that the node owns.
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Makes a collator from its options ("collator").
class CollatorExpression final : public Expression {
public:
    // The operands are moved into the node, which leaves the caller's pointers null.
    CollatorExpression(std::unique_ptr<Expression> caseSensitive_,
                       std::unique_ptr<Expression> diacriticSensitive_,
                       std::optional<std::unique_ptr<Expression>> locale_)
        : Expression(Kind::CollatorExpression, type::Collator),
          caseSensitive(std::move(caseSensitive_)),
          diacriticSensitive(std::move(diacriticSensitive_)),
          locale(std::move(locale_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "collator"; }

private:
    std::unique_ptr<Expression> caseSensitive;
    std::unique_ptr<Expression> diacriticSensitive;
    // Empty when the node was made without a locale, so test the optional before reaching for the
    // child.
    std::optional<std::unique_ptr<Expression>> locale;
};

}  // namespace map::style::expression
