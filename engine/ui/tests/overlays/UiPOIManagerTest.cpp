// The POI label manager driven over synthetic POIs: the selected peak first
// and its neighbours suppressed, selection notifications, the binoculars'
// candidates and automatic selection, and a camera sweep that keeps every
// label anchored to its POI.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "LabelTestSupport.h"
#include "poi/POIManager.h"
#include "ui/labels/UiPOIManager.h"

using namespace labeltest;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kW = 1170.0f, kH = 2532.0f;

/// A POI manager whose lists the test fills; no worker, no terrain.
class ListedPOIs final : public POIManager {
public:
    ListedPOIs() : POIManager(nullptr, nullptr) {}
    void setLists(std::vector<std::shared_ptr<POI>> peaks,
                  std::vector<std::shared_ptr<POI>> others = {}) {
        {
            std::lock_guard lock(labelsMutex());
            peakLabels() = std::move(peaks);
            poiLabels() = std::move(others);
        }
        changed = true;
    }
    void index(const std::vector<std::shared_ptr<POI>>& pois) {
        std::lock_guard lock(poiIndexMutex());
        for (const auto& poi : pois)
            poiIndex().emplace(poi->azimuth(), poi);
    }
    bool takeDisplayChanged() override { return std::exchange(changed, false); }
    bool changed = false;
};

struct ManagerFixture : ::testing::Test {
    void SetUp() override {
        useDisplay(static_cast<int>(kW), static_cast<int>(kH), 3.0f);
        manager.setProjection(projection);
        // The band at its minimum, as a view's first layout leaves it.
        manager.peakLabels().computeBandLimits();
        manager.peakLabels().resetBandToMinimum();
    }
    void frame() {
        manager.setProjection(projection);
        manager.update(pois, kW, kH, {0, 0, 0}, 1e9f);
        manager.animate(kFrame);
    }
    bool shown(const std::shared_ptr<POI>& poi) {
        const auto& map = manager.peakLabels().activeMap();
        auto it = map.find(poi);
        return it != map.end() && it->second->active;
    }

    std::shared_ptr<PositionCalc> projection = std::make_shared<PlaneProjection>();
    ListedPOIs pois;
    UiPOIManager manager;
};

}  // namespace

TEST_F(ManagerFixture, SelectedPeakIsLabelledAndNeighboursWithin48PxSuppressed) {
    const float px = 2.0f / kW;
    auto selected = poiAt(1, 0.0f, -0.6f);
    auto near = poiAt(2, 47.0f * px, -0.6f);
    auto far = poiAt(3, 49.0f * px, -0.6f);
    // The selected peak is not even a candidate of the lists.
    pois.setLists({near, far});
    frame();
    EXPECT_TRUE(shown(near));
    manager.select(selected, true);
    frame();
    EXPECT_TRUE(shown(selected));
    EXPECT_FALSE(shown(near));
    EXPECT_TRUE(shown(far));
    manager.clearSelection();
    frame();
    EXPECT_TRUE(shown(near));
}

TEST_F(ManagerFixture, NonPeakSelectionSuppressesNothing) {
    auto amenity = poiAt(1, 0.0f, -0.6f, 99);
    auto peak = poiAt(2, 0.0f, -0.6f);
    pois.setLists({peak});
    manager.select(amenity, false);
    frame();
    EXPECT_TRUE(shown(peak));
    EXPECT_FALSE(shown(amenity));
}

TEST_F(ManagerFixture, SelectingTheSelectedPOINotifiesNobody) {
    int calls = 0;
    std::shared_ptr<POI> told;
    manager.selectionListeners.push_back([&](const std::shared_ptr<POI>& poi) {
        ++calls;
        told = poi;
    });
    auto poi = poiAt(1, 0.0f, -0.6f);
    manager.select(poi, true);
    manager.select(poi, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(told, poi);
    // From the peak cache: the same entry the peak set keeps.
    EXPECT_EQ(manager.selected(), manager.peakLabels().getOrCreateEntry(poi));
    manager.clearSelection();
    manager.clearSelection();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(told, nullptr);
}

TEST_F(ManagerFixture, BinocularsCandidatesAndAutomaticSelection) {
    // Lens centre in the middle of the screen; a POI 30 px to its right.
    const float px = 2.0f / kW;
    auto poi = poiAt(1, 30.0f * px, 0.0f);
    pois.index({poi});
    struct Case {
        float radius;
        bool selected;
        bool candidate;
    };
    // Selected when 2 x 30 px < 0.2 x radius; a candidate while 1.5 x 30 px
    // is inside the lens.
    for (const Case& c : {Case{301.0f, true, true}, Case{299.0f, false, true},
                          Case{44.0f, false, false}, Case{46.0f, false, true}}) {
        manager.clearSelection();
        manager.updateBinoculars(pois, 0, 0x4000, kW, kH, 10, kW / 2, kH / 2, 1e9f, c.radius);
        EXPECT_EQ(manager.selectedPOI() == poi, c.selected) << c.radius;
        EXPECT_EQ(manager.binocularCandidates().size(), c.candidate ? 1u : 0u) << c.radius;
    }
    // A sector that wraps past 0x4000 is walked in two pieces.
    ASSERT_EQ(poi->azimuth(), 4096);  // due east
    manager.updateBinoculars(pois, 16000, 4580, kW, kH, 10, kW / 2, kH / 2, 1e9f, 301.0f);
    EXPECT_EQ(manager.binocularCandidates().size(), 1u);
    manager.updateBinoculars(pois, 16000, 4000, kW, kH, 10, kW / 2, kH / 2, 1e9f, 301.0f);
    EXPECT_EQ(manager.binocularCandidates().size(), 0u);
}

TEST_F(ManagerFixture, CameraSweepKeepsLabelsOnTheirPOIs) {
    // Twenty peaks spread over 3 screen widths; the projection shifts them
    // left frame by frame. Every label's anchor stays on its POI, new labels
    // fade in, and those entering from the right edge show at once.
    std::vector<std::shared_ptr<POI>> peaks;
    for (uint32_t i = 0; i < 20; ++i)
        peaks.push_back(poiAt(i + 1, -1.0f + 0.3f * static_cast<float>(i), -0.7f));
    pois.setLists(peaks);
    struct Shifted final : PositionCalc {
        float shift = 0.0f;
        bool project(const Vec4f& p, Vec3f& out) const override {
            out = Vec3f(p.x / 1000.0f - shift, p.z / 1000.0f, 0.5f);
            return true;
        }
        bool projectDirection(Vec2f, Vec3f&, float) const override { return false; }
    };
    bool sawInstant = false;
    for (int f = 0; f < 240; ++f) {
        auto shifted = std::make_shared<Shifted>();
        shifted->shift = 0.01f * static_cast<float>(f);
        projection = shifted;
        std::vector<std::shared_ptr<POI>> before;
        for (const auto& [poi, entry] : manager.peakLabels().activeMap())
            before.push_back(poi);
        frame();
        for (const auto& [poi, entry] : manager.peakLabels().activeMap()) {
            const float expected = poi->visiblePosition().second / 1000.0f - shifted->shift;
            EXPECT_NEAR(entry->x, expected, 1e-6f);
            if (std::find(before.begin(), before.end(), poi) == before.end() && entry->x > 0.99f)
                sawInstant = sawInstant || entry->alpha == 1.0f;
        }
    }
    EXPECT_TRUE(sawInstant);
}
