#pragma once

#include <cstdint>

#include "core/ReflectiveEnum.h"
#include "core/VectorTypes.h"

/// How a stored photo (or the camera stream) is turned for display.
ORVANTA_REFLECTIVE_ENUM(ImageOrientation, NoRotation = 0, RotateCounterclockwise, RotateClockwise,
                        Rotate180, FlipHorizontally, FlipVertically,
                        RotateClockwiseAndFlipVertically, RotateClockwiseAndFlipHorizontally);

/// The name of a declared orientation; null for any other value.
const char* imageOrientationName(int value) noexcept;
/// Whether the orientation exchanges the picture's width and height.
bool orientationSwapsSides(int orientation) noexcept;

/// How the background picture (a photo or the camera stream) maps onto the
/// screen for one frame: the matrix takes a position in normalised device
/// coordinates (x, y in -1..1) to a texture coordinate of the picture, for
/// every orientation it can arrive in, and the opacity says how strongly it
/// shows. The matrix is uploaded as "u_cameraTextureMapping".
struct TextureMapping {
    /// A photo's `ImageOrientation`, or the stream's orientation code 0..3
    /// read with the same meaning.
    int32_t orientation = ImageOrientation::NoRotation;
    float opacity = 1.0f;
    Matrix4 matrix{};

    /// The camera stream: picture centred, `scale` its extent per axis.
    static TextureMapping stream(int32_t orientation, Vec2f scale, float opacity);
    /// A photo, its centre shifted by `offset` in texture units.
    static TextureMapping photo(int32_t orientation, Vec2f scale, Vec2f offset, float opacity);

    /// The texture coordinate of a screen position.
    Vec2f map(Vec2f screen) const noexcept;
};
