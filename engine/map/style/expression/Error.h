/*
 * A leaf node that carries a message and hands it back as the evaluation error each time it is
 * evaluated, whatever the context. It leaves evaluateView at its default, so callers fall back to
 * evaluate and get the message there.
 */
#pragma once

#include "map/style/expression/Expression.h"

namespace map::style::expression {

/// Placeholder that always fails evaluation with its message.
class Error final : public Expression {
public:
    explicit Error(std::string message_)
        : Expression(Kind::Error, type::Error), message(std::move(message_)) {}

    EvaluationResult evaluate(const EvaluationContext&) const override {
        return EvaluationError{message};
    }
    void eachChild(ChildVisitor) const override {}
    bool operator==(const Expression& other) const override {
        return other.getKind() == Kind::Error;
    }
    // Empty, since no evaluation yields a value.
    std::vector<std::optional<Value>> possibleOutputs() const override { return {}; }
    std::string getOperator() const override { return "error"; }

private:
    std::string message;
};

}  // namespace map::style::expression
