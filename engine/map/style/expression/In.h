#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Whether a value occurs in an array or a text in a string ("in").
class In final : public Expression {
public:
    In(std::unique_ptr<Expression> needle_, std::unique_ptr<Expression> haystack_)
        : Expression(Kind::In, type::Boolean),
          needle(std::move(needle_)),
          haystack(std::move(haystack_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(const std::function<void(const Expression&)>& visit) const override {
        visit(*needle);
        visit(*haystack);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {{true}, {false}}; }
    std::string getOperator() const override { return "in"; }

private:
    std::unique_ptr<Expression> needle;
    std::unique_ptr<Expression> haystack;
};

}  // namespace map::style::expression
