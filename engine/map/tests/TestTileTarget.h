/*
 * Sets up an off-screen frame buffer through gfx that a test can draw a tile into, and hands out
 * its colour texture for use afterwards. The constructor creates the textures and attaches them,
 * setupView points a view at the result before draws are submitted to it, and the destructor gives
 * the handles back.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/gfx.h"
#include "map/loader/MapTileTarget.h"
#include "ui/texture/BgfxUtils.h"

/// A map tile target for the tests, made as the renderer's map textures are:
/// a colour texture, with a depth texture when asked, in one frame buffer.
class TestTileTarget : public map::MapTileTarget {
public:
    static constexpr std::uint64_t kColorFlags = 0x100000100aull;
    static constexpr std::uint64_t kDepthFlags = 0x100000154aull;

    TestTileTarget(std::int32_t width, std::int32_t height, bool withDepth)
        : MapTileTarget(width, height) {
        const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
        color_ = gfx::createTexture2D(w, h, false, 1, BgfxUtils::colorTextureFormat(kColorFlags),
                                      kColorFlags);
        std::vector<gfx::TextureHandle> handles{color_};
        if (withDepth) {
            depth_ = gfx::createTexture2D(w, h, false, 1,
                                          BgfxUtils::depthTextureFormat(kDepthFlags), kDepthFlags);
            handles.push_back(depth_);
        }
        // The textures stay owned by this object, not by the frame buffer, and the destructor
        // destroys them itself.
        frameBuffer_ = gfx::createFrameBuffer(static_cast<std::uint8_t>(handles.size()),
                                              handles.data(), false);
    }
    ~TestTileTarget() override {
        // Handles can only be given back while gfx is running.
        if (!gfx::isInitialized())
            return;
        for (auto handle : {color_, depth_})
            if (gfx::isValid(handle))
                gfx::destroy(handle);
        if (gfx::isValid(frameBuffer_))
            gfx::destroy(frameBuffer_);
    }

    void setupView(gfx::ViewId view) const override {
        gfx::setViewClear(view, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0x000000ff, 1.0f, 0);
        gfx::setViewRect(view, 0, 0, static_cast<std::uint16_t>(width),
                         static_cast<std::uint16_t>(height));
        // Draws keep their submission order instead of being sorted, so later ones paint over
        // earlier ones.
        gfx::setViewMode(view, gfx::ViewMode::Sequential);
        gfx::setViewFrameBuffer(view, frameBuffer_);
    }
    gfx::TextureHandle colorTexture() const { return color_; }

private:
    gfx::TextureHandle color_, depth_;
    gfx::FrameBufferHandle frameBuffer_;
};
