/*
 * Declares the expression node for rich text: each section keeps a content expression and up to
 * three optional styling expressions, and the node owns the list of sections. Parsing yields the
 * node, and evaluation works on its sections for a given context.
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// One content of "format" with its options.
struct FormatExpressionSection {
    explicit FormatExpressionSection(std::unique_ptr<Expression> content_)
        : content(std::move(content_)) {}

    // Takes over the constructor's unique pointer; copies of a section share the expression
    // instead of cloning it.
    std::shared_ptr<Expression> content;
    // An empty optional means that the option was not given.
    std::optional<std::shared_ptr<Expression>> fontScale;
    std::optional<std::shared_ptr<Expression>> textFont;
    std::optional<std::shared_ptr<Expression>> textColor;
};

/// Rich text built from text and image sections ("format").
class FormatExpression final : public Expression {
public:
    explicit FormatExpression(std::vector<FormatExpressionSection> sections_)
        : Expression(Kind::FormatExpression, type::Formatted), sections(std::move(sections_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "format"; }

private:
    std::vector<FormatExpressionSection> sections;
};

}  // namespace map::style::expression
