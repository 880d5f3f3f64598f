#pragma once

#include <cstdint>
#include <memory>

#include "gfx/gfx.h"
#include "ui/texture/TextureMapping.h"

class ExternalTexture;

/// What the panorama binds behind the terrain: the photo of a snapshot or the
/// live camera image, with how it maps onto the view. The base binds nothing.
class BackgroundTexture {
public:
    explicit BackgroundTexture(std::shared_ptr<TextureMapping> mapping = {});
    virtual ~BackgroundTexture() = default;
    /// Binds the image at the stage; false when there is none to bind.
    virtual bool bind(std::uint8_t stage, gfx::UniformHandle sampler);
    const std::shared_ptr<TextureMapping>& mapping() const noexcept { return mapping_; }
    float level() const noexcept { return mapping_ ? mapping_->opacity : 0.0f; }

private:
    std::shared_ptr<TextureMapping> mapping_;
};

/// A photo held in an external texture ring of one.
class BackgroundImageTexture final : public BackgroundTexture {
public:
    BackgroundImageTexture(std::shared_ptr<TextureMapping> mapping,
                           std::shared_ptr<ExternalTexture> image);
    bool bind(std::uint8_t stage, gfx::UniformHandle sampler) override;

private:
    std::shared_ptr<ExternalTexture> image_;
};

/// The camera image after the camera-stream renderer converted it into a
/// render target (the frame buffer's first attachment).
class BackgroundCameraStreamTexture final : public BackgroundTexture {
public:
    BackgroundCameraStreamTexture(std::shared_ptr<TextureMapping> mapping,
                                  gfx::FrameBufferHandle target);
    ~BackgroundCameraStreamTexture() override;
    bool bind(std::uint8_t stage, gfx::UniformHandle sampler) override;
    gfx::FrameBufferHandle target() const noexcept { return target_; }

private:
    gfx::FrameBufferHandle target_;
};
