// The label views and the panorama view's label part: where a name starts
// relative to the band and its anchor, the hit tests of peak labels (the
// band's 5 % margin) and amenity icons (15 points), the amenity frames, and
// the base view's layout and state.

#include <gtest/gtest.h>

#include <memory>

#include "LabelTestSupport.h"
#include "WidgetDrawSupport.h"
#include "core/EngineSettings.h"
#include "ui/labels/UiPOIAmenities.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/labels/UiPeakLabels.h"
#include "ui/views/BaseView.h"

using namespace labeltest;

namespace {

constexpr float kW = 1170.0f, kH = 2532.0f;

struct ViewFixture : ::testing::Test {
    void SetUp() override {
        useDisplay(static_cast<int>(kW), static_cast<int>(kH), 3.0f);
        manager->setProjection(std::make_shared<PlaneProjection>());
        manager->peakLabels().setLiveHeight(kH);
        manager->peakLabels().setBandNow(600.0f);
    }
    void TearDown() override { EngineSettings::fontSize = 0; }
    /// Lays out one frame with these lists.
    void show(std::vector<std::shared_ptr<POI>> peaks, std::vector<std::shared_ptr<POI>> others) {
        auto& set = manager->peakLabels();
        set.setList(peaks);
        manager->poiLabels().setList(others);
        set.layout(kW, kH, 3.4e38f, 3.4e38f, 1e9f);
        manager->poiLabels().layout(kW, kH, 3.4e38f, 3.4e38f, 1e9f);
    }

    std::shared_ptr<UiPOIManager> manager = std::make_shared<UiPOIManager>();
};

}  // namespace

TEST_F(ViewFixture, NameStartsALineAboveTheBandAndLeftOfTheAnchor) {
    EngineSettings::fontSize = 2;
    UiPeakLabels view(manager, "PeakLabels");
    LabelMetrics m = LabelMetrics::current();
    const float band = view.bandRow(m);
    EXPECT_FLOAT_EQ(band, 600.0f);
    const PointF plain = view.nameOrigin(0.0f, false, m);
    EXPECT_NEAR(band - plain.first, 55.5f, 1e-3f);
    EXPECT_NEAR(kW / 2 - plain.second, 39.24f, 1e-2f);
    const PointF marked = view.nameOrigin(0.0f, true, m);
    EXPECT_NEAR(plain.first - marked.first, 33.94f, 1e-2f);
    EXPECT_NEAR(marked.second - plain.second, 33.94f, 1e-2f);
}

TEST_F(ViewFixture, PeakLabelHitsUpToTheBandsMargin) {
    UiPeakLabels view(manager, "PeakLabels");
    auto left = poiAt(1, -0.5f, -0.5f);
    auto right = poiAt(2, 0.5f, -0.5f);
    show({left, right}, {});
    const float shift = 0.707f * 3.0f * 14.5f;  // the anchor column moved left a line
    const float rightColumn = 0.75f * kW - shift;
    const float reach = 30.0f * 3.0f;
    struct Case {
        PointF point;
        std::shared_ptr<POI> expected;
    };
    // On the band line the tap's own column counts; above it the 45-degree
    // line through the tap meets the band farther left.
    for (const Case& c : {Case{{600.0f, rightColumn}, right},
                          Case{{600.0f, rightColumn + reach - 1.0f}, right},
                          Case{{600.0f, rightColumn + reach + 1.0f}, nullptr},
                          Case{{500.0f, rightColumn + 100.0f}, right},
                          Case{{629.0f, 0.25f * kW - shift}, left},
                          Case{{631.0f, 0.25f * kW - shift}, nullptr}}) {
        EXPECT_EQ(view.labelAt(c.point, reach, kW, kH), c.expected)
            << c.point.first << "/" << c.point.second;
    }
}

TEST_F(ViewFixture, CandidatesNotShownYetAreMeasuredToo) {
    // A label that would run past the top edge is left out by its width:
    // unmeasured it would be let in, then measured and taken out again.
    UiPeakLabels view(manager, "PeakLabels");
    auto below = poiAt(1, -0.5f, -0.5f, 1, "Below");
    auto inBand = poiAt(2, 0.5f, 0.9f, 1, "In the band");
    show({below, inBand}, {});
    ASSERT_TRUE(manager->peakLabels().activeMap().contains(below));
    ASSERT_FALSE(manager->peakLabels().activeMap().contains(inBand));
    view.prepareText(*uitest::squareGlyphAtlas(), nullptr);
    for (const auto& entry : manager->peakLabels().currentList())
        EXPECT_GT(entry->width(), 0.0f) << entry->poi->name();
}

