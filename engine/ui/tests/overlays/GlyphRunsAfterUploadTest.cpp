// Overlays that keep the glyph run of their text between frames build it
// again once the label atlas was uploaded anew: each upload replaces the
// glyph table and frees the entries an old run points into. A run kept
// across an upload reads freed memory (the sanitizer build reports it here;
// elsewhere the text is drawn from whatever lies there).

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "core/ScreenViews.h"
#include "gfx/RecordingBackend.h"
#include "gfx/gfx.h"
#include "ui/overlays/UiBinoculars.h"
#include "ui/overlays/UiCompass.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/LabelTexture.h"

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180;

class GlyphRunsAfterUpload : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::recording::setOptions({});
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        screenDisplay().setDimensions(320, 240);
        setScreenDensity(1.0f);
        upload(10);
        text_ = std::make_unique<TextRenderer>(nullptr, labels_);
    }
    void TearDown() override {
        text_.reset();
        gfx::shutdown();
    }

    /// A new atlas of the printable ASCII characters, each `advance` wide:
    /// the table of the one before is freed.
    void upload(float advance) {
        LabelGlyphTable table;
        for (std::uint32_t cp = 0x20; cp < 0x7f; ++cp)
            table.add(cp, LabelGlyph{0, 0, 10, 10, 0, 10, advance, 0, advance, 0});
        labels_->upload(std::vector<std::uint8_t>(64 * 64), 64, 64, table, 20);
    }

    OverlayCanvas canvas() {
        OverlayCanvas c;
        c.text = text_.get();
        c.labels = labels_.get();
        c.width = 320;
        c.height = 240;
        return c;
    }

    std::size_t textDraws() {
        gfx::frame();
        const auto* frame = gfx::recording::lastFrame();
        std::size_t draws = 0;
        if (frame)
            for (const auto& view : frame->views)
                draws += view.draws.size();
        return draws;
    }

    std::shared_ptr<LabelTexture> labels_ = std::make_shared<LabelTexture>();
    std::unique_ptr<TextRenderer> text_;
};

TEST_F(GlyphRunsAfterUpload, TheCompassTextIsBuiltAgainFromTheNewAtlas) {
    UiCompass compass;
    compass.setDirection(-10 * kDeg, 60 * kDeg, 0);
    ASSERT_FALSE(compass.text().empty());
    compass.draw(canvas(), {200, 160}, 40, 48, 220);
    ASSERT_GT(textDraws(), 0u);
    upload(14);
    compass.draw(canvas(), {200, 160}, 40, 48, 220);
    EXPECT_GT(textDraws(), 0u);
}

TEST_F(GlyphRunsAfterUpload, TheBinocularsTextsAreBuiltAgainFromTheNewAtlas) {
    UiBinoculars lens(nullptr, 40, 320, 240);
    lens.show();
    lens.setCentre({120, 160});
    lens.update(0.016f);
    ASSERT_FALSE(lens.azimuthText.empty());
    lens.draw(canvas());
    ASSERT_GT(textDraws(), 0u);
    upload(14);
    lens.draw(canvas());
    EXPECT_GT(textDraws(), 0u);
}

}  // namespace
