#pragma once

#include "map/style/expression/Coalesce.h"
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
        if (inputs.size() == 1 && inputs[0]->getKind() == Kind::Coalesce)
            coalesceInput = static_cast<const Coalesce*>(inputs[0].get());
    }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    FeatureValue serialize() const override;
    std::string getOperator() const override;

    /// The view path of an assertion of a single coalesce, inline; false when the assertion
    /// is of another form or its view path cannot answer.
    [[gnu::always_inline]] bool coalesceView(const EvaluationContext& params,
                                             ValueView& out) const {
        return coalesceInput && viewable && coalesceInput->view(params, out) && out.kind == wanted;
    }
    bool assertsCoalesce() const noexcept { return coalesceInput && viewable; }

private:
    std::vector<std::unique_ptr<Expression>> inputs;
    // The view kind of the asserted type; views hold no other asserted types.
    ValueView::Kind wanted = ValueView::Kind::Null;
    bool viewable = true;
    const Coalesce* coalesceInput = nullptr;  // the only input, when it is a coalesce
};

/// A child's view where the child may be an asserted coalesce, which is answered inline: styles
/// read an optional number as a coalesce of a property and a default, which the parser wraps
/// in an assertion of the expected type. Other children as childView answers them.
[[gnu::always_inline]] inline bool outputView(const Expression& child,
                                              const EvaluationContext& params, ValueView& out) {
    if (child.getKind() == Kind::Assertion) {
        const auto& assertion = static_cast<const Assertion&>(child);
        if (assertion.assertsCoalesce())
            return assertion.coalesceView(params, out);
    }
    return childView(child, params, out);
}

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
