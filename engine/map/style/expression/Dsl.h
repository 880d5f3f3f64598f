#pragma once

// Builders of expression nodes for the style conversions (legacy functions, token texts): each
// takes its children as owned expressions and returns the new node.

#include "map/style/expression/Expression.h"
#include "map/style/expression/Formatted.h"
#include "map/style/expression/Interpolate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace map::style::expression {

using ExpressionPtr = std::unique_ptr<Expression>;

ExpressionPtr makeCompound(std::string_view name, std::vector<ExpressionPtr> args);
ExpressionPtr makeCompound(std::string_view name, ExpressionPtr arg);
ExpressionPtr makeError(std::string message);
ExpressionPtr makeLiteral(std::string_view text);
inline ExpressionPtr makeLiteral(const std::string& text) {
    return makeLiteral(std::string_view(text));
}
inline ExpressionPtr makeLiteral(const char* text) {
    return makeLiteral(std::string_view(text));
}
ExpressionPtr makeLiteral(Value value);

ExpressionPtr makeAssertion(type::Type type, ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeNumberAssertion(ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeStringAssertion(ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeBooleanAssertion(ExpressionPtr input, ExpressionPtr second = nullptr);

ExpressionPtr makeCoercion(type::Type type, ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeToColor(ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeToString(ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeToFormatted(ExpressionPtr input, ExpressionPtr second = nullptr);
ExpressionPtr makeToImage(ExpressionPtr input, ExpressionPtr second = nullptr);

ExpressionPtr makeGet(ExpressionPtr property);
ExpressionPtr makeZoom();
ExpressionPtr makeComparison(std::string op, ExpressionPtr lhs, ExpressionPtr rhs);
ExpressionPtr makeEquals(ExpressionPtr lhs, ExpressionPtr rhs);

InterpolationCurve linearInterpolator();
InterpolationCurve exponentialInterpolator(double base);

ExpressionPtr makeConcat(std::vector<ExpressionPtr> args);
ExpressionPtr makeCase(type::Type type, std::vector<std::pair<ExpressionPtr, ExpressionPtr>> branches,
                       ExpressionPtr otherwise);
/// Null when the engine cannot interpolate the type.
ExpressionPtr makeInterpolate(type::Type type, InterpolationCurve curve, ExpressionPtr input,
                              std::map<double, ExpressionPtr> stops);
ExpressionPtr makeStep(type::Type type, ExpressionPtr input, std::map<double, ExpressionPtr> stops);

/// Formatted text of one plain section.
Formatted plainFormatted(std::string text);

/// Whether the text holds a "{name}" token.
bool containsTokens(std::string_view text);
/// The text rebuilt with every token replaced by the feature property it names.
ExpressionPtr tokenStringExpression(std::string_view text);
ExpressionPtr tokenStringFormatExpression(std::string_view text);
ExpressionPtr tokenStringImageExpression(std::string_view text);

}  // namespace map::style::expression
