/*
 * Allocates off-screen render targets on the GPU, each with one or more colour textures and a
 * depth texture behind it. Both constructors lead to createAttachments, which passes the textures
 * to a frame buffer that then owns them, so release destroys only that one handle. Reading pixels
 * back is asynchronous: readBack queues a copy and returns the frame number to wait for.
 * installFrameBufferFactory registers the function that picks the single- or multi-colour class.
 */
#include "render/FrameBuffer.h"

#include <spdlog/spdlog.h>

#include "core/DeviceInfo.h"
#include "ui/texture/BgfxUtils.h"

FrameBuffer::FrameBuffer(int32_t width, int32_t height) : width_(width), height_(height) {
    createAttachments(1);
}

// The unnamed bool only selects this overload. It allocates nothing, so the derived constructor
// can call createAttachments once with its own count.
FrameBuffer::FrameBuffer(int32_t width, int32_t height, bool) : width_(width), height_(height) {}

FrameBuffer::~FrameBuffer() { FrameBuffer::release(); }

// Needs colorCount of at least 1, since front() is taken from the list. Depth is appended last, so
// with two colours the attachments are 0 and 1 for colour and 2 for depth.
void FrameBuffer::createAttachments(int colorCount) {
    std::vector<gfx::TextureHandle> handles;
    const auto colorFormat = BgfxUtils::colorTextureFormat(kColorFlags);
    for (int i = 0; i < colorCount; ++i)
        handles.push_back(gfx::createTexture2D(static_cast<uint16_t>(width_),
                                               static_cast<uint16_t>(height_), false, 1,
                                               colorFormat, kColorFlags));
    const uint64_t depth = depthFlags(DeviceInfo::instance().supportsVertexTexture);
    depthTexture_ = gfx::createTexture2D(static_cast<uint16_t>(width_),
                                         static_cast<uint16_t>(height_), false, 1,
                                         BgfxUtils::depthTextureFormat(depth), depth);
    colorTexture_ = handles.front();
    handles.push_back(depthTexture_);
    frameBuffer_ = gfx::createFrameBuffer(static_cast<uint8_t>(handles.size()), handles.data(), true);
}

void FrameBuffer::release() {
    // The frame buffer took over the textures: destroying it frees them.
    if (gfx::isValid(frameBuffer_) && gfx::isInitialized())
        gfx::destroy(frameBuffer_);
    // Clearing the handles matters because destroying a GFrameBuffer runs this twice, once from
    // each destructor.
    frameBuffer_ = {};
    colorTexture_ = {};
    depthTexture_ = {};
}

gfx::TextureHandle FrameBuffer::attachment(uint8_t index) const {
    if (!gfx::isValid(frameBuffer_))
        return {};
    return gfx::getTexture(frameBuffer_, index);
}

uint32_t FrameBuffer::readBack(void* destination) {
    if (!blitSupported()) {
        spdlog::warn("BGFX_CAPS_TEXTURE_BLIT not supported");
        return 0;
    }
    const auto format = BgfxUtils::colorTextureFormat(kReadBackFlags);
    gfx::TextureHandle copy =
        gfx::createTexture2D(static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), false,
                             1, format, kReadBackFlags);
    if (!gfx::isValid(copy)) {
        spdlog::error("Cannot create BGFX_TEXTURE_READ_BACK blit texture");
        return 0;
    }
    // The blit and the read are only queued here, so `destination` must stay allocated until the
    // returned frame has been reached.
    gfx::blit(kReadBackView, copy, 0, 0, attachment(0));
    const uint32_t frame = gfx::readTexture(copy, destination);
    gfx::destroy(copy);
    return frame;
}

bool FrameBuffer::blitSupported() {
    const gfx::Caps* caps = gfx::getCaps();
    return caps && (caps->supported & gfx::CAPS_TEXTURE_BLIT);
}

// Without caps the answer is 1, which makes the factory choose the plain target.
int FrameBuffer::maxFrameBufferAttachments() {
    const gfx::Caps* caps = gfx::getCaps();
    return caps ? static_cast<int>(caps->limits.maxFBAttachments) : 1;
}

uint64_t FrameBuffer::depthFlags(bool vertexTextures) {
    return vertexTextures ? kDepthFlags : kDepthFlagsWriteOnly;
}

GFrameBuffer::GFrameBuffer(int32_t width, int32_t height, int colorAttachments)
    : FrameBuffer(width, height, true), colorAttachments_(colorAttachments) {
    createAttachments(colorAttachments);
    for (int i = 0; i < colorAttachments; ++i)
        colorTextures_.push_back(attachment(static_cast<uint8_t>(i)));
    // The G-buffer keeps its colour textures in its own list only.
    colorTexture_ = {};
}

GFrameBuffer::~GFrameBuffer() { GFrameBuffer::release(); }

void GFrameBuffer::release() {
    colorTextures_.clear();
    FrameBuffer::release();
}

void installFrameBufferFactory() {
    setOffscreenTargetFactory([](int32_t width, int32_t height, int colorAttachments,
                                 const std::string& name) -> std::shared_ptr<OffscreenTarget> {
        std::shared_ptr<FrameBuffer> target;
        // Both the request and the device must allow two: asking for 2 on a device limited to 1
        // gives a FrameBuffer with a single colour texture.
        if (colorAttachments >= 2 && FrameBuffer::maxFrameBufferAttachments() >= 2)
            target = std::make_shared<GFrameBuffer>(width, height, colorAttachments);
        else
            target = std::make_shared<FrameBuffer>(width, height);
        if (gfx::isValid(target->handle()))
            gfx::setName(target->handle(), name.c_str());
        return target;
    });
}
