// The stretch of sight line a terrain vertex keeps the crest of: the widest
// vertex spacing over the distance among the tiles beyond the near field,
// one figure for the whole frame.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/DemTextureTerrainTilesRenderer.h"
#include "render/LocalCoordsTile.h"

namespace {

/// A square tile of the side (metres) whose north-west corner lies at
/// (south, east), seen from the origin.
std::shared_ptr<LocalCoordsTile> square(float south, float east, float side) {
    const std::array<PointF, 4> corners = {PointF(south, east), PointF(south, east + side),
                                           PointF(south + side, east),
                                           PointF(south + side, east + side)};
    return std::make_shared<LocalCoordsTile>(corners, corners, MercatorTile(12, 2140, 1430));
}

TEST(CrestSpacingTest, TheWidestSpacingOverTheDistanceBeyondTheNearField) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<LocalCoordsTile>> tiles;
        float expected;  // spacing over the middle distance, 64 cells a side
    };
    const auto far = square(-10000.0f, 0.0f, 640.0f);   // 10 m spacing
    const auto wide = square(20000.0f, 0.0f, 2560.0f);  // 40 m spacing
    const auto near = square(-1000.0f, 0.0f, 2560.0f);  // inside the near field
    const auto middle = [](const LocalCoordsTile& t) {
        return (t.minDistance() + t.maxDistance()) / 2.0f;
    };
    const Case cases[] = {
        {"none", {}, 0.0f},
        {"near field only", {near}, 0.0f},
        {"one far tile", {far, near}, 10.0f / middle(*far)},
        {"the widest of two", {far, wide}, std::max(10.0f / middle(*far), 40.0f / middle(*wide))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(DemTextureTerrainTilesRenderer::spacingPerMetre(c.tiles, 64), c.expected);
    }
}

}  // namespace
