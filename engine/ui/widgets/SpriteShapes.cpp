/*
 * Draws pills, rounded rectangles and their shadows as sets of textured quads cut from one small
 * frame. The public functions wrap their arguments in a `Painter`, and the helpers compute where
 * each `Piece` goes and which region of the frame it shows. Corners and caps keep their
 * proportions, while the strips and bodies between them stretch a single line or texel of the
 * frame. The placement formulas shift the pieces with `s` so that neighbours still touch or
 * overlap when they are drawn smaller than the frame.
 */
#include "ui/widgets/SpriteShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace shapes {
namespace {

constexpr float kHalfSqrt2 = 0.70710678f;

/// One piece: the frame region at (ox, oy) from the frame centre with region
/// scale (rx, ry) (both horizontal first), drawn as a quad of (sx·Fw) ×
/// (sy·Fh) pixels rotated by `degrees` about its centre at (x, y, z).
struct Piece {
    float x, y, sx, sy;
    // A region scale of 1 takes the frame's whole side, 0.5 half of it, 0 a single texel line
    // spread over the quad, and -1 the whole side mirrored.
    float ox = 0, oy = 0, rx = 1, ry = 1;
    float degrees = 0;
};

// Draws pieces with shared settings and, when clipped, clears the stencil as it is destroyed. Pass
// it by reference: a copy's destructor would clear the stencil as well, in the middle of a shape.
struct Painter {
    Texture2dRenderer& r;
    gfx::ViewId view;
    const Sprite& frame;
    float z;
    bool stencil = false;
    bool sdf = false;

