#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/PointF.h"
#include "gfx/Defines.h"
#include "gfx/gfx.h"

class LineRenderer;
class PointRenderer;
class PrimitiveRenderer;
class TextRenderer;
class Texture2dRenderer;
class LabelTexture;

/// The drawing surface of one overlay frame: the 2-D renderers, the surface
/// size in pixels and the display's density and text scale. Renderers that
/// are missing (null) skip what they would draw.
struct OverlayCanvas {
    LineRenderer* lines = nullptr;
    PrimitiveRenderer* primitives = nullptr;
    TextRenderer* text = nullptr;
    LabelTexture* labels = nullptr;
    PointRenderer* points = nullptr;
    Texture2dRenderer* sprites = nullptr;
    float width = 1;
    float height = 1;
    float density = 1;
    float textScale = 1;

    float aspect() const noexcept { return width / height; }
    /// A device point as a (vertical, horizontal) pixel position.
    PointF pixel(float x, float y) const noexcept {
        return {(1.0f - y) * height / 2.0f, (x + 1.0f) * width / 2.0f};
    }
};

/// A sprite's model transform: scaled, turned by `rotation` (radians,
/// clockwise on screen) and moved to the (vertical, horizontal) pixel position
/// at depth z.
inline std::array<float, 16> spriteTransform(PointF at, float z, float rotation = 0,
                                             float scaleX = 1, float scaleY = 1) {
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    return {c * scaleX, s * scaleX, 0, 0, -s * scaleY, c * scaleY, 0, 0,
            0,          0,          1, 0, at.second,   at.first,   z, 1};
}

/// A widget depth (0 near .. 1 far, as sprites and texts take it through
/// their pixel projection) as the clip depth the filled primitives take, so
/// a sector drawn over a sprite lies in front of it.
inline float primitiveDepth(float depth) {
    const gfx::Caps* caps = gfx::isInitialized() ? gfx::getCaps() : nullptr;
    return caps && caps->homogeneousDepth ? 2 * depth - 1 : depth;
}

/// The named frame of the atlas, else the fallback frame; null when both
/// are missing. A missing name is still looked up, so that the atlas
/// reports it.
template <typename Atlas>
const auto* overlaySprite(const Atlas& atlas, const std::string& name,
                          const std::string& fallback = {}) {
    using Frame = decltype(&atlas.find(name));
    const Frame named = &atlas.find(name);
    if (atlas.contains(name))
        return named;
    if (!fallback.empty() && atlas.contains(fallback))
        return &atlas.find(fallback);
    return static_cast<Frame>(nullptr);
}

/// The fixed view ids the overlays draw into.
namespace overlayview {
inline constexpr gfx::ViewId kComposite = 11;  // lines and discs over the panorama
inline constexpr gfx::ViewId kWidgetSecond = 15;  // plates and backgrounds
inline constexpr gfx::ViewId kWidgetFirst = 16;   // sprites and texts over them
inline constexpr gfx::ViewId kText = 17;
inline constexpr gfx::ViewId kLensStencil = 18;  // the lens marks its circle
inline constexpr gfx::ViewId kLens = 19;         // magnified copies, inside the circle only
inline constexpr gfx::ViewId kLensRing = 20;     // ring, crosshair and dots
}  // namespace overlayview

/// Stencil words of the binoculars lens: writing 1 everywhere it draws, and
/// passing only where the value is 1.
namespace lensstencil {
inline constexpr std::uint32_t kWrite =
    gfx::STENCIL_TEST_ALWAYS | (1u << gfx::STENCIL_FUNC_REF_SHIFT) |
    (0xffu << gfx::STENCIL_FUNC_RMASK_SHIFT) |
    (gfx::STENCIL_OP_REPLACE << gfx::STENCIL_OP_FAIL_S_SHIFT) |
    (gfx::STENCIL_OP_REPLACE << gfx::STENCIL_OP_FAIL_Z_SHIFT) |
    (gfx::STENCIL_OP_REPLACE << gfx::STENCIL_OP_PASS_Z_SHIFT);
inline constexpr std::uint32_t kTest =
    gfx::STENCIL_TEST_EQUAL | (1u << gfx::STENCIL_FUNC_REF_SHIFT) |
    (0xffu << gfx::STENCIL_FUNC_RMASK_SHIFT) |
    (gfx::STENCIL_OP_KEEP << gfx::STENCIL_OP_FAIL_S_SHIFT) |
    (gfx::STENCIL_OP_KEEP << gfx::STENCIL_OP_FAIL_Z_SHIFT) |
    (gfx::STENCIL_OP_KEEP << gfx::STENCIL_OP_PASS_Z_SHIFT);
}  // namespace lensstencil
