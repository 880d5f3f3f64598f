// The application's demo back end over an engine root with stand-in
// components.
#include <gtest/gtest.h>

#include "core/MainApp.h"
#include "core/tests/EngineFakes.h"
#include "demo/MainDemoEngine.h"

namespace {

TEST(MainDemoEngine, BusyTestDoesNotCreateTheDownloadController) {
    auto factory = std::make_shared<fakes::Factory>();
    MainApp app(factory);
    MainDemoEngine engine(app);
    EXPECT_FALSE(engine.isLoading(true));
    EXPECT_FALSE(engine.isLoading(false));
    EXPECT_FALSE(app.downloadController());
}

TEST(MainDemoEngine, CommandsAndScreensReachTheRoot) {
    auto factory = std::make_shared<fakes::Factory>();
    MainApp app(factory);
    MainDemoEngine engine(app);
    engine.queueCommand("demo finished");
    engine.queueCommand("demo finished");  // never as unique
    EXPECT_EQ(app.commandQueue().size(), 2u);
    EXPECT_FALSE(engine.isLiveActive());
    engine.showLiveView(false);
    EXPECT_TRUE(engine.isLiveActive());
    EXPECT_TRUE(app.isLiveActive());
    // The stand-in screen has no widget tree: the widget words find nothing.
    ASSERT_NE(engine.widgets(), nullptr);
    EXPECT_FALSE(engine.widgets()->hasView("camera"));
    EXPECT_FALSE(engine.widgets()->findVisual("demovisuals_arrow"));
    EXPECT_FALSE(engine.widgets()->setLiveSlider(0.5f, 0.0f));
    engine.setZoom(0.5f, 1.0f);
    engine.setCenterOffset(PointF(0.1f, 0.1f), 1.0f);
    engine.stepFrame(0.5);
    // No panorama renderer behind the stand-in screen: nothing to read.
    EXPECT_EQ(engine.rendererStatusText(), "");
    EXPECT_EQ(engine.viewDirection(), PointF());
}

TEST(MainDemoEngine, StatusText) {
    EXPECT_EQ(panoramaStatusText(999, 2.0f, 3), "vc:999, t:2.0 m:3");
    EXPECT_EQ(panoramaStatusText(12345, 1.26f, 0), "vc:12k, t:1.3 m:0");
}

}  // namespace
