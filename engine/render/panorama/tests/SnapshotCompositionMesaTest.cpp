// The photo composition on Mesa (headless EGL): a high-resolution snapshot
// of a plain-coloured photo is read back, and where no terrain stands the
// photo shows through at full opacity, and not at all once it is hidden.

#include <gtest/gtest.h>

#include <memory>

#include "MesaPhotoFixture.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"

namespace {

using namespace panoramatest;

class SnapshotCompositionMesaTest : public MesaPhotoTest<SnapshotPanoramaRenderer> {
protected:
    std::unique_ptr<SnapshotPanoramaRenderer> makeRenderer(GraphicsContext& graphics) override {
        return std::make_unique<SnapshotPanoramaRenderer>(graphics, nullptr, nullptr, nullptr);
    }

    /// A photo whose pixel (x, y) from its top left has the colour given,
    /// shown on the photo screen.
    template <typename Colour>
    void loadPhoto(Colour colour) {
        uploadPhoto(colour);
        renderer_->showImage(ImageOrientation::NoRotation, {kPhotoWidth, kPhotoHeight});
    }

    /// Runs frames until the snapshot's pixels arrive.
    std::shared_ptr<CaptureData> snapshot() {
        return runUntilCaptured(
            [this](CaptureCallback& receiver) {
                renderer_->startHiresSnapshot(&receiver, SnapshotExportConfig{}, "mesa");
            },
            false);
    }
};

}  // namespace

TEST_F(SnapshotCompositionMesaTest, PhotoShowsThroughTheSkyAndHidesWithItsFlag) {
    loadPhoto(Rgb{200, 40, 30});
    renderer_->fadeIn(0.0f);
    auto shown = snapshot();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->complete);
    EXPECT_EQ(shown->width, kPhotoWidth);
    EXPECT_EQ(shown->height, kPhotoHeight);
    // The byte order of the target is not fixed: accept the photo's colour
    // in either order, but one of them must match closely.
    const auto rgba = middle(*shown, false);
    EXPECT_TRUE(middleIs(*shown, Rgb{200, 40, 30})) << rgba[0] << "," << rgba[1] << "," << rgba[2];

    renderer_->hideImage();
    auto hidden = snapshot();
    ASSERT_NE(hidden, nullptr);
    const auto grey = middle(*hidden, false);
    EXPECT_EQ(grey[0], grey[1]) << "the hidden photo leaves the theme's grey";
    EXPECT_EQ(grey[1], grey[2]);
}

TEST_F(SnapshotCompositionMesaTest, WholePhotoFillsTheCaptureCornerToCorner) {
    // Four quadrants of four colours: the capture shows each in its own
    // corner (a mapping fed with 0..1 instead of -1..1 showed one quadrant,
    // twice enlarged, over the whole capture).
    const Rgb topLeft{200, 40, 30}, topRight{30, 200, 40}, bottomLeft{40, 30, 200},
        bottomRight{220, 220, 220};
    loadPhoto([&](int x, int y) {
        const bool left = x < kPhotoWidth / 2, top = y < kPhotoHeight / 2;
        return top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
    });
    renderer_->fadeIn(0.0f);
    auto shown = snapshot();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->complete);
    // The read-back's row order and byte order depend on the back end: the
    // probes take either, but the four corners must be the four colours.
    const int w = shown->width, h = shown->height;
    for (const bool bgra : {false, true})
        for (const bool flipped : {false, true}) {
            const auto at = [&](int x, int y) {
                return pixel(*shown, x, flipped ? h - 1 - y : y, bgra);
            };
            if (near(at(w / 8, h / 8), topLeft) && near(at(w - w / 8, h / 8), topRight) &&
                near(at(w / 8, h - h / 8), bottomLeft) &&
                near(at(w - w / 8, h - h / 8), bottomRight))
                return;
        }
    const auto c = pixel(*shown, w / 8, h / 8, false);
    ADD_FAILURE() << "the corners are not the photo's corners; one of them: " << c[0] << ","
                  << c[1] << "," << c[2];
}
