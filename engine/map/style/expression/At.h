/*
 * Declares the node that reads one array element, with the index and the array each held as an
 * owned child expression.
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Element of an array by index ("at").
class At final : public Expression {
public:
    // The node's type is the item type of the input, read before input_ is moved into its member,
    // since the base is initialised first. An input_ of non-array type makes std::get throw.
    At(std::unique_ptr<Expression> index_, std::unique_ptr<Expression> input_)
        : Expression(Kind::At, std::get<type::Array>(input_->getType()).itemType()),
          index(std::move(index_)),
          input(std::move(input_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override {
        visit(*index);
        visit(*input);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    std::string getOperator() const override { return "at"; }

private:
    std::unique_ptr<Expression> index;
    std::unique_ptr<Expression> input;
};

}  // namespace map::style::expression