    void operator()(const Piece& p) const {
        // With y pointing down, positive degrees turn the piece clockwise on the screen.
        const float radians = p.degrees * std::numbers::pi_v<float> / 180.0f;
        const float c = std::cos(radians), s = std::sin(radians);
        // Column-major: the quad's x axis is (c, s), its y axis (−s, c), y down.
        const float transform[16] = {c * p.sx, s * p.sx, 0, 0, -s * p.sy, c * p.sy, 0, 0,
                                     0,        0,        1, 0, p.x,       p.y,      z, 1};
        // Set before each piece, not once per shape, since bgfx drops draw state after a submit.
        if (stencil)
            gfx::setStencil(kStencilEqualOne);
        if (sdf)
            r.drawSpritePartSdf(view, frame, transform, {p.ox, p.oy}, {p.rx, p.ry}, {0, 0});
        else
            r.drawSpritePart(view, frame, transform, {p.ox, p.oy}, {p.rx, p.ry}, {0, 0});
    }
    ~Painter() {
        if (stencil)
            gfx::setStencil(0);
    }
};

/// The four rotated copies of a shadow corner around a box of half extents
/// (ah, av); `only` limits them to the top two.
void shadowCorners(const Painter& paint, PointF c, float ah, float av, float s, bool topOnly) {
    const float fw = paint.frame.width, fh = paint.frame.height;
    // Distance from the box side to the corner quad's centre. At s = 1 it is a quarter frame, so a
    // quad one frame wide reaches a quarter frame beyond the box.
    const float ix = (2 - s) * fw / 4, iy = (2 - s) * fh / 4;
    paint({c.second - ah + ix, c.first - av + iy, s, s});
    // A quarter turn swaps the quad's width and height on the screen, so the insets `ix` and `iy`
    // trade places here and in the 270-degree copy.
    paint({c.second + ah - iy, c.first - av + ix, s, s, 0, 0, 1, 1, 90});
    if (topOnly)
        return;
    paint({c.second + ah - ix, c.first + av - iy, s, s, 0, 0, 1, 1, 180});
    paint({c.second - ah + iy, c.first + av - ix, s, s, 0, 0, 1, 1, 270});
}

void pillH(const Painter& paint, PointF c, float length, float s) {
    const float g = paint.frame.width;
    // At s = 1 a 40-pixel frame and length 100 give caps 20 wide centred 40 from the middle,
    // covering 30 to 50 on each side.
    const float l = length + (1 - s) * g / 4;
    const float cap = l / 2 - (2 - s) * g / 4;
    paint({c.second - cap, c.first, s / 2, s, -g / 4, 0, 0.5f, 1});
    paint({c.second + cap, c.first, s / 2, s, g / 4, 0, 0.5f, 1});
    // The middle is l - g wide, which meets the caps' inner edges at every `s`: 60 pixels for
    // length 100 and a 40-pixel frame. A length below the frame width would make this scale
    // negative.
    paint({c.second, c.first, (l - g) / g, s, 0, 0, 0, 1});
}

/// Bottom cap and middle of a vertical pill.
void pillVBottomAndMiddle(const Painter& paint, PointF c, float l, float s) {
    // `l` arrives already adjusted for `s` by the caller, unlike the raw `length` that `pillH`
    // takes. The top cap is left to the caller, which lets the plain pill and the tab share these
    // two pieces.
    const float g = paint.frame.height;
    const float cap = l / 2 - (2 - s) * g / 4;
    paint({c.second, c.first + cap, s, s / 2, 0, g / 4, 1, 0.5f});
    paint({c.second, c.first, s, (l - g) / g, 0, 0, 1, 0});
}

void pillShadowH(const Painter& paint, PointF c, float length, float s) {
    const float fw = paint.frame.width, fh = paint.frame.height;
    const float l = length + (1 - s) * fw / 2;
    // The box is 1.5 frames high at s = 1, the size at which the upper and lower corner quads meet
    // on the pill's axis.
    const float av = (1.5f * fh - (1 - s) * fh / 2) / 2, ah = length / 2;
    shadowCorners(paint, c, ah, av, s, false);
    // The same vertical distance as the corners' centres, so the strips line up with them.
    const float edge = av - (2 - s) * fh / 4;
    const float stretch = (l - 1.5f * fw) / fw;
    paint({c.second, c.first - edge, stretch, s, 0, 0, 0, 1});
    // Region scale -1 flips the upper strip's texels, so the shadow fades downwards here.
    paint({c.second, c.first + edge, stretch, s, 0, 0, 0, -1});
}

void pillShadowV(const Painter& paint, PointF c, float length, float s) {
    const float fw = paint.frame.width, fh = paint.frame.height;
    const float l = length + (1 - s) * fh / 2;
    // As in `pillShadowH` with the axes exchanged: the width is fixed at 1.5 frames and the height
    // follows `length`.
    const float ah = (1.5f * fw - (1 - s) * fw / 2) / 2, av = length / 2;
    shadowCorners(paint, c, ah, av, s, false);
    const float edge = ah - (2 - s) * fw / 4;
    const float stretch = (l - 1.5f * fh) / fh;
    paint({c.second - edge, c.first, s, stretch, 0, 0, 1, 0});
    paint({c.second + edge, c.first, s, stretch, 0, 0, -1, 0});
}

/// The pieces of a rounded rectangle; `squareBottom` leaves out the bottom
/// corners and edge and lets the sides and the body reach the bottom.
void roundedRect(const Painter& paint, PointF c, SizeF size, float s, bool squareBottom) {
    const float fw = paint.frame.width, fh = paint.frame.height;
    const float w = size.width + (1 - s) * fw / 4, h = size.height + (1 - s) * fh / 4;
    // Centres of the corner quads. For a 100 × 80 box, a 40-pixel frame and s = 1 they lie 40 and
    // 30 from the centre; the corners are 20 × 20 and the body between them 60 × 40.
    const float cx = w / 2 - (2 - s) * fw / 4, cy = h / 2 - (2 - s) * fh / 4;
    const float q = s / 2;
    paint({c.second - cx, c.first - cy, q, q, -fw / 4, -fh / 4, 0.5f, 0.5f});
    paint({c.second + cx, c.first - cy, q, q, fw / 4, -fh / 4, 0.5f, 0.5f});
    // The edge strip stretches the centre column of the frame's upper half, where a circle reaches
    // its full height, so it continues the corners without a step.
    paint({c.second, c.first - cy, (w - fw) / fw, q, 0, -fh / 4, 0, 0.5f});
    if (squareBottom) {
        // `top` is the lower edge of the top corners and `bottom` the real box side. The three
        // columns span this range, taking the frame's middle row, which has no rounding.
        const float top = c.first - h / 2 + fh / 2, bottom = c.first + size.height / 2;
        const float mid = (top + bottom) / 2, span = (bottom - top) / fh;
        paint({c.second - cx, mid, q, span, -fw / 4, 0, 0.5f, 0});
        paint({c.second + cx, mid, q, span, fw / 4, 0, 0.5f, 0});
        paint({c.second, mid, (w - fw) / fw, span, 0, 0, 0, 0});
        return;
    }
    paint({c.second - cx, c.first + cy, q, q, -fw / 4, fh / 4, 0.5f, 0.5f});
    paint({c.second + cx, c.first + cy, q, q, fw / 4, fh / 4, 0.5f, 0.5f});
    paint({c.second, c.first + cy, (w - fw) / fw, q, 0, fh / 4, 0, 0.5f});
    paint({c.second - cx, c.first, q, (h - fh) / fh, -fw / 4, 0, 0.5f, 0});
    paint({c.second + cx, c.first, q, (h - fh) / fh, fw / 4, 0, 0.5f, 0});
    paint({c.second, c.first, (w - fw) / fw, (h - fh) / fh, 0, 0, 0, 0});
}

/// The corners and strips of a rounded shadow; `topOnly` keeps the top
/// corners, the top strip and side strips reaching down to the box bottom.
void roundedShadow(const Painter& paint, PointF c, SizeF size, float s, bool topOnly) {
    const float fw = paint.frame.width, fh = paint.frame.height;
    const float f = 2 * (1 - s);
    // Shrinks the box with `s` before the corners are placed, by half a frame times (1 - s) across
    // each full side.
    const float ah = (size.width - f * fw / 4) / 2, av = (size.height - f * fh / 4) / 2;
    shadowCorners(paint, c, ah, av, s, topOnly);
    const float d = widgets::density();
    const float w2 = size.width + (1 - s) * fw / 2, h2 = size.height + (1 - s) * fh / 2;
    // Offsets from the frame centre to half a density unit inside its right and bottom edges. The
    // quarter ring ends there, so the strips repeat the texels that the corners finish with. A
    // 60-pixel frame at density 2 gives 29, one pixel short of the edge at 30.
    const float column = (fw - d) / 2, row = (fh - d) / 2;
    const float ex = ah - (2 - s) * fw / 4, ey = av - (2 - s) * fh / 4;
    // At s = 1 the strip fits exactly between the corners: a 300-pixel box with a 60-pixel frame
    // leaves 210. At smaller scales it is longer than the gap and runs under the corners.
    const float stretchH = (w2 - 1.5f * fw) / fw;
    paint({c.second, c.first - ey, stretchH, s, column, 0, 0, 1});
    if (topOnly) {
        // The side strips start at the lower edge of the top corners and stop level with the box,
        // so no shadow falls below it.
        const float top = c.first - ey + s * fh / 2, bottom = c.first + size.height / 2;
        const float mid = (top + bottom) / 2, span = (bottom - top) / fh;
        paint({c.second - ex, mid, s, span, 0, row, 1, 0});
        paint({c.second + ex, mid, s, span, 0, row, -1, 0});
        return;
    }
    const float stretchV = (h2 - 1.5f * fh) / fh;
    paint({c.second, c.first + ey, stretchH, s, column, 0, 0, -1});
    paint({c.second - ex, c.first, s, stretchV, 0, row, 1, 0});
    paint({c.second + ex, c.first, s, stretchV, 0, row, -1, 0});
}

}  // namespace

