#pragma once

// What the photo compositions on Mesa (headless EGL) share: a 320 x 240
// screen with its graphics context and one panorama renderer, a photo as a
// native texture as the shell hands it over, frames run until a capture of
// the screen arrives, and pixel probes that take the read-back's byte order
// either way.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/CommandQueue.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "testsupport/Skip.h"

namespace panoramatest {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kPhotoWidth = 64;
constexpr int kPhotoHeight = 48;

using Rgb = std::array<std::uint8_t, 3>;

class CaptureReceiver : public CaptureCallback {
public:
    void onCaptured(std::shared_ptr<CaptureData> data) override { received = data; }
    std::shared_ptr<CaptureData> received;
};

/// (r, g, b) of the pixel (x, y) of the read-back, in the byte order given.
inline std::array<int, 3> pixel(const CaptureData& data, int x, int y, bool bgra) {
    const std::size_t at = (static_cast<std::size_t>(y) * data.width + x) * 4;
    const auto& p = *data.pixels;
    return bgra ? std::array<int, 3>{p[at + 2], p[at + 1], p[at]}
                : std::array<int, 3>{p[at], p[at + 1], p[at + 2]};
}

/// (r, g, b) of the middle pixel, in the byte order given.
inline std::array<int, 3> middle(const CaptureData& data, bool bgra) {
    return pixel(data, data.width / 2, data.height / 2, bgra);
}

/// Whether a probed colour is `want` within the blending's rounding.
inline bool near(const std::array<int, 3>& c, const Rgb& want) {
    return std::abs(c[0] - want[0]) <= 3 && std::abs(c[1] - want[1]) <= 3 &&
           std::abs(c[2] - want[2]) <= 3;
}

/// Whether the middle pixel is `want`, in either byte order.
inline bool middleIs(const CaptureData& data, const Rgb& want) {
    return near(middle(data, false), want) || near(middle(data, true), want);
}

/// The screen, its graphics context and a renderer of the kind `R`, made
/// by `makeRenderer`, initialised and active; torn down in the reverse order.
template <typename R>
class MesaPhotoTest : public ::testing::Test {
protected:
    virtual std::unique_ptr<R> makeRenderer(GraphicsContext& graphics) = 0;
    /// What a renderer needs beyond being initialised and active.
    virtual void prepare(R&) {}

    void SetUp() override {
        gfx::Init init;
        init.resolution.width = kScreenWidth;
        init.resolution.height = kScreenHeight;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        installFrameBufferFactory();
        resetScreen();
        graphics_ = std::make_unique<GraphicsContext>(std::make_shared<RectDataSet>(), commands_);
        graphics_->init("");
        renderer_ = makeRenderer(*graphics_);
        renderer_->init();
        renderer_->setActiveState(1);
        prepare(*renderer_);
        checkScreenSize(kScreenWidth, kScreenHeight);
    }
    void TearDown() override {
        renderer_.reset();
        graphics_.reset();
        if (texture_)
            glDeleteTextures(1, &texture_);
        resetScreen();
        if (gfx::isInitialized())
            gfx::shutdown();
    }

    /// A photo whose pixel (x, y) from its top left has the colour given,
    /// handed to the graphics context as a native texture.
    void uploadPhoto(const std::function<Rgb(int x, int y)>& colour) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4);
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x) {
                const Rgb c = colour(x, y);
                const std::size_t i = (static_cast<std::size_t>(y) * kPhotoWidth + x) * 4;
                pixels[i] = c[0];
                pixels[i + 1] = c[1];
                pixels[i + 2] = c[2];
                pixels[i + 3] = 255;
            }
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPhotoWidth, kPhotoHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        graphics_->loadSnapshotImage(kPhotoWidth, kPhotoHeight, texture_);
    }
    void uploadPhoto(const Rgb& colour) {
        uploadPhoto([&](int, int) { return colour; });
    }

    /// Starts a capture into a receiver with `start`, then runs frames until
    /// it arrives (at most ten); null when none did.
    std::shared_ptr<CaptureData> runUntilCaptured(
        const std::function<void(CaptureCallback&)>& start, bool askRedraw) {
        CaptureReceiver receiver;
        checkScreenSize(kScreenWidth, kScreenHeight);
        start(receiver);
        for (int i = 0; i < 10 && !receiver.received; ++i) {
            checkScreenSize(kScreenWidth, kScreenHeight);
            if (askRedraw)
                renderer_->requestRedraw();
            renderer_->update(1.0 / 60.0, false);
            renderer_->endUpdate();
            renderer_->render();
            stepCapture(gfx::frame());
        }
        return receiver.received;
    }

    CommandQueue commands_;
    std::unique_ptr<GraphicsContext> graphics_;
    std::unique_ptr<R> renderer_;
    GLuint texture_ = 0;
};

}  // namespace panoramatest
