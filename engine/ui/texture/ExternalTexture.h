#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.h"

/// One entry of the ring: the native textures of the planes and the handles
/// that wrap them; pending until the native texture is attached.
struct ExternalTextureSlot {
    std::uintptr_t native = 0;
    gfx::TextureHandle handle;
    std::uintptr_t native2 = 0;
    gfx::TextureHandle handle2;
    bool pending = false;
    bool pending2 = false;
};

/// A ring of textures wrapping GPU textures made outside the layer (camera
/// frames, a loaded photo), so the engine samples them without copying pixels.
/// planes 0: one colour plane; 1: a luma plane and an interleaved chroma plane.
class ExternalTexture {
public:
    ExternalTexture(int planes, int ringSize, std::string name);
    virtual ~ExternalTexture();
    ExternalTexture(const ExternalTexture&) = delete;
    ExternalTexture& operator=(const ExternalTexture&) = delete;

    /// Takes a new frame (native texture names; native1 0 for one plane).
    void assign(int width, int height, std::uintptr_t native0, int width2, int height2,
                std::uintptr_t native1);
    /// Binds the current frame; false while it cannot be attached yet.
    bool bind(std::uint8_t stage, gfx::UniformHandle sampler, std::uint8_t stage2,
              gfx::UniformHandle sampler2);
    /// Marks every slot pending again (native textures may have been replaced).
    void refreshValidity();
    /// Destroys every handle and empties the ring.
    void release();

    int planes() const noexcept { return planes_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    int current() const noexcept { return current_; }
    int assignedCount() const noexcept { return assignedCount_; }
    const std::vector<ExternalTextureSlot>& ring() const noexcept { return ring_; }
    bool hasSecondPlane() const noexcept;

private:
    int planes_;
    int width_ = 0;
    int height_ = 0;
    std::string name_;
    std::vector<ExternalTextureSlot> ring_;
    int current_ = 0;
    int cursor_ = 0;
    int assignedCount_ = 0;
};