void drawSolidRect(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                   float sx, float sy, float z) {
    // Region scale 0 on both axes samples one texel, so the rectangle has a single colour whatever
    // its size.
    Painter{r, view, frame, z}({c.second, c.first, sx, sy, 0, 0, 0, 0});
}

void drawSpriteScaled(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                      float s, float z) {
    Painter{r, view, frame, z}({c.second, c.first, s, s});
}

void drawPillH(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
               bool stencil, float length, float s, float z) {
    // The temporary painter lives until the end of this statement, so the stencil is cleared only
    // after the last piece.
    pillH(Painter{r, view, frame, z, stencil}, c, length, s);
}

void drawPillV(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
               bool stencil, float length, float s, float z) {
    const Painter paint{r, view, frame, z, stencil};
    const float g = frame.height;
    const float l = length + (1 - s) * g / 4;
    // The top cap, placed by the same formula as the bottom one but mirrored about the centre.
    paint({c.second, c.first - (l / 2 - (2 - s) * g / 4), s, s / 2, 0, -g / 4, 1, 0.5f});
    pillVBottomAndMiddle(paint, c, l, s);
}

void drawPillVTab(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                  bool stencil, float length, float s, float z) {
    const float fw = frame.width, fh = frame.height;
    const float l = length + (1 - s) * fh / 4;
    {
        // The inner block ends this painter, and with it its stencil setting, before the second
        // one starts. Only this corner goes through the SDF drawing; the rest of the tab uses the
        // plain one.
        const Painter tab{r, view, frame, z, stencil, true};
        // Covers just the left half of the tab's top. At s = 1 with a 40-pixel frame it spans -20
        // to 0 across, and nothing is drawn to its right.
        tab({c.second - (2 - s) * fw / 4, c.first - l / 2 + (2 - s) * fh / 4, s / 2, s / 2,
             -fw / 4, -fh / 4, 0.5f, 0.5f});
    }
    pillVBottomAndMiddle(Painter{r, view, frame, z, stencil}, c, l, s);
}

