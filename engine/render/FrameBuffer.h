#pragma once

#include <cstdint>
#include <vector>

#include "core/OffscreenTarget.h"
#include "gfx/gfx.h"

/// An off-screen target of one colour texture and a depth texture, whose
/// colour can be read back to memory. The frame buffer owns its textures, so
/// they live exactly as long as it does.
class FrameBuffer : public OffscreenTarget {
public:
    static constexpr uint64_t kColorFlags = 0x100000100aull;
    static constexpr uint64_t kDepthFlags = 0x100000154aull;
    static constexpr uint64_t kDepthFlagsWriteOnly = 0x900000154aull;
    static constexpr uint64_t kReadBackFlags = 0xc00000000000ull;
    static constexpr gfx::ViewId kReadBackView = 99;

    FrameBuffer(int32_t width, int32_t height);
    ~FrameBuffer() override;
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    /// Drops the textures and the frame buffer; safe to repeat.
    void release() override;
    virtual int colorAttachmentCount() const { return 1; }
    uint8_t colorAttachmentCount8() const { return static_cast<uint8_t>(colorAttachmentCount()); }

    gfx::FrameBufferHandle handle() const override { return frameBuffer_; }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    /// Colour attachment i (the depth texture is attachment colorAttachmentCount()).
    gfx::TextureHandle attachment(uint8_t index) const;

    /// Copies colour attachment 0 into `destination` (width x height x 4 bytes)
    /// through a blit in view 99; the frame number at which it is filled, or 0.
    uint32_t readBack(void* destination) override;

    static bool blitSupported();
    static int maxFrameBufferAttachments();
    /// Depth flags for a device with (or without) vertex textures.
    static uint64_t depthFlags(bool vertexTextures);

protected:
    /// An empty target of the size, for the G-buffer to fill.
    FrameBuffer(int32_t width, int32_t height, bool empty);
    void createAttachments(int colorCount);

    gfx::TextureHandle colorTexture_;
    gfx::TextureHandle depthTexture_;
    gfx::FrameBufferHandle frameBuffer_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

/// The terrain G-buffer: several colour textures written at once, then depth.
class GFrameBuffer : public FrameBuffer {
public:
    GFrameBuffer(int32_t width, int32_t height, int colorAttachments);
    ~GFrameBuffer() override;
    void release() override;
    int colorAttachmentCount() const override { return colorAttachments_; }

private:
    int colorAttachments_ = 0;
    std::vector<gfx::TextureHandle> colorTextures_;
};

/// Makes the screen's terrain target: a G-buffer of two colour attachments
/// where the device allows, else a plain frame buffer.
void installFrameBufferFactory();
