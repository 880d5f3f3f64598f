/*
 * Keeps a ring of texture handles and points each new native frame at one of them. assign()
 * records the native names and marks the slot pending; bind() attaches them later, when the frame
 * is needed for drawing, and tries again on the next call if that did not work. A frame must
 * therefore be assigned before bind() can return true. A change of size empties the whole ring,
 * and its handles are made again slot by slot.
 */
#include "ui/texture/ExternalTexture.h"

#include <spdlog/spdlog.h>

#include "ui/texture/BgfxUtils.h"

namespace {
constexpr std::uint64_t kFlags = gfx::TEXTURE_RT | gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP;
}

// At least one slot exists even for a ringSize of 0 or less, so current_ and cursor_ start as
// valid indices.
ExternalTexture::ExternalTexture(int planes, int ringSize, std::string name)
    : planes_(planes), name_(std::move(name)), ring_(static_cast<std::size_t>(std::max(ringSize, 1))) {}

ExternalTexture::~ExternalTexture() {
    if (gfx::isInitialized())
        release();
}

bool ExternalTexture::hasSecondPlane() const noexcept {
    return gfx::isValid(ring_[static_cast<std::size_t>(current_)].handle2);
}

void ExternalTexture::assign(int width, int height, std::uintptr_t native0, int width2,
                             int height2, std::uintptr_t native1) {
    if (width == width_ && height == height_) {
        for (std::size_t i = 0; i < ring_.size(); ++i) {
            // A native pair already in the ring keeps its attached handles: the slot just becomes
            // current, without a new attach or a higher count. A native0 of 0 must not match,
            // because unused slots hold 0 as well.
            if (ring_[i].native == native0 && ring_[i].native2 == native1 && native0 != 0) {
                current_ = static_cast<int>(i);
                return;
            }
        }
    } else {
        release();
        width_ = width;
        height_ = height;
    }
    // The step comes before the use: with three slots the first new frame goes to slot 1, then 2,
    // 0 and 1 again.
    cursor_ = (cursor_ + 1) % static_cast<int>(ring_.size());
    current_ = cursor_;
    ExternalTextureSlot& slot = ring_[static_cast<std::size_t>(cursor_)];
    // Handles are made once per slot and size; later frames only exchange the native names below.
    if (!gfx::isValid(slot.handle)) {
        const auto format = planes_ == 1 ? gfx::TextureFormat::R8
                                         : BgfxUtils::colorTextureFormat(kFlags);
        slot.handle = gfx::createTexture2D(static_cast<std::uint16_t>(width),
                                           static_cast<std::uint16_t>(height), false, 1, format,
                                           kFlags);
        if (planes_ == 1)
            slot.handle2 = gfx::createTexture2D(static_cast<std::uint16_t>(width2),
                                                static_cast<std::uint16_t>(height2), false, 1,
                                                gfx::TextureFormat::RG8, kFlags);
    }
    slot.native = native0;
    slot.native2 = native1;
    slot.pending = true;
    slot.pending2 = native1 != 0;
    ++assignedCount_;
    if (assignedCount_ % 16 == 0)
        spdlog::warn("externaltexture: '{} assigned {} textures.", name_, assignedCount_);
}

bool ExternalTexture::bind(std::uint8_t stage, gfx::UniformHandle sampler, std::uint8_t stage2,
                           gfx::UniformHandle sampler2) {
    ExternalTextureSlot& slot = ring_[static_cast<std::size_t>(current_)];
    if (!gfx::isValid(slot.handle))
        return false;
    if (slot.pending && gfx::overrideInternal(slot.handle, slot.native) != 0)
        slot.pending = false;
    bool secondFailed = false;
    if (slot.pending2) {
        if (gfx::overrideInternal(slot.handle2, slot.native2) != 0)
            slot.pending2 = false;
        else
            secondFailed = true;
    }
    // Neither plane is bound until both are attached, so a new luma plane is not drawn with the
    // chroma of another frame.
    if (slot.pending || secondFailed)
        return false;
    gfx::setTexture(stage, sampler, slot.handle);
    if (gfx::isValid(slot.handle2))
        gfx::setTexture(stage2, sampler2, slot.handle2);
    return true;
}

void ExternalTexture::refreshValidity() {
    for (auto& slot : ring_) {
        if (gfx::isValid(slot.handle))
            slot.pending = true;
        if (gfx::isValid(slot.handle2))
            slot.pending2 = true;
    }
}

void ExternalTexture::release() {
    bool destroyed = false;
    for (auto& slot : ring_) {
        if (gfx::isValid(slot.handle)) {
            gfx::destroy(slot.handle);
            destroyed = true;
        }
        if (gfx::isValid(slot.handle2)) {
            gfx::destroy(slot.handle2);
            destroyed = true;
        }
        slot = ExternalTextureSlot{};
    }
    current_ = cursor_ = 0;
    // With the size back at 0 x 0, the next frame of a real size counts as a size change.
    width_ = height_ = 0;
    if (destroyed)
        spdlog::debug("externaltexture: '{}' release", name_);
}
