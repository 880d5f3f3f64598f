#pragma once

#include "map/style/expression/ParsingContext.h"

namespace map::style::expression {

/// A constant value.
class Literal final : public Expression {
public:
    explicit Literal(Value value_)
        : Expression(Kind::Literal, typeOf(value_)), value(std::move(value_)) {
        hasView = ValueView::from(value, view);
    }
    /// A number, built without going through a general value.
    Literal(std::in_place_type_t<double>, double number)
        : Expression(Kind::Literal, type::Number),
          value(std::in_place_type<double>, number),
          view(ValueView::of(number)),
          hasView(true) {}
    /// A text, built in place from the JSON text without an intermediate value.
    Literal(std::in_place_type_t<std::string>, std::string_view text)
        : Expression(Kind::Literal, type::String), value(std::in_place_type<std::string>, text) {
        hasView = ValueView::from(value, view);
    }
    /// A colour, built without going through a general value.
    explicit Literal(const Color& color)
        : Expression(Kind::Literal, type::Color),
          value(std::in_place_type<Color>, color),
          view(ValueView::of(color)),
          hasView(true) {}
    Literal(const type::Array& type_, ValueArray value_)
        : Expression(Kind::Literal, type_), value(std::move(value_)) {}
    // The view may point into the value's own text, so a literal stays where it was built.
    Literal(const Literal&) = delete;
    Literal& operator=(const Literal&) = delete;

    EvaluationResult evaluate(const EvaluationContext&) const override { return value; }
    bool evaluateView(const EvaluationContext&, ValueView& out) const override {
        if (!hasView)
            return false;
        out = view;
        return true;
    }
    void eachChild(ChildVisitor) const override {}
    bool operator==(const Expression& other) const override;
    std::vector<std::optional<Value>> possibleOutputs() const override { return {value}; }
    FeatureValue serialize() const override;
    std::string getOperator() const override { return "literal"; }

    const Value& getValue() const { return value; }
    /// The kept view of the value; null for kinds a view cannot hold.
    const ValueView* getView() const noexcept { return hasView ? &view : nullptr; }

    static ParseResult parse(const Convertible& value, ParsingContext& ctx);

private:
    Value value;
    ValueView view;
    bool hasView = false;
};

/// A child's view: a literal's kept view read without a virtual call, else the child's own
/// evaluateView. Most outputs of case, match and coalesce and most comparison operands are
/// literals.
inline bool childView(const Expression& child, const EvaluationContext& params, ValueView& out) {
    if (child.getKind() == Kind::Literal)
        return static_cast<const Literal&>(child).Literal::evaluateView(params, out);
    return child.evaluateView(params, out);
}

/// A child's view where the child may be a "get" of a literal key (key not null): the
/// property is then read from the feature here, as that call would give it.
template <class Feature = GeometryTileFeature>
[[gnu::always_inline]] inline bool inputView(const Expression& child, const PropertyKey* key,
                                             const EvaluationContext& params, ValueView& out) {
    if (!key)
        return childView(child, params, out);
    const Feature* feature = params.feature;
    if (!feature)
        return false;
    const FeatureValue* property = feature->findProperty(*key);
    if (!property) {
        out = ValueView::null();
        return true;
    }
    return ValueView::from(*property, out);
}

/// Plain JSON data as a value; none only for data nested too deeply.
std::optional<Value> parseValue(const Convertible& value, ParsingContext& ctx,
                                std::size_t depth = 0);

}  // namespace map::style::expression
