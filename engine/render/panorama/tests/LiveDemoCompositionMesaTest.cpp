// The live screen's demo mode on Mesa (headless EGL): with the camera's demo
// flag set and a photo in the graphics context, a capture of the screen shows
// the photo where no terrain stands; without the flag it does not.

#include <gtest/gtest.h>

#include <memory>

#include "MesaPhotoFixture.h"
#include "core/Display.h"
#include "render/panorama/LivePanoramaRenderer.h"

namespace {

using namespace panoramatest;

const Rgb kPhotoColour{200, 40, 30};

class LiveDemoCompositionMesaTest : public MesaPhotoTest<LivePanoramaRenderer> {
protected:
    std::unique_ptr<LivePanoramaRenderer> makeRenderer(GraphicsContext& graphics) override {
        auto renderer =
            std::make_unique<LivePanoramaRenderer>(graphics, nullptr, nullptr, nullptr, nullptr);
        renderer->setCameraPictureSource([this] { return picture_; });
        return renderer;
    }
    void prepare(LivePanoramaRenderer& renderer) override { renderer.setCameraBlend(1.0f); }

    /// A photo of one colour behind the live screen's terrain.
    void loadPhoto() {
        uploadPhoto(kPhotoColour);
        renderer_->imageLayer().showImage(ImageOrientation::NoRotation,
                                          {kPhotoWidth, kPhotoHeight});
    }

    /// Runs frames until a capture of the screen arrives.
    std::shared_ptr<CaptureData> capture() {
        return runUntilCaptured(
            [](CaptureCallback& receiver) {
                startCapture(&receiver, "live", screenDisplay(), nullptr);
            },
            true);
    }

    LivePanoramaRenderer::CameraPicture picture_;
};

}  // namespace

TEST_F(LiveDemoCompositionMesaTest, DemoModeShowsThePhotoBehindTheTerrain) {
    loadPhoto();

    auto plain = capture();
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->complete);
    EXPECT_FALSE(middleIs(*plain, kPhotoColour)) << "no demo flag, no camera: no picture behind";

    picture_.demoMode = true;
    auto shown = capture();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->complete);
    const auto rgba = middle(*shown, false);
    EXPECT_TRUE(middleIs(*shown, kPhotoColour)) << rgba[0] << "," << rgba[1] << "," << rgba[2];
}
