#pragma once


#include <cstdint>
#include <string>

#include "core/PointF.h"
#include "ui/data/Color.h"
#include "gfx/gfx.h"

class Texture2dRenderer;
struct Sprite;

/// Rounded shapes cut from small atlas sprites, nine-patch fashion: caps,
/// corners, edge strips and a centre stretched around a box through the
/// sprite renderer's part drawing. The caller sets the renderer's colour
/// first. Centres are (vertical, horizontal) pixels; `s` scales the pieces
/// (1 draws them at the frame's own pixel size); `z` is the depth of every
/// piece. Circle frames are full circles centred in their frame; shadow
/// frames are the top-left quarter of their shadow ring.
namespace shapes {

/// The bgfx stencil word of clipped shapes: drawn only where the stencil is 1.
inline constexpr std::uint32_t kStencilEqualOne = 0x1113ff01;

/// The frame's centre texel stretched to (sx·Fw) × (sy·Fh).
void drawSolidRect(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF centre,
                   float sx, float sy, float z);
/// The whole frame at scale s.
void drawSpriteScaled(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF centre,
                      float s, float z);
/// A horizontal pill `length` long: two caps and a stretched middle.
void drawPillH(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF centre,
               bool stencil, float length, float s, float z);
void drawPillV(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF centre,
               bool stencil, float length, float s, float z);
/// A vertical pill whose top is the frame's top-left quarter (a tab).
void drawPillVTab(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF centre,
                  bool stencil, float length, float s, float z);
/// A pill along the rising 45-degree diagonal.
void drawPillDiagonal(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame,
                      PointF centre, float length, float s, float z);
/// The shadow frame four times, rotated 0, 90, 180, 270 degrees, in the
/// corners of a box of `size` (width, height).
void drawCircleShadow(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow,
                      PointF centre, SizeF size, float s, float z);
void drawPillShadowH(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow,
                     PointF centre, bool stencil, float length, float s, float z);
void drawPillShadowV(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow,
                     PointF centre, bool stencil, float length, float s, float z);
/// The scale that fits a disc sprite into a square cell of `side` pixels:
/// 1 where it fits at its own size, less where the cell is smaller.
float discScale(const Sprite& disc, float side);
/// A round control's back: the disc sprite (default "circle80") in `disc` at
/// depth z + 0.01, and its shadow (default "circle80shadow", 1.5 × its frame)
/// in `shadow` at z + 0.03, both scaled alike so that the disc fits the
/// control's cell of `side` pixels (`discScale`): a disc larger than its
/// cell would be cut at the window's edge.
void drawRoundButtonBack(Texture2dRenderer& r, gfx::ViewId view, PointF centre, float side,
                         const Color& disc, const Color& shadow, float z,
                         const std::string& discSprite = "circle80",
                         const std::string& shadowSprite = "circle80shadow");
/// Four quarter corners, four edge strips and the body.
void drawRoundedRect(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF centre,
                     SizeF size, float s, float z);
void drawRoundedRectSdf(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame,
                        PointF centre, SizeF size, float s, float z);
/// The circle shadow's corners plus four edge strips between them.
void drawRoundedShadow(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow,
                       PointF centre, SizeF size, float s, float z);
/// A rounded rectangle with a square bottom.
void drawTopRoundedRect(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame,
                        PointF centre, SizeF size, float s, float z);
void drawTopRoundedShadow(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow,
                          PointF centre, SizeF size, float s, float z);

}  // namespace shapes
