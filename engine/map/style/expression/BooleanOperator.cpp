/*
 * Parses, evaluates and compares the "any" and "all" operators from one template, with IsAll as
 * the switch. Evaluation first tries the view path, which answers without building results for the
 * inputs. If some input has no view, evaluation starts again at the first input with full results,
 * and that pass is the one that reports errors.
 */
#include "map/style/expression/BooleanOperator.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/OutOfLine.h"

namespace map::style::expression {

template <bool IsAll>
ParseResult BooleanOperator<IsAll>::parse(const Convertible& value, ParsingContext& ctx) {
    const std::size_t n = arrayLength(value);
    std::vector<std::unique_ptr<Expression>> inputs;
    inputs.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i) {
        auto input = ctx.parse(arrayMember(value, i), i, type::Boolean);
        if (!input)
            return std::nullopt;
        inputs.push_back(std::move(*input));
    }
    return std::make_unique<BooleanOperator<IsAll>>(std::move(inputs));
}

// Inlined into evaluate, so that a root evaluation makes one call less.
template <bool IsAll>
[[gnu::always_inline]] inline bool BooleanOperator<IsAll>::evaluateView(
    const EvaluationContext& params, ValueView& out) const {
    // With no inputs the loop is skipped and the result is IsAll: true for "all", false for "any".
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        bool value;
        // inputTests is either empty or as long as inputs, so one index serves both.
        if (!conditionView(inputTests.empty() ? nullptr : &inputTests[i], *inputs[i], params,
                           value)) {
            return false;
        }
        // An input that differs from IsAll decides the result: a false under "all", a true under
        // "any".
        if (IsAll != value) {
            out = ValueView::of(value);
            return true;
        }
    }
    out = ValueView::of(IsAll);
    return true;
}

template <bool IsAll>
[[gnu::flatten]] EvaluationResult BooleanOperator<IsAll>::evaluate(
    const EvaluationContext& params) const {
    if (ValueView view; BooleanOperator::evaluateView(params, view))
        return toResult(view);
    return outOfLine([&]() -> EvaluationResult {
        for (const auto& input : inputs) {
            const EvaluationResult result = input->evaluate(params);
            if (!result)
                return result;
            // A value that is not a boolean counts as false here.
            const bool value = result->is<bool>() && result->get<bool>();
            if (IsAll && !value)
                return false;
            if (!IsAll && value)
                return true;
        }
        return IsAll;
    });
}

template <bool IsAll>
bool BooleanOperator<IsAll>::operator==(const Expression& other) const {
    if (other.getKind() != getKind())
        return false;
    // The kind differs between "any" and "all", so the check above makes this cast valid.
    const auto& rhs = static_cast<const BooleanOperator<IsAll>&>(other);
    if (inputs.size() != rhs.inputs.size())
        return false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!(*inputs[i] == *rhs.inputs[i]))
            return false;
    }
    return true;
}

template class BooleanOperator<false>;
template class BooleanOperator<true>;

}  // namespace map::style::expression
