#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Passes the first input whose value has the asserted type ("string", "number", "array", ...).
class Assertion final : public Expression {
public:
    Assertion(type::Type type_, std::vector<std::unique_ptr<Expression>> inputs_)
        : Expression(Kind::Assertion, std::move(type_)), inputs(std::move(inputs_)) {
        if (getType().is<type::NumberType>())
            wanted = ValueView::Kind::Number;
        else if (getType().is<type::StringType>())
            wanted = ValueView::Kind::String;
        else if (getType().is<type::BooleanType>())
            wanted = ValueView::Kind::Boolean;
        else
            viewable = false;
    }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    FeatureValue serialize() const override;
    std::string getOperator() const override;

private:
    std::vector<std::unique_ptr<Expression>> inputs;
    // The view kind of the asserted type; views hold no other asserted types.
    ValueView::Kind wanted = ValueView::Kind::Null;
    bool viewable = true;
};

/// One value converted to the target type as a coercion to that type converts it.
EvaluationResult coerceValue(const type::Type& target, const Value& value);

/// Converts the first input that converts to the target type ("to-number", "to-color", ...).
class Coercion final : public Expression {
public:
    Coercion(type::Type type_, std::vector<std::unique_ptr<Expression>> inputs_);

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    FeatureValue serialize() const override;
    std::string getOperator() const override;

private:
    EvaluationResult (*conversion)(const Value&);
    std::vector<std::unique_ptr<Expression>> inputs;
};

}  // namespace map::style::expression
