#pragma once

#include "map/style/expression/Comparison.h"
#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// "any" (IsAll false) and "all" (IsAll true), evaluated left to right with short circuit.
template <bool IsAll>
class BooleanOperator final : public Expression {
public:
    explicit BooleanOperator(std::vector<std::unique_ptr<Expression>> inputs_)
        : Expression(IsAll ? Kind::All : Kind::Any, type::Boolean), inputs(std::move(inputs_)) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const FeatureTest test = featureTestOf(*inputs[i]);
            if (test.kind != FeatureTest::Kind::None) {
                inputTests.resize(inputs.size());
                inputTests[i] = test;
            }
        }
    }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override {
        for (const auto& input : inputs)
            visit(*input);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {{true}, {false}}; }
    std::string getOperator() const override { return IsAll ? "all" : "any"; }

private:
    std::vector<std::unique_ptr<Expression>> inputs;
    // Per input, the input when it is a test read from the feature in place, answered here;
    // empty when no input is one.
    std::vector<FeatureTest> inputTests;
};

using Any = BooleanOperator<false>;
using All = BooleanOperator<true>;

extern template class BooleanOperator<false>;
extern template class BooleanOperator<true>;

}  // namespace map::style::expression
