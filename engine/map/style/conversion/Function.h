#pragma once

// Legacy property functions ("stops" objects) turned into expressions once, at load time.

#include "map/style/PropertyValue.h"
#include "map/style/conversion/Constant.h"
#include "map/style/expression/Type.h"

#include <memory>
#include <optional>

namespace map::style::conversion {

/// The expression type a property's value type asks functions for.
template <class T>
expression::type::Type functionTypeOf();
template <>
inline expression::type::Type functionTypeOf<bool>() {
    return expression::type::Boolean;
}
template <>
inline expression::type::Type functionTypeOf<float>() {
    return expression::type::Number;
}
template <>
inline expression::type::Type functionTypeOf<Color>() {
    return expression::type::Color;
}
template <>
inline expression::type::Type functionTypeOf<std::array<float, 2>>() {
    return expression::type::Array(expression::type::Number, 2);
}
template <>
inline expression::type::Type functionTypeOf<expression::Image>() {
    return expression::type::Image;
}
template <>
inline expression::type::Type functionTypeOf<LineCapType>() {
    return expression::type::String;
}
template <>
inline expression::type::Type functionTypeOf<LineJoinType>() {
    return expression::type::String;
}
template <>
inline expression::type::Type functionTypeOf<TranslateAnchorType>() {
    return expression::type::String;
}

/// Whether values of the type blend between stops: numbers, colours and fixed-length arrays
/// of numbers.
bool isInterpolatable(const expression::type::Type& type);

/// The expression of a function object whose result has the given type; none on failure (the
/// message may then be empty).
std::unique_ptr<expression::Expression> convertFunctionToExpression(
    const expression::type::Type& type, const Convertible& value, Error& error, bool convertTokens);

template <class T>
std::optional<PropertyExpression<T>> convertFunctionToPropertyExpression(const Convertible& value,
                                                                         Error& error,
                                                                         bool convertTokens) {
    auto expression = convertFunctionToExpression(functionTypeOf<T>(), value, error, convertTokens);
    if (!expression)
        return std::nullopt;
    std::optional<T> defaultValue;
    if (const auto member = objectMember(value, "default")) {
        defaultValue = convert<T>(*member, error);
        if (!defaultValue) {
            error.message = "wrong type for \"default\": " + error.message;
            return std::nullopt;
        }
    }
    return PropertyExpression<T>(std::move(expression), std::move(defaultValue));
}

}  // namespace map::style::conversion
