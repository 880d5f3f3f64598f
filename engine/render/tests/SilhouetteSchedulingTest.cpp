// Order in which the silhouette march visits the sectors: outward from the
// centre of the view, then the least-marched sectors anywhere; sectors wait
// for grids that are not loaded.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/SilhouetteModel.h"
#include "data/RectDataSet.h"
#include "render/SilhouetteCalculator.h"

namespace {

TEST(SilhouetteSchedulingTest, ViewFirstThenLeastMarchedAnywhere) {
    auto data = std::make_shared<RectDataSet>();
    data->dems.resize(1);  // one flat grid: one pass per sector
    data->markLoaded(11);
    auto model = std::make_shared<SilhouetteModel>();
    model->reset(0);
    SilhouetteCalculator calculator(*data, *model);
    // Centre column 2560: sector 5; four candidates around it.
    const AziSector view(2060, 1000);
    std::vector<int> order;
    for (int k = 0; k < 8; ++k) {
        order.push_back(calculator.processNextSector(view, PointF(0.0f, 0.0f)));
    }
    EXPECT_EQ(order, (std::vector<int>{5, 6, 4, 7, 0, 1, 2, 3}));
    EXPECT_EQ(model->slotPasses[5], 1);
    EXPECT_EQ(model->slotPasses[8], 0);
    EXPECT_TRUE(calculator.hasAnyResult());
    EXPECT_FALSE(calculator.isComplete());
}

TEST(SilhouetteSchedulingTest, CoarserPassesWaitForEveryGrid) {
    auto data = std::make_shared<RectDataSet>();
    data->markLoaded(11);
    auto model = std::make_shared<SilhouetteModel>();
    model->reset(0);
    SilhouetteCalculator calculator(*data, *model);
    // The finest pass reaches no farther than the loaded grid: it runs.
    EXPECT_EQ(calculator.processSector(3, PointF(0.0f, 0.0f)), 3);
    // The next one reaches beyond it while grids are missing: it waits.
    EXPECT_EQ(calculator.processSector(3, PointF(0.0f, 0.0f)), -1);
    EXPECT_EQ(calculator.level(3), 1);
    for (int zoom : {10, 9, 8}) {
        data->markLoaded(zoom);
    }
    EXPECT_EQ(calculator.processSector(3, PointF(0.0f, 0.0f)), 3);
    EXPECT_EQ(model->slotPasses[3], 2);
    EXPECT_EQ(calculator.processSector(-1, PointF(0.0f, 0.0f)), -1);
    EXPECT_EQ(calculator.processSector(32, PointF(0.0f, 0.0f)), -1);
}

}  // namespace
