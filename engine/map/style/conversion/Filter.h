#pragma once

#include "map/style/Filter.h"
#include "map/style/conversion/Constant.h"

namespace map::style::conversion {

template <>
struct Converter<Filter> {
    std::optional<Filter> operator()(const Convertible& value, Error& error) const;
};

/// Whether a filter value is read as an expression rather than in the legacy syntax.
bool isExpressionFilter(const Convertible& value);
/// The boolean expression of a legacy filter; none on failure.
std::unique_ptr<expression::Expression> legacyFilterToExpression(const Convertible& value,
                                                                 Error& error);
/// The legacy filter as written, as a feature value.
std::optional<FeatureValue> legacyFilterToValue(const Convertible& value);

/// Deepest nesting of legacy filters that the conversion follows.
constexpr std::size_t maxLegacyFilterDepth = 256;

}  // namespace map::style::conversion
