/*
 * Draws one texture as a quad scaled to the texture's pixel size, under the caller's transform,
 * with optional vertical flip and alpha.
 */
#include "ui/renderer/ImageRenderer.h"

#include "ui/texture/BgfxUtils.h"
#include "ui/texture/Texture.h"

ImageRenderer::ImageRenderer(GraphicsContext* context) : BgfxRenderer(context) {
    program_ = loadProgram(uiShaders(), "image_vtx", "image_frg");
    color_ = gfx::createUniform("u_color", gfx::UniformType::Vec4);
    textureProj_ = gfx::createUniform("u_textureProj", gfx::UniformType::Mat4);
}

ImageRenderer::~ImageRenderer() {
    destroyIfValid(program_);
    destroyIfValid(color_);
    destroyIfValid(textureProj_);
    destroyIfValid(texColor_);
}

void ImageRenderer::draw(gfx::ViewId view, const Texture& texture, const float* transform,
                         bool flipVertically, float alpha) {
    // The sampler is created at the first draw, so the destructor may meet a handle that was never
    // made.
    if (!gfx::isValid(texColor_))
        texColor_ = gfx::createUniform("s_texColor", gfx::UniformType::Sampler);
    const auto model = StaticQuad::scaled(transform, float(texture.size().width),
                                          float(texture.size().height));
    // Stored by columns: the last four values add 0.5, which takes −0.5…0.5 to 0…1. With the flip,
    // y = −0.5 gives 1 and y = 0.5 gives 0.
    float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    if (flipVertically)
        proj[5] = -1;
    // The alpha travels in the first component, not the fourth.
    const float color[4] = {alpha, 1, 1, 1};
    gfx::setTransform(model.data());
    gfx::setUniform(textureProj_, proj);
    gfx::setUniform(color_, color);
    gfx::setTexture(3, texColor_, texture.handle());
    quad_.set();
    gfx::setState(kState);
    gfx::submit(view, program_, 0);
}
