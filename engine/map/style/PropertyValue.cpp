/*
 * Narrows an expression result to the value type of a property. Bool, Color and Image must be the
 * exact kind held, while numbers, pairs and enumerations go through the expression converters. A
 * mismatch gives an empty optional instead of an exception, and PropertyExpression::evaluate then
 * falls back to its default.
 */
#include "map/style/PropertyValue.h"

#include "map/style/expression/Value.h"

namespace map::style {

template <>
std::optional<bool> propertyValueFrom<bool>(const expression::Value& value) {
    // Nothing is coerced: a number or a string does not count as a bool. The test also has to come
    // before get.
    if (!value.is<bool>())
        return std::nullopt;
    return value.get<bool>();
}
template <>
std::optional<float> propertyValueFrom<float>(const expression::Value& value) {
    return expression::toFloat(value);
}
template <>
std::optional<Color> propertyValueFrom<Color>(const expression::Value& value) {
    if (!value.is<Color>())
        return std::nullopt;
    return value.get<Color>();
}
template <>
std::optional<std::array<float, 2>> propertyValueFrom<std::array<float, 2>>(
    const expression::Value& value) {
    return expression::toFloatPair(value);
}
template <>
std::optional<LineCapType> propertyValueFrom<LineCapType>(const expression::Value& value) {
    return expression::toLineCapType(value);
}
template <>
std::optional<LineJoinType> propertyValueFrom<LineJoinType>(const expression::Value& value) {
    return expression::toLineJoinType(value);
}
template <>
std::optional<TranslateAnchorType> propertyValueFrom<TranslateAnchorType>(
    const expression::Value& value) {
    return expression::toTranslateAnchor(value);
}
template <>
std::optional<expression::Image> propertyValueFrom<expression::Image>(
    const expression::Value& value) {
    if (!value.is<expression::Image>())
        return std::nullopt;
    return value.get<expression::Image>();
}

}  // namespace map::style
