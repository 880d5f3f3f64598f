// The application's factory gives the root the real pop-up and hint
// controllers, bound to the trees of the screens the root holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Common/factory/AppComponentFactory.h"
#include "controllers/SnapshotController.h"
#include "controllers/tests/ControllerFixture.h"
#include "core/AppPaths.h"
#include "demo/DemoController.h"
#include "ui/dialogs/HintController.h"
#include "ui/dialogs/PopupController.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiLabel.h"

namespace {

using AppFactory = controllertest::ControllerTest;

TEST_F(AppFactory, PopupAndHintControllersWorkOnTheActiveScreen) {
    AppComponentFactory factory;
    auto hints = std::dynamic_pointer_cast<HintController>(factory.createHintController(*app_));
    auto popups = std::dynamic_pointer_cast<PopupController>(factory.createPopupController(*app_));
    ASSERT_NE(hints, nullptr);
    ASSERT_NE(popups, nullptr);

    LiveView& tree = live_->liveView();
    auto dialog = hints->showHintDialog({"app_hints_no_compass_title", "app_hints_no_compass_text",
                                         "compass"});
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(tree.dialogStack().empty());
    EXPECT_EQ(tree.dialogStack().back(), dialog);

    popups->showMessage("Searching", 2.0f);
    EXPECT_EQ(tree.hintLabel->text, "Searching");
    EXPECT_EQ(popups->lastPopup(), tree.hintLabel);

    // The check asks the live screen and the camera: it passes here.
    drainCommands();
    hints->checkHint();
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"display hint"});
}

TEST_F(AppFactory, TheComponentSetKnowsTheScreensAndWhichOneIsInFront) {
    auto factory = std::make_shared<AppComponentFactory>();
    MainApp root(factory);
    const auto components = factory->components();
    ASSERT_NE(components->graphics, nullptr);
    components->graphics->init("");
    EXPECT_EQ(components->app, &root);
    EXPECT_EQ(components->demo, root.demoController());
    // No screen before the first is shown.
    EXPECT_EQ(components->live, nullptr);
    EXPECT_EQ(components->snapshot, nullptr);
    EXPECT_EQ(components->activeScreen(), nullptr);

    root.showLiveView(false, nullptr);
    ASSERT_NE(components->live, nullptr);
    EXPECT_EQ(components->live, root.liveController().get());
    EXPECT_EQ(components->activeScreen(), components->live);

    root.showSnapshotView(false, nullptr);
    ASSERT_NE(components->snapshot, nullptr);
    EXPECT_EQ(components->snapshot, root.snapshotController().get());
    EXPECT_EQ(components->activeScreen(), components->snapshot);

    root.showLiveView(false, nullptr);
    EXPECT_EQ(components->activeScreen(), components->live);
}

// The map style is the installed one among the resources; a copy in the
// application directory stands in only where the resources have none, and
// without either there is none (nothing to fail loading).
TEST(AppFactoryMapStyle, TheInstalledStyleComesFirst) {
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("map-style-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const std::filesystem::path resources = root / "resources", app = root / "app";
    std::filesystem::create_directories(resources / "mapstyle");
    std::filesystem::create_directories(app / "mapstyle");
    AppPaths::set(app.string(), app.string(), app.string());
    const std::string installed = (resources / "mapstyle/positron.json").string();
    const std::string copy = (app / "mapstyle/positron.json").string();
    EXPECT_EQ(AppComponentFactory::mapStylePath(resources.string()), "");
    std::ofstream(copy) << "{}";
    EXPECT_EQ(AppComponentFactory::mapStylePath(resources.string()), copy);
    EXPECT_EQ(AppComponentFactory::mapStylePath(""), copy);
    std::ofstream(installed) << "{}";
    EXPECT_EQ(AppComponentFactory::mapStylePath(resources.string()), installed);
    EXPECT_EQ(AppComponentFactory::mapStylePath(resources.string() + "/"), installed);
    std::filesystem::remove_all(root);
}

}  // namespace
