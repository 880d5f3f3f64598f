/*
 * Holds the nodes for variable scopes: Let owns the bindings and a body, and Var stands for one
 * use of a binding. Evaluating a Let runs just its body; a bound expression runs when evaluation
 * reaches a Var that points to it. Both nodes take their type from the expression they forward to.
 */
#pragma once

#include "map/style/expression/ParsingContext.h"

#include <map>

namespace map::style::expression {

/// Binds names to expressions for its body ("let").
class Let final : public Expression {
public:
    using Bindings = std::map<std::string, std::shared_ptr<Expression>>;

    // The base is initialised first, so result_ is read for its type before the member initialiser
    // moves it away. It must not be null.
    Let(Bindings bindings_, std::unique_ptr<Expression> result_)
        : Expression(Kind::Let, result_->getType()),
          bindings(std::move(bindings_)),
          result(std::move(result_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override {
        return result->evaluate(params);
    }
    void eachChild(ChildVisitor visit) const override;
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override {
        return result->possibleOutputs();
    }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "let"; }

    const Expression* getResult() const { return result.get(); }

private:
    Bindings bindings;
    std::unique_ptr<Expression> result;
};

/// Refers to a binding of an enclosing "let" ("var").
class Var final : public Expression {
public:
    Var(std::string name_, std::shared_ptr<Expression> value_)
        : Expression(Kind::Var, value_->getType()),
          name(std::move(name_)),
          value(std::move(value_)) {}

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override {
        // Nothing is cached here: each use of the variable evaluates the bound expression again.
        return value->evaluate(params);
    }
    // The bound expression is visited as a child of its Let, so visiting it here too would repeat
    // it for each use.
    void eachChild(ChildVisitor) const override {}
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {std::nullopt}; }
    FeatureValue serialize() const override {
        // Writes the name alone; the definition is written by the enclosing Let.
        return std::vector<FeatureValue>{std::string("var"), name};
    }
    std::string getOperator() const override { return "var"; }

    const std::shared_ptr<Expression>& getBoundExpression() const { return value; }

private:
    std::string name;
    // Shared with the Let that binds it and with other uses of the same name.
    std::shared_ptr<Expression> value;
};

}  // namespace map::style::expression
