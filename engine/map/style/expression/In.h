#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Whether a value occurs in an array or a text in a string ("in").
class In final : public Expression {
public:
    In(std::unique_ptr<Expression> needle_, std::unique_ptr<Expression> haystack_);

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override {
        visit(*needle);
        visit(*haystack);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {{true}, {false}}; }
    std::string getOperator() const override { return "in"; }

private:
    std::unique_ptr<Expression> needle;
    std::unique_ptr<Expression> haystack;
    // For a literal list: views of its items of the light kinds (the others never equal a
    // needle view), pointing into the literal that this expression owns.
    bool literalList = false;
    std::vector<ValueView> literalItems;
    const PropertyKey* needleKey;  // when the needle is a "get" of a literal key
};

}  // namespace map::style::expression
