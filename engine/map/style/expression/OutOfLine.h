#pragma once

#include "map/style/expression/Expression.h"

namespace map::style::expression {

/// Runs a full evaluation out of line. The evaluate functions whose view path answers
/// almost every call keep their value-building fallback here, so that their own frame stays
/// small: per-feature evaluation pays the fallback's prologue and stack only when it runs.
template <class F>
[[gnu::noinline]] EvaluationResult outOfLine(const F& evaluateFully) {
    return evaluateFully();
}

}  // namespace map::style::expression
