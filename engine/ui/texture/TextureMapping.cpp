/*
 * Builds the matrix that takes screen positions to texture coordinates. photo() sets the centre
 * first, then orient() fills in the two axis columns for the orientation; stream() is the same
 * without an offset. At scale 1 and no rotation, screen (-1, -1) maps to (0, 0) and (1, 1) to (1,
 * 1).
 */
#include "ui/texture/TextureMapping.h"

namespace {

/// Columns 0 and 1 of the mapping for the orientation: the screen's x and y
/// axes expressed in texture units (half the scale each, since the screen
/// spans 2). Values above 7 keep the picture as it is.
void orient(Matrix4& m, int32_t orientation, Vec2f scale) {
    const float hx = scale.x / 2.0f;
    const float hy = scale.y / 2.0f;
    // Starting columns C0 = (1, 0) and C1 = (0, 1) in the texture's (u, v).
    struct Column {
        float u, v;
    };
    Column c0{hx, 0.0f};
    Column c1{0.0f, hy};
    switch (orientation) {
        // At scale 1 this gives u = 0.5 - y/2 and v = 0.5 + x/2, so the right edge of the screen,
        // (1, 0), reads the texture at (0.5, 1).
        case ImageOrientation::RotateCounterclockwise:
            c0 = {0.0f, hy};
            c1 = {-hx, 0.0f};
            break;
        case ImageOrientation::RotateClockwise:
            c0 = {0.0f, -hy};
            c1 = {hx, 0.0f};
            break;
        case ImageOrientation::Rotate180:
            c0 = {-hx, 0.0f};
            c1 = {0.0f, -hy};
            break;
        case ImageOrientation::FlipHorizontally:
            c0 = {-hx, 0.0f};
            break;
        case ImageOrientation::FlipVertically:
            c1 = {0.0f, -hy};
            break;
        case ImageOrientation::RotateClockwiseAndFlipVertically:
            c0 = {0.0f, hy};
            c1 = {hx, 0.0f};
            break;
        case ImageOrientation::RotateClockwiseAndFlipHorizontally:
            c0 = {0.0f, -hy};
            c1 = {-hx, 0.0f};
            break;
        default:
            break;
    }
    m[0] = c0.u;
    m[1] = c0.v;
    m[4] = c1.u;
    m[5] = c1.v;
}

// The matrix is stored by columns, so the centre stands in elements 12 and 13 and is what screen
// (0, 0) maps to.
Matrix4 baseMatrix(Vec2f centre) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, centre.x, centre.y, 0, 1};
}

}  // namespace

const char* imageOrientationName(int value) noexcept {
    return ImageOrientation::_to_string(value);
}

// These are the four cases in which orient() lets screen x drive v and screen y drive u; the two
// switches must stay in step.
bool orientationSwapsSides(int orientation) noexcept {
    switch (orientation) {
        case ImageOrientation::RotateCounterclockwise:
        case ImageOrientation::RotateClockwise:
        case ImageOrientation::RotateClockwiseAndFlipVertically:
        case ImageOrientation::RotateClockwiseAndFlipHorizontally:
            return true;
        default:
            return false;
    }
}

TextureMapping TextureMapping::stream(int32_t orientation, Vec2f scale, float opacity) {
    return photo(orientation, scale, Vec2f(0.0f, 0.0f), opacity);
}

TextureMapping TextureMapping::photo(int32_t orientation, Vec2f scale, Vec2f offset,
                                     float opacity) {
    TextureMapping mapping;
    mapping.orientation = orientation;
    mapping.opacity = opacity;
    mapping.matrix = baseMatrix(Vec2f(0.5f + offset.x, 0.5f + offset.y));
    // orient() writes just elements 0, 1, 4 and 5, so the centre set above survives.
    orient(mapping.matrix, orientation, scale);
    return mapping;
}

Vec2f TextureMapping::map(Vec2f screen) const noexcept {
    const Matrix4& m = matrix;
    return {m[0] * screen.x + m[4] * screen.y + m[12], m[1] * screen.x + m[5] * screen.y + m[13]};
}
