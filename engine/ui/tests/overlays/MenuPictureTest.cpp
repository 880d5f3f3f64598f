// The quick menu open with its top entry's row, and the mark filter, drawn
// headless under Mesa with the real sprite atlas, probed on their panels and
// written to build/default/ui/pictures/menu.png for a person to look at.

#include <gtest/gtest.h>

#include "RenderPictureSupport.h"
#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "base/BuildTree.h"
#include "ui/data/ThemePalette.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/texture/BgFileReader.h"
#include "ui/widgets/UiButton.h"

namespace {

constexpr int kW = 720, kH = 600;

class MenuPicture : public uitest::Picture<kW, kH> {
protected:
    void SetUp() override {
        uitest::Picture<kW, kH>::SetUp();
        if (IsSkipped() || HasFatalFailure())  // no graphics here
            return;
        for (gfx::ViewId view : {16, 17, 21})
            setupView(view, 0xffffffff);
        gfx::setViewClear(16, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xffffffff, 1.0f, 0);
        gfx::setViewClear(17, gfx::CLEAR_NONE);
        gfx::setViewClear(21, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
        themePalette().mixAll(1.0f);  // dark panels on the white clear
    }
    void TearDown() override {
        themePalette().mixAll(0.0f);
        uitest::Picture<kW, kH>::TearDown();
    }
    static int grey(uitest::Rgba p) { return (p.r + p.g + p.b) / 3; }
};

TEST_F(MenuPicture, OpenMenuWithRowAndMarkFilter) {
    auto sprites = std::make_shared<SpritesTexture>();
    BgFileReader reader(buildtree::binaryDir() + "/resources/textures/");
    const std::string base = SpritesTexture::baseName(1.0f, false);
    sprites->load(reader, base + ".json", base + ".png", false);
    ASSERT_GT(sprites->spriteCount(), 0) << "the sprite atlas is built with test_ui";
    uitest::TestWidgetGraphics graphics(sprites, std::make_shared<LabelTexture>());
    uitest::TestRoot root(&graphics);

    // B 80, P 20 (a screen scale of 2 or less): a 120-pixel cell in the corner.
    auto menu = std::make_shared<UiSettingsMenu>(PointF{0, 0}, UiView::BottomLeft,
                                                 SizeF{120, 120}, "settings", 80, 20);
    using Item = UiSettingsMenu::MenuItem;
    auto astro = std::make_shared<Item>("astro", "sun", true);
    for (const char* sub : {"sun", "moon", "compass"})
        astro->addSubItem(std::make_shared<Item>(sub, sub, false));
    menu->setItems({astro, std::make_shared<Item>("time", "clock", false),
                    std::make_shared<Item>("marks", "mark_star", false)});
    root.addView(menu);
    auto filter = std::make_shared<UiMarkFilter>(PointF{0, 0}, UiView::BottomCentre,
                                                 SizeF{120, 120}, "markfilter", 80, 20);
    filter->setViewIds(21, 21);
    root.addView(filter);
    root.layoutViews();
    filter->setSize({460, 120});
    filter->setItems(UiMarkFilter::makeFilterItems());
    filter->setCount(1, 3);
    filter->setFilterMask(2);
    filter->layout();
    menu->onToggled(true);
    menu->toggleButton->checked = true;
    menu->onEntryClicked({astro->button->frame.centre(), 0.1});
    for (int i = 0; i < 20; ++i)
        root.update(0.05);
    root.draw(nullptr, nullptr);
    finish("menu.png");

    const auto px = [&](float v, float h) { return grey(probe(int(h), int(v))); };
    const RectF column = menu->bounds();
    const PointF top = astro->button->frame.centre();
    // Panel behind the column (between the icons) and behind the row up to
    // its end: two sub-entries with buttons plus a step, from half a step
    // left of the column centre.
    EXPECT_LT(px(column.centre().first + 40, column.centre().second - 30), 120) << "column panel";
    const float rowEnd = column.centre().second - 40 + 3 * 80;
    EXPECT_LT(px(top.first, rowEnd - 8), 120) << "row panel near its end";
    EXPECT_GT(px(top.first, rowEnd + 10), 200) << "nothing past the row";
    EXPECT_GT(px(top.first + 120, column.right() + 30), 200) << "nothing beside the column";
    // The filter's pill: dark at the row's ends, white beyond.
    const RectF f = filter->frame;
    const float pill = (80 + 20) * 4 + 2 * 20;
    EXPECT_LT(px(f.centre().first, f.centre().second - pill / 2 + 8), 120);
    EXPECT_GT(px(f.centre().first - 50, f.centre().second), 200) << "above the bar";
}

}  // namespace
