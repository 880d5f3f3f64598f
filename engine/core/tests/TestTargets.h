/*
 * Supplies real off-screen targets to tests and counts how many were made and released.
 * installTargets registers a factory that hands out a shared Target; its constructor builds the
 * frame buffer, readBack copies the first colour texture out, and release or the destructor gives
 * the handle back. The two counters are shared by all targets, so a test can compare them to find
 * a target that was not released.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/OffscreenTarget.h"
#include "gfx/gfx.h"

namespace fakes {

/// An off-screen target straight on the graphics layer, as the renderer's
/// frame buffers make them: colour attachments plus depth, read back through
/// a blit into a read-back texture.
class Target : public OffscreenTarget {
public:
    Target(std::int32_t width, std::int32_t height, int colours, const std::string& name)
        : width_(width), height_(height) {
        std::vector<gfx::TextureHandle> textures;
        // The graphics layer takes 16-bit sizes, so width and height must lie within 0 to 65535; a
        // larger value would wrap here while width_ and height_ kept it in full.
        const auto w = static_cast<std::uint16_t>(width);
        const auto h = static_cast<std::uint16_t>(height);
        for (int i = 0; i < colours; ++i)
            textures.push_back(
                gfx::createTexture2D(w, h, false, 1, gfx::TextureFormat::RGBA8, gfx::TEXTURE_RT));
        // Depth goes last so that the colour textures keep indices 0 to colours - 1 and the front
        // entry is the first colour. That needs colours to be at least 1.
        textures.push_back(
            gfx::createTexture2D(w, h, false, 1, gfx::TextureFormat::D24, gfx::TEXTURE_RT));
        handle_ = gfx::createFrameBuffer(static_cast<std::uint8_t>(textures.size()),
                                         textures.data(), true);
        colour_ = textures.front();
        gfx::setName(handle_, name.c_str());
        ++created();
    }
    ~Target() override { release(); }

    gfx::FrameBufferHandle handle() const override { return handle_; }
    std::int32_t width() const override { return width_; }
    std::int32_t height() const override { return height_; }
    // Returns the frame number given by readTexture, or 0 without touching destination when the
    // device cannot blit. Only the first colour attachment is copied.
    std::uint32_t readBack(void* destination) override {
        if ((gfx::getCaps()->supported & gfx::CAPS_TEXTURE_BLIT) == 0)
            return 0;
        const auto copy = gfx::createTexture2D(
            static_cast<std::uint16_t>(width_), static_cast<std::uint16_t>(height_), false, 1,
            gfx::TextureFormat::RGBA8, gfx::TEXTURE_BLIT_DST | gfx::TEXTURE_READ_BACK);
        gfx::blit(99, copy, 0, 0, colour_);
        const std::uint32_t frame = gfx::readTexture(copy, destination);
        gfx::destroy(copy);
        return frame;
    }
    void release() override {
        // The validity check keeps an invalid handle from being destroyed or counted.
        if (gfx::isValid(handle_)) {
            gfx::destroy(handle_);
            ++released();
        }
        handle_ = {};
    }

    // Returned by reference, so a test can also reset the count. Being a static inside an inline
    // function, it is one count for the whole program.
    static int& created() {
        static int count = 0;
        return count;
    }
    static int& released() {
        static int count = 0;
        return count;
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    gfx::FrameBufferHandle handle_;
    gfx::TextureHandle colour_;
};

inline void installTargets() {
    setOffscreenTargetFactory([](std::int32_t w, std::int32_t h, int n, const std::string& name) {
        return std::make_shared<Target>(w, h, n, name);
    });
}

}  // namespace fakes
