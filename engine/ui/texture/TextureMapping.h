#pragma once

#include <array>

/// How a background image (photo or camera frame) maps onto the view: the
/// matrix takes clip-space positions to the image's texture coordinates, the
/// level says how strongly lines and sprites adapt their colour to it.
struct TextureMapping {
    std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float level = 0.0f;
};
