#pragma once

#include "map/style/expression/CompoundExpression.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/ParsingContext.h"
#include "map/tile/GeometryTileFeature.h"

namespace map::style::expression {

/// First argument that is not null ("coalesce").
class Coalesce final : public Expression {
public:
    using Args = std::vector<std::unique_ptr<Expression>>;

    Coalesce(type::Type type_, Args args_)
        : Expression(Kind::Coalesce, std::move(type_)), args(std::move(args_)) {
        images = getType().is<type::ImageType>();
        for (const auto& arg : args)
            argKeys.push_back(featureGetKey(*arg));
    }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

    EvaluationResult evaluate(const EvaluationContext& params) const override;
    bool evaluateView(const EvaluationContext& params, ValueView& out) const override;
    void eachChild(ChildVisitor visit) const override {
        for (const auto& arg : args)
            visit(*arg);
    }
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override;
    std::string getOperator() const override { return "coalesce"; }

    /// The view path, inline for nodes that hold a coalesce (an asserted "coalesce" of a
    /// property and a default is the usual way styles read an optional number).
    [[gnu::always_inline]] bool view(const EvaluationContext& params, ValueView& out) const {
        if (images)
            return false;
        out = ValueView::null();
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!inputView(*args[i], argKeys[i], params, out))
                return false;
            if (out.kind != ValueView::Kind::Null)
                break;
        }
        return true;
    }

    std::size_t getLength() const { return args.size(); }
    const Expression* getChild(std::size_t i) const { return args.at(i).get(); }

private:
    Args args;
    // Per argument, its key when it is a "get" of a literal key (read straight from the feature).
    std::vector<const PropertyKey*> argKeys;
    bool images = false;
};

}  // namespace map::style::expression
