// The dialogs' lines drawn headless under Mesa over their panels: the
// compass calibration's dashed figure-eight and an alert's separators lie
// in front of the panel, not hidden behind it. The pictures are written to
// build/default/ui/pictures/ for a person to look at.

#include <gtest/gtest.h>

#include "RenderPictureSupport.h"
#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "os/linux/GlyphDrawer.h"
#include "ui/dialogs/CompassCalibrationDialog.h"
#include "ui/text/GlyphSet.h"
#include "ui/widgets/UiAlertDialog.h"

namespace {

constexpr int kW = 640, kH = 480;

class DialogLines : public uitest::WidgetPictureBase<kW, kH> {
protected:
    void makeRoot() {
        sprites = atlas();
        ASSERT_GT(sprites->spriteCount(), 0) << "the sprite atlas is built with the test";
        labels = std::make_shared<LabelTexture>();
        GlyphSet set(true);
        GlyphDrawer().drawLabelTexture(*labels, set, [] {}, "", 24.0f);
        graphics = std::make_unique<uitest::TestWidgetGraphics>(sprites, labels);
        root = std::make_unique<uitest::TestRoot>(graphics.get());
    }
    void drawSettled(const std::string& png, int frames) {
        for (int i = 0; i < frames; ++i) {
            root->update(0.05);
            root->draw(nullptr, nullptr);
            gfx::frame();
        }
        root->draw(nullptr, nullptr);
        finish(png);
    }
    /// Pixels of the accent blue in a rectangle.
    int accentPixels(int top, int left, int bottom, int right) const {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const auto p = probe(x, y);
                n += p.b - p.r > 100 ? 1 : 0;
            }
        return n;
    }

    std::shared_ptr<SpritesTexture> sprites;
    std::shared_ptr<LabelTexture> labels;
    std::unique_ptr<uitest::TestWidgetGraphics> graphics;
    std::unique_ptr<uitest::TestRoot> root;
};

TEST_F(DialogLines, TheFigureEightIsDrawnOnTheCalibrationDialog) {
    makeRoot();
    auto dialog = std::make_shared<CompassCalibrationDialog>(PointF{0, 0}, UiView::Centre);
    dialog->setStillPose();
    root->presentDialog(dialog, 0.0f);
    drawSettled("compass-calibration.png", 10);
    // The figure (170 px across at this size) around the middle of the
    // window, inside the dialog's panel; the panel's corners stay clear.
    const RectF f = dialog->frame;
    ASSERT_LT(f.left(), kW / 2 - 100);
    EXPECT_GT(accentPixels(kH / 2 - 60, kW / 2 - 90, kH / 2 + 60, kW / 2 + 90), 200);
    EXPECT_EQ(accentPixels(int(f.top()) + 4, int(f.left()) + 4, int(f.top()) + 24, int(f.left()) + 40), 0);
}

TEST_F(DialogLines, AnAlertsButtonRowHasItsSeparators) {
    makeRoot();
    auto alert = std::make_shared<UiAlertDialog>("Title", "Text", "exclamation", true);
    alert->addButton("One", true);
    alert->addButton("Two", false);
    root->presentDialog(alert, 0.0f);
    drawSettled("alert-separators.png", 10);
    // The vertical separator between the two buttons: darker than the panel
    // beside it.
    const RectF f = alert->frame;
    const int x = int(f.centre().second), y = int(f.bottom()) - 10;
    int darker = 0;
    for (int dx = -2; dx <= 2; ++dx) {
        const auto on = probe(x + dx, y), beside = probe(x + 30, y);
        darker += (on.r + on.g + on.b) + 15 < (beside.r + beside.g + beside.b) ? 1 : 0;
    }
    EXPECT_GT(darker, 0) << "no separator line between the buttons";
}

}  // namespace
