#pragma once

#include "map/style/expression/Expression.h"
#include "map/util/Geometry.h"

#include <memory>
#include <optional>

namespace map::style {

/// Which features of its source layer a layer draws: a boolean expression, and the filter as
/// written when it came in the legacy syntax.
struct Filter {
    std::shared_ptr<const expression::Expression> expression;
    std::optional<FeatureValue> legacyFilter;

    /// Equal when neither has an expression or both hold the very same expression object.
    bool sameExpression(const Filter& other) const noexcept {
        return expression == other.expression;
    }
};

}  // namespace map::style
