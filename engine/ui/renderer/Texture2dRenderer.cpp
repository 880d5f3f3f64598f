/*
 * Draws atlas sprites on a unit quad, with a plain or a background-dependent program, and hint
 * images with a program of their own. The four sprite methods differ only in the part of the frame
 * and the kind of edge they ask draw for. Colours and background are set beforehand and stay in
 * force for later draws. Each draw builds two matrices: one gives the quad its size and place, the
 * other picks the region of the atlas it shows.
 */
#include "ui/renderer/Texture2dRenderer.h"

#include "core/ScreenViews.h"
#include "ui/texture/BackgroundTexture.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/SpritesTexture.h"

namespace {
constexpr std::uint8_t kAtlasStage = 3;

// Matrices are column-major: row r of column c is m[c * 4 + r], which puts a translation in
// elements 12 to 14.
std::array<float, 4> multiply(const float* m, const std::array<float, 4>& v) {
    std::array<float, 4> r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r[row] += m[col * 4 + row] * v[col];
    return r;
}

/// Texture projection mapping the quad (±0.5) onto a region of the atlas.
std::array<float, 16> textureProjection(float scaleX, float scaleY, float x, float y) {
    // A frame 32 wide centred on texel 48 of a 256-wide atlas has scale 0.125 and offset 0.1875,
    // so -0.5 to 0.5 maps to 0.125 to 0.25, which is texels 32 to 64.
    return {scaleX, 0, 0, 0, 0, scaleY, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
}
}  // namespace

Texture2dRenderer::Texture2dRenderer(GraphicsContext* context,
                                     std::shared_ptr<SpritesTexture> sprites)
    : BgfxRenderer(context), sprites_(std::move(sprites)) {
    plain_ = loadProgram(uiShaders(), "texture2d_vtx", "texture2d_a_frg");
    adaptive_ = loadProgram(uiShaders(), "texture2d_vtx", "texture2d_a_cbgr_frg");
    texColor_ = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
    bgrTexture_ = gfx::createUniform("s_bgrTexture", gfx::UniformType::Sampler);
    colorUniform_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    invColor_ = gfx::createUniform("u_invcolor", gfx::UniformType::Vec4);
    bufferGamma_ = gfx::createUniform("u_buffer_gamma", gfx::UniformType::Vec4);
    fragmentParamsUniform_ = gfx::createUniform("u_fragmentParams", gfx::UniformType::Vec4);
    textureProj_ = gfx::createUniform("u_textureProj", gfx::UniformType::Mat4);
}

Texture2dRenderer::~Texture2dRenderer() {
    destroyIfValid(plain_);
    destroyIfValid(adaptive_);
    for (auto* u : {&texColor_, &bgrTexture_, &colorUniform_, &invColor_, &bufferGamma_,
                    &fragmentParamsUniform_, &textureProj_})
        destroyIfValid(*u);
}

// Overwrites the inverse as well, so none from an earlier setColors call stays behind.
void Texture2dRenderer::setColor(const Color& color) {
    setColors(color, color);
}

void Texture2dRenderer::setColors(const Color& color, const Color& inverse) {
    color_ = {color.r, color.g, color.b, color.a};
    inverse_ = {inverse.r, inverse.g, inverse.b, inverse.a};
}

// The level is read once, here, so a later change in the background's level needs another call.
// The first two parameters go back to zero until a draw with a mapping fills them.
void Texture2dRenderer::setBackground(std::shared_ptr<BackgroundTexture> background) {
    background_ = std::move(background);
    fragmentParams_ = {0, 0, background_ ? background_->level() : 0.0f, 0};
}

void Texture2dRenderer::drawSprite(gfx::ViewId view, const Sprite& frame, const float* transform,
                                   PointF anchor) {
    draw(view, frame, transform, {0, 0}, {1, 1}, anchor, false);
}

void Texture2dRenderer::drawSpriteSdf(gfx::ViewId view, const Sprite& frame,
                                      const float* transform, PointF anchor) {
    draw(view, frame, transform, {0, 0}, {1, 1}, anchor, true);
}

// The scale is a fraction of the frame and the offset a shift of its centre in atlas texels: (0.5,
// 1) with (-width / 4, 0) picks the left half. The quad keeps the full frame size, so the part is
// stretched over it unless the transform shrinks it.
void Texture2dRenderer::drawSpritePart(gfx::ViewId view, const Sprite& frame,
                                       const float* transform, PointF offset, PointF scale,
                                       PointF anchor) {
    draw(view, frame, transform, offset, scale, anchor, false);
}

void Texture2dRenderer::drawSpritePartSdf(gfx::ViewId view, const Sprite& frame,
                                          const float* transform, PointF offset, PointF scale,
                                          PointF anchor) {
    draw(view, frame, transform, offset, scale, anchor, true);
}

void Texture2dRenderer::draw(gfx::ViewId view, const Sprite& frame, const float* transform,
                             PointF offset, PointF scale, PointF anchor, bool sdf) {
    // Offsets and scales are (x, y) pairs here: first horizontal, second vertical.
    const float w = static_cast<float>(std::max(sprites_->width(), 1));
    const float h = static_cast<float>(std::max(sprites_->height(), 1));
    const auto proj = textureProjection(frame.width * scale.first / w,
                                        frame.height * scale.second / h,
                                        (frame.centreX + offset.first) / w,
                                        (frame.centreY + offset.second) / h);
    // The span from buffer - gamma to buffer + gamma is about 0.573 to 0.927 for a distance field,
    // and the whole of 0 to 1 for a plain sprite.
    const float bufferGamma[4] = {sdf ? 0.75f : 0.5f, sdf ? 0.176775f : 0.5f, 0, 0};
    bool adaptive = false;
    if (background_) {
        adaptive = background_->bind(0, bgrTexture_);
        const Display& display = currentDisplay();
        float projection[16];
        // The depth range of clip space differs between graphics backends, so the projection has
        // to be told which one is in use.
        orthoProjection(projection, float(display.width), float(display.height), 0.0f, 1.0f,
                        gfx::getCaps()->homogeneousDepth);
        // The anchor is in the transform's own units, before the frame size is applied. It goes to
        // view pixels, then to clip space, then through the background's mapping, and the uniform
        // holds that one position for the whole sprite.
        const auto local = multiply(transform, {anchor.first, anchor.second, 0, 1});
        const auto clip = multiply(projection, local);
        if (const auto& mapping = background_->mapping()) {
            const auto mapped = multiply(mapping->matrix.data(), clip);
            fragmentParams_[0] = mapped[0];
            fragmentParams_[1] = mapped[1];
        }
    }
    const auto model = StaticQuad::scaled(transform, frame.width, frame.height);
    gfx::setTransform(model.data());
    gfx::setUniform(textureProj_, proj.data());
    gfx::setUniform(fragmentParamsUniform_, fragmentParams_.data());
    gfx::setUniform(colorUniform_, color_.data());
    gfx::setUniform(invColor_, inverse_.data());
    gfx::setUniform(bufferGamma_, bufferGamma);
    // The background is bound at stage 0, so the atlas needs a stage of its own.
    gfx::setTexture(kAtlasStage, texColor_, sprites_->texture());
    quad_.set();
    gfx::setState(kState);
    gfx::submit(view, adaptive ? adaptive_ : plain_, 0);
}

// Unlike Texture2dRenderer it keeps no colour or background between draws; the frame, transform
// and alpha all come with the call.
Texture2dHintsRenderer::Texture2dHintsRenderer(GraphicsContext* context,
                                               std::shared_ptr<SpritesTexture> hints)
    : BgfxRenderer(context), hints_(std::move(hints)) {
    program_ = loadProgram(uiShaders(), "texture2d_vtx", "texture2d_ga_frg");
    texColor_ = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
    color_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    textureProj_ = gfx::createUniform("u_textureProj", gfx::UniformType::Mat4);
}

Texture2dHintsRenderer::~Texture2dHintsRenderer() {
    destroyIfValid(program_);
    destroyIfValid(texColor_);
    destroyIfValid(color_);
    destroyIfValid(textureProj_);
}

void Texture2dHintsRenderer::draw(gfx::ViewId view, const Sprite& frame, const float* transform,
                                  float alpha) {
    const float w = static_cast<float>(std::max(hints_->width(), 1));
    const float h = static_cast<float>(std::max(hints_->height(), 1));
    const auto proj = textureProjection(frame.width / w, frame.height / h, frame.centreX / w,
                                        frame.centreY / h);
    const auto model = StaticQuad::scaled(transform, frame.width, frame.height);
    // This program is given the alpha in the first component, not in the fourth as the sprite
    // colours are.
    const float color[4] = {alpha, 1, 1, 1};
    gfx::setTransform(model.data());
    gfx::setUniform(textureProj_, proj.data());
    gfx::setUniform(color_, color);
    gfx::setTexture(3, texColor_, hints_->texture());
    quad_.set();
    gfx::setState(kState);
    gfx::submit(view, program_, 0);
}
