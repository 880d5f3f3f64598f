// The photo composition on Mesa (headless EGL): a high-resolution snapshot
// of a plain-coloured photo is read back, and where no terrain stands the
// photo shows through at full opacity, and not at all once it is hidden.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/CommandQueue.h"
#include "core/ScreenViews.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/SnapshotPanoramaRenderer.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr int kPhotoWidth = 64;
constexpr int kPhotoHeight = 48;

class Receiver : public CaptureCallback {
public:
    void onCaptured(std::shared_ptr<CaptureData> data) override { received = data; }
    std::shared_ptr<CaptureData> received;
};

class SnapshotCompositionMesaTest : public ::testing::Test {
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
        renderer_ = std::make_unique<SnapshotPanoramaRenderer>(*graphics_, nullptr, nullptr,
                                                               nullptr);
        renderer_->init();
        renderer_->setActiveState(1);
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
    void loadPhoto(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        loadPhoto([&](int, int) { return std::array<std::uint8_t, 3>{r, g, b}; });
    }
    /// A photo whose pixel (x, y) from its top left has the colour given.
    template <typename Colour>
    void loadPhoto(Colour colour) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight * 4);
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x) {
                const auto c = colour(x, y);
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
        renderer_->showImage(ImageOrientation::NoRotation, {kPhotoWidth, kPhotoHeight});
    }

    /// Runs frames until the snapshot's pixels arrive.
    std::shared_ptr<CaptureData> snapshot() {
        Receiver receiver;
        renderer_->startHiresSnapshot(&receiver, SnapshotExportConfig{}, "mesa");
        for (int i = 0; i < 10 && !receiver.received; ++i) {
            checkScreenSize(kScreenWidth, kScreenHeight);
            renderer_->update(1.0 / 60.0, false);
            renderer_->endUpdate();
            renderer_->render();
            stepCapture(gfx::frame());
        }
        return receiver.received;
    }

    CommandQueue commands_;
    std::unique_ptr<GraphicsContext> graphics_;
    std::unique_ptr<SnapshotPanoramaRenderer> renderer_;
    GLuint texture_ = 0;
};

/// (r, g, b) of the pixel (x, y) of the read-back, whatever its byte order.
std::array<int, 3> pixel(const CaptureData& data, int x, int y, bool bgra) {
    const std::size_t at = (static_cast<std::size_t>(y) * data.width + x) * 4;
    const auto& p = *data.pixels;
    return bgra ? std::array<int, 3>{p[at + 2], p[at + 1], p[at]}
                : std::array<int, 3>{p[at], p[at + 1], p[at + 2]};
}

/// (r, g, b) of the middle pixel, whatever the capture's byte order.
std::array<int, 3> middle(const CaptureData& data, bool bgra) {
    return pixel(data, data.width / 2, data.height / 2, bgra);
}

}  // namespace

TEST_F(SnapshotCompositionMesaTest, PhotoShowsThroughTheSkyAndHidesWithItsFlag) {
    checkScreenSize(kScreenWidth, kScreenHeight);
    loadPhoto(200, 40, 30);
    renderer_->fadeIn(0.0f);
    auto shown = snapshot();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->complete);
    EXPECT_EQ(shown->width, kPhotoWidth);
    EXPECT_EQ(shown->height, kPhotoHeight);
    // The byte order of the target is not fixed: accept the photo's colour
    // in either order, but one of them must match closely.
    const auto rgba = middle(*shown, false), bgra = middle(*shown, true);
    auto near = [](const std::array<int, 3>& c) {
        return std::abs(c[0] - 200) <= 3 && std::abs(c[1] - 40) <= 3 && std::abs(c[2] - 30) <= 3;
    };
    EXPECT_TRUE(near(rgba) || near(bgra))
        << rgba[0] << "," << rgba[1] << "," << rgba[2];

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
    using Rgb = std::array<std::uint8_t, 3>;
    const Rgb topLeft{200, 40, 30}, topRight{30, 200, 40}, bottomLeft{40, 30, 200},
        bottomRight{220, 220, 220};
    checkScreenSize(kScreenWidth, kScreenHeight);
    loadPhoto([&](int x, int y) {
        const bool left = x < kPhotoWidth / 2, top = y < kPhotoHeight / 2;
        return top ? (left ? topLeft : topRight) : (left ? bottomLeft : bottomRight);
    });
    renderer_->fadeIn(0.0f);
    auto shown = snapshot();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->complete);
    const auto near = [](const std::array<int, 3>& c, const Rgb& want) {
        return std::abs(c[0] - want[0]) <= 3 && std::abs(c[1] - want[1]) <= 3 &&
               std::abs(c[2] - want[2]) <= 3;
    };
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
