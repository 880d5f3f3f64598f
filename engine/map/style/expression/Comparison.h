#pragma once

#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/FeatureTest.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// "==", "!=", "<", ">", "<=", ">=" without a collator.
class BasicComparison final : public Expression {
public:
    using CompareFunction = bool (*)(const Value&, const Value&);

    BasicComparison(std::string op_, std::unique_ptr<Expression> lhs_,
                    std::unique_ptr<Expression> rhs_);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override {
        visit(*lhs);
        visit(*rhs);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {{true}, {false}}; }
    std::string getOperator() const override { return op; }

    const std::string& getOp() const { return op; }
    /// The comparison as a test read from the feature in place, when it is one (a property or
    /// the geometry type's name compared with a literal text).
    const FeatureTest* featureTest() const {
        return keyTextEquality || geometryEquality ? &inPlace : nullptr;
    }

private:
    bool keyTextView(const EvaluationContext& params, ValueView& out) const;
    bool literalView(const EvaluationContext& params, ValueView& out) const;
    bool generalView(const EvaluationContext& params, ValueView& out) const;

public:
    const Expression& getLhs() const { return *lhs; }
    const Expression& getRhs() const { return *rhs; }

    /// Builds a BasicComparison or a CollatorComparison.
    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

private:
    std::string op;
    CompareFunction compare;
    std::unique_ptr<Expression> lhs;
    std::unique_ptr<Expression> rhs;
    bool checkTypesAtRuntime;
    // Views of literal operands, read without a call (most filters compare with a literal).
    ValueView lhsLiteral;
    ValueView rhsLiteral;
    bool lhsIsLiteral = false;
    bool rhsIsLiteral = false;
    // Keys of operands that are a "get" of a literal key, read straight from the feature.
    const PropertyKey* lhsKey = nullptr;
    const PropertyKey* rhsKey = nullptr;
    // "==" or "!=" of exactly one literal operand (the usual filter): the other operand with
    // its key, the literal's view, and whether a match gives true ("==") or false ("!=").
    bool literalEquality = false;
    // That operand is ["geometry-type"] (answered by inPlace from a table per geometry type).
    bool geometryEquality = false;
    // That operand is a "get" of a literal key and the literal is a text.
    bool keyTextEquality = false;
    bool matchGives = false;
    const Expression* variable = nullptr;
    const PropertyKey* variableKey = nullptr;
    ValueView literal;
    FeatureTest inPlace;  // when keyTextEquality or geometryEquality
};

/// The comparisons of texts under a collator.
class CollatorComparison final : public Expression {
public:
    using CompareFunction = bool (*)(const std::string&, const std::string&, const Collator&);

    CollatorComparison(std::string op_, std::unique_ptr<Expression> lhs_,
                       std::unique_ptr<Expression> rhs_, std::unique_ptr<Expression> collator_);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    void eachChild(ChildVisitor visit) const override {
        visit(*lhs);
        visit(*rhs);
        visit(*collator);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {{true}, {false}}; }
    std::string getOperator() const override { return op; }

private:
    std::string op;
    CompareFunction compare;
    std::unique_ptr<Expression> lhs;
    std::unique_ptr<Expression> rhs;
    std::unique_ptr<Expression> collator;
    bool checkTypesAtRuntime;
};

/// The condition as a test read from the feature in place ("has" of a literal key, a property or
/// the geometry type compared with a literal text); Kind::None for any other condition.
FeatureTest featureTestOf(const Expression& condition);

/// Whether a condition holds, through its test read in place when it has one (test not null
/// and of a kind), else through the condition's view; false when neither can answer, and the
/// full evaluation then decides.
[[gnu::always_inline]] inline bool conditionView(const FeatureTest* test,
                                                 const Expression& condition,
                                                 const EvaluationContext& params, bool& holds) {
    if (test && test->kind != FeatureTest::Kind::None) {
        if (!params.feature)
            return false;
        const int result = test->apply(*params.feature);
        holds = result > 0;
        return result >= 0;
    }
    ValueView value;
    if (!childView(condition, params, value))
        return false;
    holds = value.kind == ValueView::Kind::Boolean && value.boolean;
    return true;
}

/// Plain comparator for an operator text; null for other texts.
BasicComparison::CompareFunction comparatorFor(std::string_view op);

inline ParseResult parseComparison(const Convertible& value, ParsingContext& ctx) {
    return BasicComparison::parse(value, ctx);
}

}  // namespace map::style::expression
