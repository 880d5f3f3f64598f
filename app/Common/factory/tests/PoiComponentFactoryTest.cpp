#include <gtest/gtest.h>

#include "poi/tests/PoiTestSupport.h"
#include "astro/AstroManager.h"
#include "core/AppPaths.h"
#include "core/MainApp.h"
#include "poi/CloudManagerApp.h"
#include "poi/POIManagerApp.h"
#include "app/Common/factory/PoiComponentFactory.h"

TEST(PoiComponentFactory, RootHoldsThePoiComponents) {
    const std::string root = poitest::scratch("factory");
    AppPaths::set(root, root + "/docs", root + "/cache");
    MainApp app(std::make_shared<PoiComponentFactory>());
    ASSERT_NE(app.terrainGrids(), nullptr);
    auto* cloud = dynamic_cast<CloudManagerApp*>(app.cloudManager());
    ASSERT_NE(cloud, nullptr);
    auto* pois = dynamic_cast<POIManagerApp*>(app.poiManager());
    ASSERT_NE(pois, nullptr);
    EXPECT_EQ(pois->poiMarkManager(), &cloud->markManager());
    EXPECT_NE(dynamic_cast<AstroManager*>(app.astroManager()), nullptr);
}
