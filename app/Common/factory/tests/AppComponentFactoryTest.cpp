// The application's factory gives the root the real pop-up and hint
// controllers, bound to the trees of the screens the root holds.
#include <gtest/gtest.h>

#include "app/Common/factory/AppComponentFactory.h"
#include "controllers/SnapshotController.h"
#include "controllers/tests/ControllerFixture.h"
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

}  // namespace
