#pragma once

#include "map/style/expression/Comparison.h"
#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// Output of the first branch whose condition holds ("case").
class Case final : public Expression {
public:
    using Branch = std::pair<std::unique_ptr<Expression>, std::unique_ptr<Expression>>;

    Case(type::Type type_, std::vector<Branch> branches_, std::unique_ptr<Expression> otherwise_)
        : Expression(Kind::Case, std::move(type_)),
          branches(std::move(branches_)),
          otherwise(std::move(otherwise_)) {
        for (std::size_t i = 0; i < branches.size(); ++i) {
            const FeatureTest test = featureTestOf(*branches[i].first);
            if (test.kind != FeatureTest::Kind::None) {
                conditionTests.resize(branches.size());
                conditionTests[i] = test;
            }
        }
    }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    std::string getOperator() const override { return "case"; }

private:
    std::vector<Branch> branches;
    std::unique_ptr<Expression> otherwise;
    // Per branch, its condition when it is a test read from the feature in place, answered
    // here; empty when no condition is one.
    std::vector<FeatureTest> conditionTests;
};

}  // namespace map::style::expression
