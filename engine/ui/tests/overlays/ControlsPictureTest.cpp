// The panorama's round controls drawn headless under Mesa with the real
// sprite atlas: the shutter, the elevation-offset pill, the GPS control, the
// show-me arrow and the viewpoint label with its badge, probed on their
// discs and icons and written to build/default/ui/pictures/controls.png for
// a person to look at.

#include <gtest/gtest.h>

#include <cmath>

#include "RenderPictureSupport.h"
#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "base/BuildTree.h"
#include "os/linux/GlyphDrawer.h"
#include "ui/data/ThemePalette.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiGps.h"
#include "ui/overlays/UiShowMe.h"
#include "ui/overlays/UiSnapshotButton.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/text/GlyphSet.h"
#include "ui/texture/BgFileReader.h"

namespace {

using uitest::Rgba;

constexpr int kW = 400, kH = 400;

class ControlsPicture : public uitest::Picture<kW, kH> {
protected:
    void SetUp() override {
        uitest::Picture<kW, kH>::SetUp();
        if (IsSkipped() || HasFatalFailure())  // no graphics here
            return;
        for (gfx::ViewId view : {16, 17}) {
            setupView(view, 0xffffffff);
            gfx::setViewMode(view, gfx::ViewMode::Sequential);
        }
        gfx::setViewClear(16, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0xffffffff,
                          1.0f, 0);
        gfx::setViewClear(17, gfx::CLEAR_NONE);
        themePalette().mixAll(1.0f);  // dark discs, light icons
    }
    void TearDown() override {
        themePalette().mixAll(0.0f);
        uitest::Picture<kW, kH>::TearDown();
    }
    static int grey(Rgba p) { return (p.r + p.g + p.b) / 3; }
};

TEST_F(ControlsPicture, ControlsOnTheRealAtlas) {
    auto sprites = std::make_shared<SpritesTexture>();
    BgFileReader reader(buildtree::binaryDir() + "/resources/textures/");
    const std::string base = SpritesTexture::baseName(1.0f, false);
    sprites->load(reader, base + ".json", base + ".png", false);
    ASSERT_GT(sprites->spriteCount(), 0) << "the sprite atlas is built with test_ui";
    for (const char* name :
         {"snapshot", "gps", "show_me_large", "mapmarker", "cameraadjustment", "save"})
        EXPECT_GT(sprites->find(name).width, 0) << name;
    auto labels = std::make_shared<LabelTexture>();
    GlyphSet set(true);
    GlyphDrawer().drawLabelTexture(
        *labels, set, [] {}, "", 24.0f);
    uitest::TestWidgetGraphics graphics(sprites, labels);
    uitest::TestRoot root(&graphics);

    auto shutter = std::make_shared<UiSnapshotButton>(PointF{30, 30}, UiView::TopLeft,
                                                      SizeF{90, 90}, "snapshot");
    auto offset = std::make_shared<UiElevationOffset>(PointF{30, 30}, UiView::TopRight,
                                                      SizeF{60, 240}, "elevationoffset", 44);
    auto gps = std::make_shared<UiGps>(PointF{150, 30}, UiView::TopLeft, SizeF{90, 110}, "gps");
    auto pointer =
        std::make_shared<UiShowMe>(PointF{150, 170}, UiView::TopLeft, SizeF{40, 100}, "showme");
    auto label = std::make_shared<UiViewPointLabel>(PointF{20, 0}, UiView::BottomCentre,
                                                    SizeF{300, 40}, "viewpoint");
    for (const auto& view :
         std::vector<std::shared_ptr<UiView>>{shutter, offset, gps, pointer, label})
        root.addView(view);
    root.layoutViews();
    label->setText("Grindelwald");
    label->setMode(UiViewPointLabel::WithBadge);
    pointer->setTarget(0.0f, 10000.0f, 1000.0f);
    pointer->update(-0.6f, 0.0f, 1000.0f, 1.0f);
    gps->button()->setPositioning(UiGpsButton::Searching);
    offset->expand();
    offset->setValue(0.5f);
    for (int i = 0; i < 20; ++i)
        root.update(0.05);

    root.draw(nullptr, nullptr);
    gfx::frame();
    root.draw(nullptr, nullptr);
    finish("controls.png");

    const auto px = [&](PointF p) {
        return probe(int(std::lround(p.second)), int(std::lround(p.first)));
    };
    // The shutter: a dark disc with the light ring of its icon; white beyond.
    const PointF s = shutter->frame.centre();
    EXPECT_LT(grey(px({s.first + 16, s.second + 16})), 80) << "disc between ring and rim";
    EXPECT_GT(grey(px({s.first, s.second + 11})), 170) << "the icon's ring";
    EXPECT_GT(grey(px({s.first + 60, s.second})), 200) << "outside the disc";
    // The elevation offset grown to nearly its full height.
    const RectF o = offset->frame;
    EXPECT_LT(grey(px({o.top() + 12, o.centre().second})), 110) << "the pill near its top";
    EXPECT_GT(grey(px({o.top() - 6, o.centre().second})), 200) << "nothing above it";
    // The searching GPS disc is the accent background (dark blue in the dark theme).
    const PointF g = gps->button()->frame.centre();
    const Rgba disc = px({g.first + 18, g.second + 18});
    EXPECT_GT(disc.b - disc.r, 40) << "blue disc";
    // The viewpoint label: a dark pill with the light name on it.
    const PointF v = label->frame.centre();
    EXPECT_LT(grey(px({v.first, v.second + label->textWidth / 2 + 30})), 100)
        << "pill right of the text";
}

}  // namespace
