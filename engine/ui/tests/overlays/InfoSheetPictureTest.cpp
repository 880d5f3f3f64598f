// The peak info sheet drawn headless under Mesa with the project's atlases,
// fully open: the links row shows Wikipedia and GeoNames side by side and
// nothing after them; and the viewpoint sheet with its sun and moon rows.
// The pictures are written to build/default/ui/pictures/ for a person to
// look at.

#include <gtest/gtest.h>

#include "RenderPictureSupport.h"
#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "os/linux/GlyphDrawer.h"
#include "poi/POI.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/sheets/UiCoordinatesShare.h"
#include "ui/sheets/UiOnlineReferences.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "core/ViewPoint.h"
#include "ui/text/GlyphSet.h"
#include "ui/widgets/UiButton.h"

namespace {

constexpr int kW = 400, kH = 600;

class SheetPicture : public uitest::WidgetPictureBase<kW, kH> {
protected:
    void SetUp() override {
        uitest::WidgetPictureBase<kW, kH>::SetUp();
        if (IsSkipped() || HasFatalFailure())  // no graphics here
            return;
        saved_ = layoutMetrics();
        layoutMetrics() = {44, 8};
        uitest::registerSheetCaptions();
    }
    void TearDown() override {
        layoutMetrics() = saved_;
        uitest::WidgetPictureBase<kW, kH>::TearDown();
    }
    /// Pixels of the links' accent blue in a rectangle.
    int bluePixels(float top, float left, float bottom, float right) const {
        int n = 0;
        for (int y = int(top); y < int(bottom); ++y)
            for (int x = std::max(0, int(left)); x < std::min(kW, int(right)); ++x) {
                const auto p = probe(x, y);
                n += p.b - p.r > 100 ? 1 : 0;
            }
        return n;
    }

    /// The atlases and a widget tree root over them.
    void makeRoot() {
        sprites = atlas();
        ASSERT_GT(sprites->spriteCount(), 0) << "the sprite atlas is built with test_ui";
        labels = std::make_shared<LabelTexture>();
        GlyphSet set(true);
        GlyphDrawer().drawLabelTexture(*labels, set, [] {}, "", 24.0f);
        graphics = std::make_unique<uitest::TestWidgetGraphics>(sprites, labels);
        root = std::make_unique<uitest::TestRoot>(graphics.get());
    }
    /// Frames until the slide ends, each with a text pass, then the picture.
    void drawSettled(const std::string& png) {
        for (int i = 0; i < 30; ++i) {
            root->update(0.05);
            root->draw(nullptr, nullptr);
            gfx::frame();
        }
        root->draw(nullptr, nullptr);
        finish(png);
    }

    LayoutMetrics saved_;
    std::shared_ptr<SpritesTexture> sprites;
    std::shared_ptr<LabelTexture> labels;
    std::unique_ptr<uitest::TestWidgetGraphics> graphics;
    std::unique_ptr<uitest::TestRoot> root;
};

TEST_F(SheetPicture, PeakSheetWithTwoLinks) {
    makeRoot();
    auto sheet = std::make_shared<UiPeakInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                   SizeF{44, 60}, "peakinfo");
    root->addView(sheet);
    root->layoutViews();
    auto poi = std::make_shared<POI>(7, WorldMeters(1.0e7, 2.0e7), PointF{0, 0}, "Eiger", "CH",
                                     3967, 3967, 0, UiOnlineReferences::kWikipedia |
                                                        UiOnlineReferences::kGeoNames);
    sheet->showPoi(poi, "23.4 km, 145.2°", "Bernese Alps, Switzerland", LatLng(46.5776, 8.0053),
                   UiPeakInfoSheet::Travel);
    sheet->animateOpen();
    // The links measure their texts in the first text pass and lay the row
    // out again.
    drawSettled("peaksheet.png");
    ASSERT_FLOAT_EQ(sheet->visibleFraction(), 1.0f);

    const auto links = sheet->onlineReferences();
    const auto wikipedia = links->wikipediaButton(), geonames = links->geonamesButton();
    ASSERT_GT(wikipedia->textWidth, 0);
    EXPECT_NEAR(geonames->frame.left() - wikipedia->frame.right(), 2 * 8, 0.01);
    const float top = links->frame.top(), bottom = links->frame.bottom();
    EXPECT_GT(bluePixels(top, wikipedia->frame.left(), bottom, wikipedia->frame.right()), 50);
    EXPECT_GT(bluePixels(top, geonames->frame.left(), bottom, geonames->frame.right()), 50);
    EXPECT_EQ(bluePixels(top, geonames->frame.right() + 4, bottom, links->frame.right()), 0)
        << "no room is kept for the hidden OpenStreetMap link";
    EXPECT_EQ(bluePixels(top, wikipedia->frame.right() + 2, bottom, geonames->frame.left() - 2), 0);
}

TEST_F(SheetPicture, ViewpointSheetWithSunAndMoon) {
    makeRoot();
    auto sheet = std::make_shared<UiViewpointInfoSheet>(PointF{0, 0}, UiView::BottomCentre,
                                                        SizeF{44, 60}, "viewpointinfo", true);
    root->addView(sheet);
    root->layoutViews();
    auto viewpoint = std::make_shared<ViewPoint>("Kleine Scheidegg", 1, 46.585, 7.961);
    viewpoint->setElevation(2061);
    sheet->showViewpoint(viewpoint, nullptr, {"↑06:12, ↓21:14", "↑23:40 -1d, ↓11:02, 48.3%"},
                         UiViewpointInfoSheet::Share, -1);
    sheet->animateOpen();
    drawSettled("viewpointsheet.png");
    const auto rows = sheet->astroLabels();
    ASSERT_TRUE(rows->twoRows()) << "a 400-pixel screen is narrow";
    // Each row: the tinted icon in its slot, then dark text.
    for (const auto& row : {rows->sunRow(), rows->moonRow()}) {
        const float v = row->frame.centre().first, left = row->frame.left();
        ASSERT_GT(row->iconWidth(), 0);
        EXPECT_GT(inkCount(int(left + row->iconWidth()), int(v - 8), int(left + row->contentWidth()),
                           int(v + 8)),
                  40)
            << row->name;
    }
}

}  // namespace
