// The root's pop-up and hint controllers over the screens' widget trees:
// hints land in the tree of the screen that is active when they are shown,
// follow a switch of the active screen, and a viewpoint load on the live
// screen schedules the hint check. The live frame feeds the camera debug
// view while the developer settings show it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controllers/FirstStartupController.h"
#include "controllers/ScreenOverlayControllers.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotView.h"
#include "controllers/tests/ControllerFixture.h"
#include "core/DebugSettings.h"
#include "ui/dialogs/HintController.h"
#include "ui/dialogs/LocationDownloadDialog.h"
#include "ui/overlays/UiCameraView.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressPopup.h"

namespace {

using controllertest::ControllerTest;

/// The fixture's components plus the root's pop-up and hint controllers as
/// the application binds them.
class OverlayFactory : public controllertest::Factory {
public:
    std::shared_ptr<PopupControllerInterface> createPopupController(Main& main) override {
        auto popups = makePopupController(main, components);
        components->popups = popups.get();
        return popups;
    }
    std::shared_ptr<HintControllerInterface> createHintController(Main& main) override {
        auto hints = makeHintController(main, components);
        components->hints = hints.get();
        return hints;
    }
    std::shared_ptr<FirstStartupControllerInterface> createFirstStartupController(
        MainApp& app) override {
        auto first = std::make_shared<FirstStartupController>(app, components);
        components->firstStartup = first.get();
        return first;
    }
};

class ScreenOverlays : public ControllerTest {
protected:
    std::shared_ptr<controllertest::Factory> makeFactory() override {
        return std::make_shared<OverlayFactory>();
    }
    HintController& hints() { return *components()->hints; }
    PopupController& popups() { return *components()->popups; }
    /// Another screen with its own tree, made the active one.
    std::shared_ptr<LiveController> switchToAnotherScreen() {
        auto other = std::make_shared<LiveController>(*app_, components());
        other->start();
        app_->showLive(other);
        return other;
    }
    static bool holds(const BaseView& tree, const std::shared_ptr<UiView>& dialog) {
        const auto& stack = tree.dialogStack();
        return std::find(stack.begin(), stack.end(), dialog) != stack.end();
    }
    const HintRecord record_{"app_hints_compass_activate_title", "app_hints_compass_activate_text",
                             "hint_compass_activate"};
};

TEST_F(ScreenOverlays, HintDialogsGoToTheActiveScreensTreeAndFollowASwitch) {
    ASSERT_NE(app_->hintController(), nullptr);
    localizationRegister("app_hints_compass_activate_title", "Compass");
    BaseView& liveTree = *live_->screenView();
    auto first = hints().showHintDialog(record_);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(holds(liveTree, first));
    EXPECT_EQ(first->title->text, "Compass");

    auto other = switchToAnotherScreen();
    auto second = hints().showHintDialog(record_);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(holds(*other->screenView(), second));
    EXPECT_FALSE(holds(liveTree, second)) << "not on the screen that was active before";

    // A screen without a tree, and no active screen at all: nothing, quietly.
    app_->showLive(nullptr);
    EXPECT_EQ(hints().showHintDialog(record_), nullptr);
    other.reset();
}

TEST_F(ScreenOverlays, MessagesShowInTheActiveTreeWithTheirTimeline) {
    LiveView& tree = live_->liveView();
    popups().showMessage("Hold the phone upright", 2.0f);
    EXPECT_EQ(tree.hintLabel->text, "Hold the phone upright");
    // Fade in over 0.25 s, hold 2 s, fade out over 0.4 s (frames of 50 ms).
    struct {
        double at;
        float alpha;
    } const timeline[] = {{0.1, -1}, {0.3, 1}, {2.2, 1}, {3.0, 0}};
    double now = 0;
    for (const auto& point : timeline) {
        while (now < point.at - 1e-9) {
            tree.update(0.05);
            now += 0.05;
        }
        if (point.alpha < 0) {
            EXPECT_GT(tree.hintLabel->alpha, 0.0f) << point.at;
            EXPECT_LT(tree.hintLabel->alpha, 1.0f) << point.at;
        } else {
            EXPECT_FLOAT_EQ(tree.hintLabel->alpha, point.alpha) << point.at;
        }
    }

    // On another screen the message goes to its tree; a value read-out there
    // replaces it at once.
    popups().showMessage("first", 2.0f);
    auto other = switchToAnotherScreen();
    LiveView& otherTree = other->liveView();
    popups().showMessage("second", 2.0f);
    EXPECT_EQ(otherTree.hintLabel->text, "second");
    EXPECT_EQ(tree.hintLabel->alpha, 0.0f) << "the last pop-up of the other screen is hidden";
    EXPECT_EQ(tree.hintLabel->text, "first");
}

TEST_F(ScreenOverlays, MessagesHintsAndTheDeveloperDialogReachThePhotoScreen) {
    auto snapshot = std::make_shared<SnapshotController>(*app_, components());
    snapshot->start();
    app_->showSnapshot(snapshot);
    SnapshotView& tree = snapshot->view();
    LiveView& liveTree = live_->liveView();
    ASSERT_NE(tree.hintLabel, nullptr);

    popups().showMessage("Press move to adjust", 6.0f);
    EXPECT_EQ(tree.hintLabel->text, "Press move to adjust");
    EXPECT_EQ(tree.hintLabel->fade.to(), 1.0f);
    EXPECT_NE(liveTree.hintLabel->text, "Press move to adjust") << "not on the screen behind";

    localizationRegister("app_hints_compass_activate_title", "Compass");
    auto dialog = hints().showHintDialog(record_);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(holds(tree, dialog));
    EXPECT_FALSE(holds(liveTree, dialog));

    // In debug mode the photo screen carries the developer dialog too, once.
    DebugSettings::debugMode.set(true);
    snapshot->resume();
    snapshot->layoutUi();
    const auto& views = tree.allViews();
    EXPECT_EQ(std::count_if(views.begin(), views.end(),
                            [](const auto& view) { return view->name == "ImGui"; }),
              1);
    DebugSettings::debugMode.set(false);
    snapshot->release();
    app_->showLive(live_);
}

TEST_F(ScreenOverlays, ALiveViewpointLoadSchedulesTheHintCheck) {
    drainCommands();
    live_->loadViewpoint(northOf(0.0), false, 0);
    EXPECT_TRUE(hints().armed());
    auto* hintsOfRoot = app_->hintController();
    hintsOfRoot->update(6.0);
    hintsOfRoot->update(4.0);
    auto commands = drainCommands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "display hint"), 0)
        << "not at exactly 10 s";
    hintsOfRoot->update(0.01);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"display hint"});

    // After the first start has shown its location step, loads do not arm it.
    auto* first = components()->firstStartup;
    ASSERT_NE(first, nullptr);
    first->goOn();
    first->close();
    live_->loadViewpoint(northOf(1000.0), false, 0);
    EXPECT_FALSE(hints().armed());
}

