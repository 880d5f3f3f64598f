#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "PoiTestSupport.h"
#include "core/SmallMath.h"
#include "poi/VisibilityChecker.h"

using poitest::poiAt;

namespace {

/// A cone summit of height `top` at (south, east) falling at `slope`.
float cone(float south, float east, float cs, float ce, float top, float slope) {
    const float d = std::hypot(south - cs, east - ce);
    return std::max(0.0f, top - slope * d);
}

/// A summit with a flat top 100 m across, so samples near it read its height.
float flatCone(float south, float east, float cs, float ce, float top, float slope) {
    return std::min(top, cone(south, east, cs, ce, top + 50.0f * slope, slope));
}

/// A ridge across the northward line at `distance` north: a crest 100 m
/// wide, flanks falling over 200 m.
float ridge(float south, float distance, float height, float halfWidth) {
    const float d = std::max(0.0f, std::abs(-south - distance) - 50.0f);
    return std::max(0.0f, height * (1.0f - d / halfWidth));
}

}  // namespace

TEST(CurvatureDrop, TableEntriesAsPublished) {
    EXPECT_EQ(VisibilityChecker::drop(100.0f), 0.0f);
    EXPECT_EQ(VisibilityChecker::drop(25600.0f), 43.0f);
    EXPECT_EQ(VisibilityChecker::drop(312474.56f), 6384.0f);
    EXPECT_EQ(curvatureDropTable()[1304], 7293);
}

TEST(CurvatureDrop, SightLinesTakeTheSharedTable) {
    // Before the table, inside it, on and beside entry edges, past its end.
    for (const float s : {-700.0f, -0.5f, 0.0f, 255.9f, 256.0f, 1000.5f, 25600.0f, 99999.0f,
                          312474.56f, 333823.0f, 333824.0f, 2.0e6f}) {
        EXPECT_EQ(VisibilityChecker::drop(s),
                  static_cast<float>(curvatureDrop(static_cast<int32_t>(s))))
            << s;
    }
}

TEST(NearField, DistancesUseRealHalves) {
    const RectDataSet set;
    const auto& table = set.dems.front()->lookupTable;
    EXPECT_NEAR(table[1], 10.02, 0.01);
    EXPECT_NEAR(table[255], 3708.66, 0.01);
}

/// A plane with one ridge 5 km north and a summit 10 km north.
class RidgeTerrain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        terrain_ = poitest::terrain([](float s, float e) {
            return std::max({ridge(s, 5000.0f, 300.0f, 200.0f),
                             flatCone(s, e, -10000.0f, 0.0f, 500.0f, 1.0f),
                             flatCone(s, e, -10000.0f, 3000.0f, 700.0f, 1.0f)});
        });
    }
    static void TearDownTestSuite() { terrain_.reset(); }
    static inline std::shared_ptr<RectDataSet> terrain_;
};

TEST_F(RidgeTerrain, GroundTestAgainstTheRidge) {
    const PeakVisibilityChecker checker(terrain_.get());
    // The 700 m summit stands 3 km east of the ridge's low end: the ridge
    // line toward it still crosses the ridge crest at 5 km * 10440/10000.
    struct Case {
        float east;
        int16_t elevation;
        int32_t status;
    };
    for (const Case& c : {Case{0.0f, 500, VisibilityResult::Hidden},
                          Case{3000.0f, 700, VisibilityResult::Visible}}) {
        auto poi = poiAt(1, -10000.0f, c.east, c.elevation);
        const VisibilityResult result = checker.groundTest(*poi, PointF(0, 0), 2.0f);
        EXPECT_EQ(result.status, c.status) << c.elevation;
        if (c.status == VisibilityResult::Visible) {
            EXPECT_NEAR(result.visibleElevation, 700, 2);
        } else {
            EXPECT_NEAR(-result.position.first, 4900.0f, 150.0f);  // on the ridge's flank
            EXPECT_GT(result.sampleElevation, 250.0f);
        }
    }
}

