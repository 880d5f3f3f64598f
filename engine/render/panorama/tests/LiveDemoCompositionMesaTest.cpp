// The live screen's demo mode on Mesa (headless EGL): with the camera's demo
// flag set and a photo in the graphics context, a capture of the screen shows
// the photo where no terrain stands; without the flag it does not.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/CommandQueue.h"
#include "core/Display.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kPhotoWidth = 64;
constexpr int kPhotoHeight = 48;
constexpr std::array<int, 3> kPhotoColour{200, 40, 30};

class Receiver : public CaptureCallback {
public:
    void onCaptured(std::shared_ptr<CaptureData> data) override { received = data; }
    std::shared_ptr<CaptureData> received;
};

class LiveDemoCompositionMesaTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.resolution.width = kScreenWidth;
        init.resolution.height = kScreenHeight;
        if (!gfx::init(init))
            GTEST_SKIP() << "no EGL display / OpenGL ES 3 context here";
        installFrameBufferFactory();
        resetScreen();
        graphics_ = std::make_unique<GraphicsContext>(std::make_shared<RectDataSet>(), commands_);
        graphics_->init("");
        renderer_ = std::make_unique<LivePanoramaRenderer>(*graphics_, nullptr, nullptr, nullptr,
                                                           nullptr);
        renderer_->setCameraPictureSource([this] { return picture_; });
        renderer_->init();
        renderer_->setActiveState(1);
        renderer_->setCameraBlend(1.0f);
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

    /// A photo of one colour as a native texture, as the shell hands it over.
    void loadPhoto() {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = kPhotoColour[0];
            pixels[i + 1] = kPhotoColour[1];
            pixels[i + 2] = kPhotoColour[2];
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
        renderer_->imageLayer().showImage(ImageOrientation::NoRotation,
                                          {kPhotoWidth, kPhotoHeight});
    }

    /// Runs frames until a capture of the screen arrives.
    std::shared_ptr<CaptureData> capture() {
        Receiver receiver;
        checkScreenSize(kScreenWidth, kScreenHeight);
        startCapture(&receiver, "live", screenDisplay(), nullptr);
        for (int i = 0; i < 10 && !receiver.received; ++i) {
            checkScreenSize(kScreenWidth, kScreenHeight);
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
    std::unique_ptr<LivePanoramaRenderer> renderer_;
    LivePanoramaRenderer::CameraPicture picture_;
    GLuint texture_ = 0;
};

/// Whether the middle pixel is the photo's colour, in either byte order.
bool middleIsPhoto(const CaptureData& data) {
    const std::size_t at =
        (static_cast<std::size_t>(data.height / 2) * data.width + data.width / 2) * 4;
    const auto& p = *data.pixels;
    const auto near = [](int r, int g, int b) {
        return std::abs(r - kPhotoColour[0]) <= 3 && std::abs(g - kPhotoColour[1]) <= 3 &&
               std::abs(b - kPhotoColour[2]) <= 3;
    };
    return near(p[at], p[at + 1], p[at + 2]) || near(p[at + 2], p[at + 1], p[at]);
}

}  // namespace

TEST_F(LiveDemoCompositionMesaTest, DemoModeShowsThePhotoBehindTheTerrain) {
    checkScreenSize(kScreenWidth, kScreenHeight);
    loadPhoto();

    auto plain = capture();
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->complete);
    EXPECT_FALSE(middleIsPhoto(*plain)) << "no demo flag, no camera: no picture behind";

    picture_.demoMode = true;
    auto shown = capture();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->complete);
    const std::size_t at =
        (static_cast<std::size_t>(shown->height / 2) * shown->width + shown->width / 2) * 4;
    EXPECT_TRUE(middleIsPhoto(*shown))
        << int((*shown->pixels)[at]) << "," << int((*shown->pixels)[at + 1]) << ","
        << int((*shown->pixels)[at + 2]);
}