TEST_F(ScreenOverlays, ProgressGoesToTheFirstStartWhileItRuns) {
    localizationRegister("download_data", "Downloading");
    auto* first = components()->firstStartup;
    ASSERT_NE(first, nullptr);
    first->start();
    first->goOn();
    popups().showProgress(2'000'000, 0.5f);
    ASSERT_NE(first->locationDialog(), nullptr);
    EXPECT_EQ(first->locationDialog()->text->text, "Downloading\n2.0MB (50%)");
    EXPECT_EQ(live_->liveView().progressPopup->fade.to(), 0.0f) << "the screen's pop-up stays";
    popups().hideProgress();
    EXPECT_FALSE(first->isActive()) << "hiding the progress ends the flow";

    popups().showProgress(2'000'000, 0.5f);
    EXPECT_EQ(live_->liveView().progressPopup->fade.to(), 1.0f) << "after the flow: the screen's";
}

TEST_F(ScreenOverlays, TheLiveFrameFeedsTheCameraDebugViewWhenItIsOn) {
    live_->loadViewpoint(northOf(0.0), false, 0);
    LivePanoramaRenderer& renderer = live_->livePanorama();
    UiCameraView& debugView = *renderer.view().cameraView;
    renderer.update(1.0 / 60, true);
    EXPECT_TRUE(debugView.text().empty()) << "off by default";

    DebugSettings::debugMode.set(true);
    DebugSettings::showCameraView.set(true);
    renderer.update(1.0 / 60, false);
    const std::string expected = "t:" + std::to_string(renderer.visibleTiles().size()) + ", " +
                                 renderer.camera().toString(true);
    EXPECT_EQ(debugView.text(), expected);
    // The footprint is the frame's: four points of the local plane.
    EXPECT_EQ(debugView.gridAndFootprintSegments().size(), (4u * 4u + 4u) * 2u);

    // Turned: the next frame's text follows the camera.
    renderer.camera().setAzimuth(1.0f);
    renderer.update(1.0 / 60, false);
    EXPECT_EQ(debugView.text(), "t:" + std::to_string(renderer.visibleTiles().size()) + ", " +
                                    renderer.camera().toString(true));
    EXPECT_NE(debugView.text(), expected);
    DebugSettings::showCameraView.set(false);
    DebugSettings::debugMode.set(false);
}

}  // namespace
