/*
 * Supplies the image drawn as background, from nowhere, from a shared external texture or from a
 * render target, behind one bind call whose result tells the caller whether to go on.
 */
#include "ui/texture/BackgroundTexture.h"

#include "ui/texture/ExternalTexture.h"

BackgroundTexture::BackgroundTexture(std::shared_ptr<TextureMapping> mapping)
    : mapping_(std::move(mapping)) {}

bool BackgroundTexture::bind(std::uint8_t, gfx::UniformHandle) {
    // The base reports success although it sets no texture.
    return true;
}

BackgroundImageTexture::BackgroundImageTexture(std::shared_ptr<TextureMapping> mapping,
                                               std::shared_ptr<ExternalTexture> image)
    : BackgroundTexture(std::move(mapping)), image_(std::move(image)) {}

bool BackgroundImageTexture::bind(std::uint8_t stage, gfx::UniformHandle sampler) {
    // A missing image gives false; otherwise the external texture decides.
    return image_ && image_->bind(stage, sampler, 255, gfx::UniformHandle{});
}

BackgroundCameraStreamTexture::BackgroundCameraStreamTexture(
    std::shared_ptr<TextureMapping> mapping, gfx::FrameBufferHandle target)
    : BackgroundTexture(std::move(mapping)), target_(target) {}

BackgroundCameraStreamTexture::~BackgroundCameraStreamTexture() {
    // This object owns the frame buffer passed to its constructor, so nobody else may destroy it.
    if (gfx::isValid(target_) && gfx::isInitialized())
        gfx::destroy(target_);
}

bool BackgroundCameraStreamTexture::bind(std::uint8_t stage, gfx::UniformHandle sampler) {
    if (!gfx::isValid(target_))
        return false;
    gfx::setTexture(stage, sampler, gfx::getTexture(target_, 0));
    return true;
}
