#pragma once

// Headless drawing for the renderer tests: an EGL surfaceless context, a
// 160 x 120 RGBA target with depth on view 16 (pixel projection, y down),
// read-back with pixel probes in top-down coordinates, and PNGs written to
// build/ui/pictures for a person to look at.

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/BuildTree.h"
#include "core/ScreenViews.h"
#include "gfx/gfx.h"
#include "testsupport/Skip.h"
#include "ui/data/Color.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/SpritesTexture.h"

namespace uitest {

struct Rgba {
    int r, g, b, a;
};

template <int W = 160, int H = 120>
class Picture : public ::testing::Test {
protected:
    static constexpr int kWidth = W;
    static constexpr int kHeight = H;
    static constexpr gfx::ViewId kView = 16;

    void SetUp() override {
        gfx::Init init;
        init.resolution.width = kWidth;
        init.resolution.height = kHeight;
        if (!gfx::init(init))
            ORVANTA_SKIP() << "no EGL display / OpenGL ES 3 context here";
        screenDisplay().setDimensions(kWidth, kHeight);
        setScreenDensity(1.0f);
        gfx::TextureHandle t[] = {
            gfx::createTexture2D(kWidth, kHeight, false, 1, gfx::TextureFormat::RGBA8, gfx::TEXTURE_RT),
            gfx::createTexture2D(kWidth, kHeight, false, 1, gfx::TextureFormat::D24S8, gfx::TEXTURE_RT)};
        target_ = gfx::createFrameBuffer(2, t, true);
        setupView(kView, 0xffffffff);
    }
    void TearDown() override {
        if (gfx::isInitialized()) {
            gfx::destroy(target_);
            gfx::shutdown();
        }
    }

    void setupView(gfx::ViewId view, std::uint32_t clear) {
        gfx::setViewFrameBuffer(view, target_);
        gfx::setViewRect(view, 0, 0, kWidth, kHeight);
        gfx::setViewClear(view, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, clear, 1.0f);
        float proj[16];
        orthoProjection(proj, kWidth, kHeight, 0.0f, 1.0f, gfx::getCaps()->homogeneousDepth);
        gfx::setViewTransform(view, nullptr, proj);
    }

    /// Runs frames until the target's pixels arrive (rows top first).
    void finish(const std::string& pngName) {
        gfx::TextureHandle src = gfx::getTexture(target_, 0);
        gfx::TextureHandle dst = gfx::createTexture2D(kWidth, kHeight, false, 1, gfx::TextureFormat::RGBA8,
                                                      gfx::TEXTURE_BLIT_DST | gfx::TEXTURE_READ_BACK);
        gfx::blit(250, dst, 0, 0, src);
        std::vector<std::uint8_t> bottomUp(std::size_t(kWidth) * kHeight * 4);
        const std::uint32_t ready = gfx::readTexture(dst, bottomUp.data());
        gfx::destroy(dst);
        std::uint32_t n = gfx::frame();
        while (n < ready)
            n = gfx::frame();
        pixels_.assign(bottomUp.size(), 0);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(bottomUp.begin() + std::ptrdiff_t(kHeight - 1 - y) * kWidth * 4, kWidth * 4,
                        pixels_.begin() + std::ptrdiff_t(y) * kWidth * 4);
        auto dir = std::filesystem::path(buildtree::binaryDir()) / "ui" / "pictures";
        std::filesystem::create_directories(dir);
        stbi_flip_vertically_on_write(0);
        stbi_write_png((dir / pngName).string().c_str(), kWidth, kHeight, 4, pixels_.data(), kWidth * 4);
    }

    /// The pixel at column x, row y counted from the top.
    Rgba probe(int x, int y) const {
        const std::size_t i = (std::size_t(y) * kWidth + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    /// Pixels in a rectangle whose green channel is below the threshold (ink
    /// on the white clear).
    int inkCount(int x0, int y0, int x1, int y1, int threshold = 128) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += probe(x, y).g < threshold ? 1 : 0;
        return n;
    }

    gfx::FrameBufferHandle target_;
    std::vector<std::uint8_t> pixels_;
};

inline void expectNear(Rgba got, Rgba want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

/// A picture of widgets: views 16, 17, 21 and 22 on the target as the
/// engine sets them up (21 and 22 start with fresh depth), and the project's
/// sprite atlas.
template <int W, int H>
class WidgetPictureBase : public Picture<W, H> {
protected:
    void SetUp() override {
        Picture<W, H>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())  // no graphics here
            return;
        for (gfx::ViewId view : {16, 17, 21, 22}) {
            this->setupView(view, 0xffffffff);
            gfx::setViewMode(view, gfx::ViewMode::Sequential);
        }
        gfx::setViewClear(17, gfx::CLEAR_NONE);
        gfx::setViewClear(21, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
        gfx::setViewClear(22, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
    }

    /// The scale-1 sprite atlas (built with test_ui).
    static std::shared_ptr<SpritesTexture> atlas() {
        auto sprites = std::make_shared<SpritesTexture>();
        BgFileReader reader(buildtree::binaryDir() + "/resources/textures/");
        const std::string base = SpritesTexture::baseName(1.0f, false);
        sprites->load(reader, base + ".json", base + ".png", false);
        return sprites;
    }
};

}  // namespace uitest