TEST_F(RidgeTerrain, RequiredHeightOverTheRidge) {
    const PeakVisibilityChecker checker(terrain_.get());
    auto hidden = poiAt(1, -10000.0f, 0.0f, 500);
    const VisibilityResult result = checker.heightTest(*hidden, PointF(0, 0), 0.0f);
    ASSERT_EQ(result.status, VisibilityResult::Visible);
    // The near crest edge (4950 m, 298 m after the drop) against the summit
    // (493 m after the drop) at 10 km: 10000 x (298 - 493) / 5050 + 493,
    // plus 2 m: 109 m.
    EXPECT_NEAR(result.requiredHeight, 109, 5);

    auto visible = poiAt(2, -10000.0f, 3000.0f, 700);
    EXPECT_LE(checker.heightTest(*visible, PointF(0, 0), 0.0f).requiredHeight, 2);
}

TEST_F(RidgeTerrain, NearerThan280MetresIsNeverTested) {
    const PeakVisibilityChecker checker(terrain_.get());
    auto near = poiAt(1, 0.0f, 279.0f, 100);
    EXPECT_EQ(checker.groundTest(*near, PointF(0, 0), 2.0f).status, VisibilityResult::Hidden);
    EXPECT_EQ(checker.heightTest(*near, PointF(0, 0), 0.0f).status, VisibilityResult::Hidden);
    auto tested = poiAt(2, 0.0f, 280.0f, 100);
    EXPECT_EQ(checker.groundTest(*tested, PointF(0, 0), 2.0f).status, VisibilityResult::Visible);
}

TEST(VisibilityFlanks, PeakAndVolcanoLimits) {
    // Summit 1000 m at 10 km south; a bump 2 km in front of it rises above
    // the sight line but stays within 400 m of the summit.
    const auto set = poitest::terrain([](float s, float e) {
        return std::max(cone(s, e, 10000.0f, 0.0f, 1000.0f, 2.0f),
                        cone(s, e, 8000.0f, 0.0f, 900.0f, 2.0f));
    });
    auto peak = poiAt(1, 10000.0f, 0.0f, 1000, 1);
    auto volcano = poiAt(2, 10000.0f, 0.0f, 1000, 2);
    EXPECT_EQ(PeakVisibilityChecker(set.get()).groundTest(*peak, PointF(0, 0), 2.0f).status,
              VisibilityResult::Hidden);
    EXPECT_EQ(VolcanoVisibilityChecker(set.get()).groundTest(*volcano, PointF(0, 0), 2.0f).status,
              VisibilityResult::Visible);

    // A gentle summit dome rising above the sight line in its last kilometre
    // is the peak itself.
    const auto dome = poitest::terrain([](float s, float e) {
        const float d = std::hypot(s - 10000.0f, e);
        return d < 1000.0f ? 1000.0f - 0.05f * d : std::max(0.0f, 950.0f - 0.5f * (d - 1000.0f));
    });
    EXPECT_EQ(PeakVisibilityChecker(dome.get()).groundTest(*peak, PointF(0, 0), 2.0f).status,
              VisibilityResult::Visible);
}

TEST(VisibilityAmenities, TakeTheTerrainElevation) {
    const auto set =
        poitest::terrain([](float s, float e) { return cone(s, e, 0.0f, 5000.0f, 800.0f, 0.5f); });
    auto amenity = poiAt(3, 0.0f, 5000.0f, 0, 99);
    const VisibilityResult result =
        PeakVisibilityChecker(set.get()).groundTest(*amenity, PointF(0, 0), 2.0f);
    EXPECT_NEAR(amenity->calcElevation(), 800, 15);  // highest grid point near the summit
    EXPECT_EQ(amenity->elevation(), amenity->calcElevation());
    EXPECT_EQ(result.status, VisibilityResult::Visible);
}

TEST(AstroVisibility, TerrainHidesTheLowSun) {
    // A 2000 m wall 20 km east: the sun 3 degrees high in the east is hidden
    // (the wall stands about 5.6 degrees high), 8 degrees high it is not.
    const auto set = poitest::terrain(
        [](float, float e) { return std::abs(e - 20000.0f) < 500.0f ? 2000.0f : 0.0f; });
    AstroVisibilityChecker checker(set.get());
    const double east = M_PI / 2;
    EXPECT_TRUE(checker.isHidden(east, 3.0 * M_PI / 180, PointF(0, 0), 2.0f));
    EXPECT_FALSE(checker.isHidden(east, 8.0 * M_PI / 180, PointF(0, 0), 2.0f));
    EXPECT_FALSE(checker.isHidden(-east, 3.0 * M_PI / 180, PointF(0, 0), 2.0f));
}
