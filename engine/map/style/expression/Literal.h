#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// A constant value.
class Literal final : public Expression {
public:
    explicit Literal(Value value_)
        : Expression(Kind::Literal, typeOf(value_)), value(std::move(value_)) {}
    Literal(const type::Array& type_, ValueArray value_)
        : Expression(Kind::Literal, type_), value(std::move(value_)) {}

    EvaluationResult evaluate(const EvaluationContext&) const override { return value; }
    bool evaluateView(const EvaluationContext&, ValueView& out) const override {
        return ValueView::from(value, out);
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
};

/// Plain JSON data as a value; none only for data nested too deeply.
std::optional<Value> parseValue(const Convertible& value, ParsingContext& ctx,
                                std::size_t depth = 0);

}  // namespace map::style::expression
