#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// A constant value.
class Literal final : public Expression {
public:
    explicit Literal(Value value_)
        : Expression(Kind::Literal, typeOf(value_)), value(std::move(value_)) {
        hasView = ValueView::from(value, view);
    }
    Literal(const type::Array& type_, ValueArray value_)
        : Expression(Kind::Literal, type_), value(std::move(value_)) {}
    // The view may point into the value's own text, so a literal stays where it was built.
    Literal(const Literal&) = delete;
    Literal& operator=(const Literal&) = delete;

    EvaluationResult evaluate(const EvaluationContext&) const override { return value; }
    bool evaluateView(const EvaluationContext&, ValueView& out) const override {
        if (!hasView)
            return false;
        out = view;
        return true;
    }
    void eachChild(const std::function<void(const Expression&)>&) const override {}
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {value}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "literal"; }

    const Value& getValue() const { return value; }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

private:
    Value value;
    ValueView view;
    bool hasView = false;
};

/// Plain JSON data as a value; none only for data nested too deeply.
std::optional<Value> parseValue(const Convertible& value, ParsingContext& ctx,
                                std::size_t depth = 0);

}  // namespace map::style::expression