void drawPillDiagonal(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                      float length, float s, float z) {
    const Painter paint{r, view, frame, z};
    const float fw = frame.width, fh = frame.height;
    const float l = length + kHalfSqrt2 * (1 - s) * fw / 4;
    const float half = l * kHalfSqrt2 / 2;
    // The cap distance of `pillH` projected on each axis: for l = 100, a 40-pixel frame and s = 1
    // the distance of 40 becomes about 28.3 right and 28.3 up.
    const float dx = half - kHalfSqrt2 * (2 - s) * fw / 4;
    const float dy = half - kHalfSqrt2 * (2 - s) * fh / 4;
    // The caps are the frame's top and bottom halves turned 45 degrees
    // clockwise, so their round edges face up-right and down-left; the middle
    // is the centre column stretched along the same diagonal.
    paint({c.second + dx, c.first - dy, s, s / 2, 0, -fh / 4, 1, 0.5f, 45});
    // The frame is a full circle, so its lower half turned by the same 45 degrees closes the
    // opposite end.
    paint({c.second - dx, c.first + dy, s, s / 2, 0, fh / 4, 1, 0.5f, 45});
    paint({c.second, c.first, (l - fw) / fw, s, 0, 0, 0, 1, -45});
}

void drawCircleShadow(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow, PointF c,
                      SizeF size, float s, float z) {
    // For a 60-pixel frame, a 90-pixel box and s = 0.75, the half extent is 41.25 and the inset
    // 18.75. The 45-pixel quads are then centred 22.5 from the middle, so the four quarters still
    // meet there.
    const float f = 2 * (1 - s);
    shadowCorners(Painter{r, view, shadow, z}, c, (size.width - f * shadow.width / 4) / 2,
                  (size.height - f * shadow.height / 4) / 2, s, false);
}

float discScale(const Sprite& disc, float side) {
    // Written as negated comparisons so that NaN also ends here; a zero size would otherwise reach
    // the division.
    if (!(disc.width > 0) || !(side > 0))
        return 1.0f;
    // An 80-pixel disc in a 60-pixel cell gets 0.75; in a 100-pixel cell it stays at 1 and is not
    // enlarged.
    return std::min(1.0f, side / std::max(disc.width, disc.height));
}

void drawRoundButtonBack(Texture2dRenderer& r, gfx::ViewId view, PointF c, float side,
                         const Color& disc, const Color& shadowColour, float z,
                         const std::string& discSprite, const std::string& shadowSprite) {
    // The renderer must already have its sprite atlas, since the pointer is dereferenced without a
    // test.
    const SpritesTexture& atlas = *r.sprites();
    const Sprite& circle = atlas.find(discSprite);
    const float k = discScale(circle, side);
    float m[16];
    r.setColor(disc);
    spriteTransform(m, c.second, c.first, z + 0.01f, 0.0f, k);
    r.drawSprite(view, circle, m, {0, 0});
    const Sprite& shadow = atlas.find(shadowSprite);
    // Replaces the disc's colour, and the renderer keeps this one after the call, so the next
    // shape needs its own `setColor`.
    r.setColor(shadowColour);
    // The corner factor k over a box of 1.5 frames shrinks the whole shadow
    // by k about the centre, as the disc.
    drawCircleShadow(r, view, shadow, c, {1.5f * shadow.width, 1.5f * shadow.height}, k,
                     z + 0.03f);
}

void drawPillShadowH(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow, PointF c,
                     bool stencil, float length, float s, float z) {
    pillShadowH(Painter{r, view, shadow, z, stencil}, c, length, s);
}

void drawPillShadowV(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow, PointF c,
                     bool stencil, float length, float s, float z) {
    pillShadowV(Painter{r, view, shadow, z, stencil}, c, length, s);
}

void drawRoundedRect(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                     SizeF size, float s, float z) {
    roundedRect(Painter{r, view, frame, z}, c, size, s, false);
}

void drawRoundedRectSdf(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                        SizeF size, float s, float z) {
    roundedRect(Painter{r, view, frame, z, false, true}, c, size, s, false);
}

void drawRoundedShadow(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow, PointF c,
                       SizeF size, float s, float z) {
    roundedShadow(Painter{r, view, shadow, z}, c, size, s, false);
}

void drawTopRoundedRect(Texture2dRenderer& r, gfx::ViewId view, const Sprite& frame, PointF c,
                        SizeF size, float s, float z) {
    // The last argument leaves the bottom square, so the shape can sit flush on whatever lies
    // below it.
    roundedRect(Painter{r, view, frame, z}, c, size, s, true);
}

void drawTopRoundedShadow(Texture2dRenderer& r, gfx::ViewId view, const Sprite& shadow,
                          PointF c, SizeF size, float s, float z) {
    roundedShadow(Painter{r, view, shadow, z}, c, size, s, true);
}

}  // namespace shapes
