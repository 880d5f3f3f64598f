#pragma once

// 4x4 column-major matrix helpers for the uniforms derived from view transforms.

#include "gfx/Frame.h"

namespace gfx::detail {

/// a * b (b applied first).
Matrix mul(const Matrix& a, const Matrix& b);
/// The inverse, or the identity when the matrix is singular.
Matrix inverse(const Matrix& m);

}  // namespace gfx::detail
