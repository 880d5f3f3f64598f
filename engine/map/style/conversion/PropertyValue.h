/*
 * Reads a style value into PropertyValue<T>. Undefined gives an empty value, a plain constant is
 * converted directly, and an expression or function object becomes a PropertyExpression<T>. Both
 * expression forms then share the same checks: data expressions may be refused, and an expression
 * that depends on nothing is reduced to its constant.
 */
#pragma once

// Conversion of a paint or layout value: undefined, a constant, an expression or a legacy
// function.

#include "map/style/PropertyValue.h"
#include "map/style/conversion/Constant.h"
#include "map/style/conversion/Function.h"
#include "map/style/expression/Literal.h"
#include "map/style/expression/ParsingContext.h"

namespace map::style::conversion {

/// The constant of a literal expression's value, read as the value type; none when it does
/// not fit.
template <class T>
std::optional<T> literalConstant(const expression::Value& value) {
    // Enumerations are asked for as strings in functionTypeOf, so their literal holds a name that
    // still has to be looked up; other value types are read from the literal directly.
    if constexpr (std::is_enum_v<T>) {
        if (!value.is<std::string>())
            return std::nullopt;
        return enumFromName<T>(value.get<std::string>());
    } else {
        return propertyValueFrom<T>(value);
    }
}

// One converter for all value types; the caller states whether the property allows data
// expressions and whether a function's tokens are converted.
template <class T>
struct Converter<PropertyValue<T>> {
    std::optional<PropertyValue<T>> operator()(const Convertible& value, Error& error,
                                               bool allowDataExpressions,
                                               bool convertTokens) const {
        if (isUndefined(value))
            return PropertyValue<T>();

        std::optional<PropertyExpression<T>> expression;
        // Must come before the object and constant cases: an expression is written as an array,
        // which would otherwise be read as a constant.
        if (expression::isExpression(value)) {
            expression::ParsingContext ctx(functionTypeOf<T>());
            expression::ParseResult parsed = ctx.parseLayerPropertyExpression(value);
            if (!parsed) {
                error.message = ctx.getCombinedErrors();
                return std::nullopt;
            }
            expression.emplace(std::move(*parsed));
        } else if (isObject(value)) {
            expression = convertFunctionToPropertyExpression<T>(value, error, convertTokens);
            if (!expression)
                return std::nullopt;
        } else {
            auto constant = convert<T>(value, error);
            if (!constant)
                return std::nullopt;
            return PropertyValue<T>(std::move(*constant));
        }

        // Applies to parsed expressions and converted functions alike. Zoom dependence alone
        // passes.
        if (!allowDataExpressions && !expression->isFeatureConstant()) {
            error.message = "data expressions not supported";
            return std::nullopt;
        }
        // All three must hold, since a value that varies with the feature, the zoom or runtime
        // state has to stay an expression to be evaluated later.
        if (expression->isFeatureConstant() && expression->isZoomConstant() &&
            expression->isRuntimeConstant()) {
            const expression::Expression& parsed = expression->getExpression();
            // This test is what makes the static_cast to Literal below valid.
            if (parsed.getKind() != expression::Kind::Literal) {
                error.message = "expected a literal expression";
                return std::nullopt;
            }
            // A literal of another kind fails with the message left as it was.
            auto constant = literalConstant<T>(
                static_cast<const expression::Literal&>(parsed).getValue());
            if (!constant)
                return std::nullopt;
            return PropertyValue<T>(std::move(*constant));
        }
        return PropertyValue<T>(std::move(*expression));
    }
};

}  // namespace map::style::conversion
