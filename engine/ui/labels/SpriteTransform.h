#pragma once

#include "core/PointF.h"

/// A column-major 4x4 transform for the sprite renderer: the 2x2 linear part
/// maps the sprite's (horizontal, vertical) pixels, with columns (a, b) and
/// (c, d), then moves it to the screen point `at` (vertical, horizontal) at
/// depth z.
void spriteTransform(float* out, PointF at, float a, float b, float c, float d, float z = 0.0f);
