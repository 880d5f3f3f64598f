#pragma once

#include "map/style/expression/Literal.h"

#include <optional>

namespace map::style::expression {

/// A child's value for reading only. A literal child is read in place, which
/// saves copying (and destroying) its value on every evaluation.
class ChildValue {
public:
    ChildValue(const Expression& child, const EvaluationContext& params) {
        if (child.getKind() == Kind::Literal)
            literal = &static_cast<const Literal&>(child).getValue();
        else
            result.emplace(child.evaluate(params));
    }

    explicit operator bool() const noexcept { return literal || static_cast<bool>(*result); }
    const Value& operator*() const { return literal ? *literal : **result; }
    const Value* operator->() const { return &operator*(); }
    const EvaluationError& error() const { return result->error(); }

private:
    const Value* literal = nullptr;
    std::optional<EvaluationResult> result;
};

}  // namespace map::style::expression
