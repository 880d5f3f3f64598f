// A widget tree drawn headless under Mesa: an alert dialog over a bottom
// sheet, with buttons, labels, a slider and the date and time picker, probed
// at the nine-patch corners and a stencil-clipped shadow, and written to
// build/default/ui/pictures/widgets.png for a person to look at; and a
// dimming dialog's corners over a red scene (dialog-corners.png).

#include <gtest/gtest.h>

#include <cmath>

#include "RenderPictureSupport.h"
#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "astro/AstroManager.h"
#include "astro/TimeZoneProvider.h"
#include "os/linux/GlyphDrawer.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/data/ThemePalette.h"
#include "ui/text/GlyphSet.h"
#include "ui/texture/BgFileReader.h"
#include "ui/widgets/DateTimePicker.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSheet.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"
#include "ui/widgets/UiSprite.h"

namespace {

using uitest::Rgba;

constexpr int kW = 400, kH = 760;

/// An alert dialog on a blue panel, so that probes tell the panel from the
/// grey scene around it.
class BlueDialog : public UiAlertDialog {
public:
    using UiAlertDialog::UiAlertDialog;
    Color backgroundColor() const override { return {0.10f, 0.18f, 0.36f, 1.0f}; }
};

class WidgetPicture : public uitest::WidgetPictureBase<kW, kH> {
protected:
    void SetUp() override {
        uitest::WidgetPictureBase<kW, kH>::SetUp();
        if (IsSkipped() || HasFatalFailure())  // no graphics here
            return;
        gfx::setViewClear(16, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0xffffffff,
                          1.0f, 0);
        savedLayout_ = layoutMetrics();
        layoutMetrics() = {44, 8};
        themePalette().mixAll(1.0f);  // dark: panels stand out from the white clear
    }
    void TearDown() override {
        themePalette().mixAll(0.0f);
        layoutMetrics() = savedLayout_;
        uitest::Picture<kW, kH>::TearDown();
    }

    static int grey(Rgba p) { return (p.r + p.g + p.b) / 3; }

