/*
 * Declares the node for an image looked up by name: its single child yields the name, evaluation
 * builds on it with the context, and serialization wraps the child's own form as ["image", name].
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// An image by name, available when the context lists it ("image").
class ImageExpression final : public Expression {
public:
    explicit ImageExpression(std::unique_ptr<Expression> imageName_)
        : Expression(Kind::ImageExpression, type::Image), imageName(std::move(imageName_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override { visit(*imageName); }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    FeatureValue serialize() const override {
        return std::vector<FeatureValue>{std::string("image"), imageName->serialize()};
    }
    std::string getOperator() const override { return "image"; }

private:
    // Dereferenced without a check by eachChild and serialize, so it must not be null.
    std::shared_ptr<Expression> imageName;
};

}  // namespace map::style::expression