TEST_F(ViewFixture, AmenityTapsWithin15Points) {
    useDisplay(static_cast<int>(kW), static_cast<int>(kH), 2.0f);
    UiPOIAmenities view(manager, "PoiAmenities");
    auto grill = poiAt(3, 0.0f, 0.0f, UiPOIAmenities::kGrill);
    show({}, {grill});
    const PointF at(kH / 2, kW / 2);
    EXPECT_EQ(view.labelAt({at.first, at.second + 28.0f}, 60.0f, kW, kH), grill);  // 14 points
    EXPECT_EQ(view.labelAt({at.first, at.second + 40.0f}, 60.0f, kW, kH), nullptr);  // 20 points
    grill->setHidden(true);
    EXPECT_EQ(view.labelAt(at, 60.0f, kW, kH), nullptr);
}

TEST_F(ViewFixture, AmenityFramesAndAnimals) {
    UiPOIAmenities view(manager, "PoiAmenities");
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(view.fireFrame());
        view.update(0.16);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_STREQ(UiPOIAmenities::animalSprite(7, 0), "cow");
    EXPECT_STREQ(UiPOIAmenities::animalSprite(8, 0), "pig");
    EXPECT_STREQ(UiPOIAmenities::animalSprite(9, 1), "cat1");
    EXPECT_STREQ(UiPOIAmenities::animalSprite(9, 2), "cat2");
}

TEST_F(ViewFixture, OneAmenityWigglesAboutEveryThirdTick) {
    auto view = std::make_shared<UiPOIAmenities>(manager, "PoiAmenities");
    auto grill = poiAt(3, 0.0f, 0.0f, UiPOIAmenities::kGrill);
    show({}, {grill});
    // rand() values: the choice (0 of n + 2 = 3 wiggles the one icon), then
    // the largest duration draw, which must not overflow.
    static int sequence[] = {3, 2147483647, 1, 2};
    static int next = 0;
    next = 0;
    view->random = [] { return sequence[next++ % 4]; };
    auto* entry = dynamic_cast<UiPOIAmenity*>(manager->poiLabels().activeMap().at(grill).get());
    ASSERT_NE(entry, nullptr);
    view->update(2.01);  // 3 mod 3 = 0: the icon rocks for 4 s
    EXPECT_TRUE(entry->wiggle.isActive());
    EXPECT_NEAR(entry->wiggle.duration(), 4.0f, 1e-5f);
    entry->wiggle.stop();
    view->update(2.01);  // 1 mod 3 = 1: beyond the one icon, nothing
    EXPECT_FALSE(entry->wiggle.isActive());
}

TEST(BaseViewLayoutTest, PortraitPhone) {
    BaseViewLayout layout{1170.0f, 2532.0f, 3.0f, 120.0f, 30.0f, true};
    EXPECT_FLOAT_EQ(layout.popupWidth(), 810.0f);
    EXPECT_FLOAT_EQ(layout.sliderWidth(), 810.0f);
    EXPECT_FLOAT_EQ(layout.hintWidth(), 708.0f);
    EXPECT_FLOAT_EQ(layout.hintOffset(), 555.0f);
    EXPECT_DOUBLE_EQ(layout.dateTimeOffset(), -(72.0 + 405.0));
    EXPECT_LE(layout.dateTimeRoom(), 0.0f);  // no room beside the slider
    BaseViewLayout landscape{2532.0f, 1170.0f, 3.0f, 120.0f, 30.0f, false};
    EXPECT_LE(landscape.sliderWidth(), landscape.popupWidth());
    EXPECT_FLOAT_EQ(landscape.sliderWidth(), 1500.0f);
}

TEST(BaseViewTest, LabelLayersAndStateClearsTheSelection) {
    useDisplay(1170, 2532, 3.0f);
    BaseView view(nullptr);
    view.init();
    ASSERT_TRUE(view.poiManager());
    EXPECT_EQ(view.findView("PeakLabels"), view.peakLabels());
    EXPECT_EQ(view.findView("PoiAmenities"), view.poiAmenities());
    EXPECT_EQ(view.peakLabels()->foregroundViewId, 15);
    EXPECT_EQ(view.peakLabels()->backgroundViewId, 14);
    EXPECT_FLOAT_EQ(view.peakLabels()->zIndex, 0.6f);
    auto poi = poiAt(1, 0.0f, -0.5f);
    view.poiManager()->select(poi, true);
    view.setState(1);  // sliders closed: the selection stays
    EXPECT_EQ(view.poiManager()->selectedPOI(), poi);
    view.setState(2);
    EXPECT_EQ(view.poiManager()->selectedPOI(), nullptr);
}