    LayoutMetrics savedLayout_;
};

TEST_F(WidgetPicture, DialogOverSheetWithSliderAndPicker) {
    auto sprites = atlas();
    ASSERT_GT(sprites->spriteCount(), 0) << "the sprite atlas is built with test_ui";
    auto labels = std::make_shared<LabelTexture>();
    GlyphSet set(true);
    GlyphDrawer().drawLabelTexture(*labels, set, [] {}, "", 24.0f);
    uitest::TestWidgetGraphics graphics(sprites, labels);
    uitest::TestRoot root(&graphics);
    AstroManager astro([]() -> TimeZoneProvider* { return nullptr; });
    JulianDate date;
    date.set(2024, 7, 14, 9, 41, 0, true);
    astro.setDate(date);

    // A bottom sheet, fully open.
    auto sheet = std::make_shared<UiSheet>(PointF{0, 0}, UiView::BottomCentre, SizeF{100, 100}, "sheet");
    sheet->titleLabel()->setText("Eiger 3967 m");
    sheet->button1()->iconName = "cross";
    sheet->button2()->iconName = "star";
    for (const char* row : {"Bernese Alps, Switzerland", "46.5776 N, 8.0053 E", "23.4 km, 145.2°",
                            "First ascent 1858", "North face 1800 m", "Visible from here"})
        sheet->addTextSection(row);
    root.addView(sheet);

    // A headline label on a pill, and a pill button with its icon.
    auto headline = std::make_shared<UiLabel>(PointF{20, 0}, UiView::TopCentre, SizeF{300, 32},
                                              "headline", 3, 1);
    headline->setText("Widgets");
    headline->backgroundMode = 1;
    headline->setShadowed(true);
    root.addView(headline);
    auto pill = std::make_shared<UiButton>(PointF{20, 20}, UiView::TopLeft, SizeF{120, 44}, "angle",
                                           false, 0.0f);
    pill->shape = 1;
    root.addView(pill);

    // The scale slider with the visibility range, and the picker above it.
    auto slider = std::make_shared<UiSlider>(PointF{276, 0}, UiView::BottomCentre, SizeF{300, 44},
                                             "slider", 0);
    slider->setViewIds(21, 21);
    slider->setModel(std::make_shared<UiSliderMCVisibilityRange>());
    root.addView(slider);

    root.layoutViews();
    sheet->show(0);
    sheet->animateOpen();

    // Its bottom edge B + 2P above the slider's, its left edge at the slider's.
    auto picker = std::make_shared<DateTimePicker>(astro, PointF{276 + 44 + 16, -150 + 66},
                                                   UiView::BottomCentre);
    root.presentDialog(picker, 0.25f);
    auto dialog = std::make_shared<BlueDialog>(PointF{60, 0}, UiView::BottomCentre,
                                               SizeF{320, 190}, "hintdialog", true, true);
    dialog->title->setText("Download finished");
    dialog->text->setText("The area around Grindelwald now works without a connection.");
    dialog->icon->spriteName = "download_arrow";
    dialog->addButton("Close", true);
    dialog->createButton("Show", false);
    root.presentDialog(dialog, 0.25f);
    for (int i = 0; i < 30; ++i)
        root.update(0.05);
    ASSERT_FLOAT_EQ(dialog->alpha, 1.0f);
    ASSERT_FLOAT_EQ(sheet->visibleFraction(), 1.0f);

    // The dialog takes its final size in the text pass: the second frame's
    // shapes and text agree.
    root.draw(nullptr, nullptr);
    gfx::frame();
    root.draw(nullptr, nullptr);

    // A stencil-clipped shadow at the top right: the stencil is 1 only left
    // of x = 300, so the right part of the shadow must not appear.
    auto& r = graphics.spriteRenderer;
    r.setColor({0, 0, 0, 0});
    gfx::setStencil(gfx::STENCIL_TEST_ALWAYS | 0xff00 | 1 | gfx::STENCIL_OP_FAIL_S_KEEP |
                    gfx::STENCIL_OP_FAIL_Z_KEEP | gfx::STENCIL_OP_PASS_Z_REPLACE);
    shapes::drawSolidRect(r, 16, sprites->find("square"), {110, 250}, 100 / 16.0f, 80 / 16.0f, 1.0f);
    r.setColor({0, 0, 0, 1});
    shapes::drawPillShadowH(r, 16, sprites->find("circle80shadow"), {110, 300}, true, 140, 1.0f, 0.2f);
    finish("widgets.png");

    const RectF f = dialog->frame;
    ASSERT_GT(f.size().height, 100);
    const auto px = [&](float v, float h) { return probe(int(std::lround(h)), int(std::lround(v))); };
    const auto blue = [](Rgba p) { return p.b - p.r; };  // about 66 on the panel, 0 on grey
    // Nine-patch corners: the pixel on each corner lies outside the rounded
    // arc, so it is not panel; 20 pixels in along the diagonal it is.
    struct Corner {
        float v, h, dv, dh;
    } const corners[] = {{f.top(), f.left(), 1, 1}, {f.top(), f.right(), 1, -1},
                         {f.bottom(), f.left(), -1, 1}, {f.bottom(), f.right(), -1, -1}};
    for (const auto& c : corners) {
        EXPECT_LT(blue(px(c.v + c.dv, c.h + c.dh)), 15) << "corner " << c.v << ", " << c.h;
        EXPECT_GT(blue(px(c.v + 20 * c.dv, c.h + 20 * c.dh)), 50) << "corner " << c.v << ", " << c.h;
    }
    // Straight edges are panel right up to the frame; the body between them too.
    EXPECT_GT(blue(px(f.top() + 4, f.centre().second)), 50);
    EXPECT_GT(blue(px(f.centre().first, f.left() + 4)), 50);
    EXPECT_GT(blue(px(f.bottom() - 60, f.right() - 4)), 50);
    EXPECT_LT(blue(px(f.top() - 3, f.centre().second)), 15) << "nothing above the frame";

    // The stencil-clipped shadow: dark inside the stencil, untouched (only
    // dimmed by the dialog) outside it.
    const int dimmed = grey(px(110, 390));
    EXPECT_LT(grey(px(110, 260)), dimmed - 60) << "shadow where the stencil is 1";
    EXPECT_NEAR(grey(px(110, 340)), dimmed, 8) << "no shadow where the stencil is 0";

    // The sheet's dark panel under the dimming.
    EXPECT_LT(grey(px(kH - 20, 20)), dimmed - 40);
    astro.stop();
}

// A dimming dialog over a red scene: around its rounded corners the scene
// is dimmed (and shaded) like everywhere else, with no rim of undimmed red
// where the panel's soft edge meets it.
TEST_F(WidgetPicture, TheSceneAroundADialogsCornersIsDimmedToo) {
    gfx::setViewClear(16, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0xff0000ff,
                      1.0f, 0);
    auto sprites = atlas();
    ASSERT_GT(sprites->spriteCount(), 0) << "the sprite atlas is built with test_ui";
    auto labels = std::make_shared<LabelTexture>();
    uitest::TestWidgetGraphics graphics(sprites, labels);
    uitest::TestRoot root(&graphics);
    auto dialog = std::make_shared<BlueDialog>(PointF{0, 0}, UiView::Centre, SizeF{240, 160},
                                               "cornerdialog", true, true);
    root.presentDialog(dialog, 0.25f);
    for (int i = 0; i < 30; ++i)
        root.update(0.05);
    ASSERT_FLOAT_EQ(dialog->alpha, 1.0f);
    root.draw(nullptr, nullptr);
    gfx::frame();
    gfx::touch(16);  // the red scene: view 16 is cleared only when used
    root.draw(nullptr, nullptr);
    finish("dialog-corners.png");

    const RectF f = dialog->frame;
    const int dimmed = probe(4, 4).r;
    ASSERT_LT(dimmed, 200) << "the scene is dimmed";
    // The corner squares: each pixel is panel (blue), or the dimmed scene,
    // darker still where the shadow falls; none is redder than the scrim.
    int outside = 0;
    for (const auto& [top, left] : {std::pair{f.top(), f.left()}, std::pair{f.top(), f.right() - 20},
                                   std::pair{f.bottom() - 20, f.left()},
                                   std::pair{f.bottom() - 20, f.right() - 20}}) {
        for (int y = int(top) - 4; y < int(top) + 24; ++y) {
            for (int x = int(left) - 4; x < int(left) + 24; ++x) {
                const Rgba p = probe(x, y);
                EXPECT_LE(p.r, dimmed + 4) << "at " << x << ", " << y;
                outside += p.b < p.r ? 1 : 0;
            }
        }
    }
    EXPECT_GT(outside, 100) << "the squares reach beyond the rounded corners";
}

}  // namespace
