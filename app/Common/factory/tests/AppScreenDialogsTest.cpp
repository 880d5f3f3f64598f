// The screens the application's factory makes show their questions, errors
// and download progress on their own widget trees, not nowhere.
#include <gtest/gtest.h>

#include "app/Common/factory/AppComponentFactory.h"
#include "controllers/SnapshotController.h"
#include "controllers/WidgetScreenDialogs.h"
#include "controllers/tests/ControllerFixture.h"
#include "data/DownloadJob.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiProgressPopup.h"
#include "ui/widgets/UiSprite.h"

namespace {

/// The test root with the application's graphics context, camera and motion
/// controllers, screen controllers and pop-up controller, on the no-op back end.
class AppScreensFactory : public controllertest::Factory {
public:
    // The context is initialised before the root receives it, so no test of this fixture has to do
    // that itself.
    std::shared_ptr<GraphicsContextInterface> createGraphicsContext(Main& main) override {
        auto graphics = app.createGraphicsContext(main);
        graphics->init("");
        return graphics;
    }
    // This and the overrides below pass the root they are given on to the one `app` factory, so
    // the camera, the motion controller, the screens and the pop-up controller all come from the
    // same application factory and share what it keeps between calls.
    std::shared_ptr<CameraControllerInterface> createCameraController(MainApp& root) override {
        return app.createCameraController(root);
    }
    std::shared_ptr<MotionControllerInterface> createMotionController(Main& main) override {
        return app.createMotionController(main);
    }
    std::shared_ptr<BaseController> createLiveController(Main& main) override {
        return app.createLiveController(main);
    }
    std::shared_ptr<BaseController> createSnapshotController(Main& main) override {
        return app.createSnapshotController(main);
    }
    std::shared_ptr<PopupControllerInterface> createPopupController(Main& main) override {
        return app.createPopupController(main);
    }
    // Held as a member because the class already derives from the test's factory, which goes on
    // supplying every component not overridden above.
    AppComponentFactory app;
};

// Runs each test on a live screen made by the application's factory and shown as the root's active
// one.
class AppScreenDialogs : public controllertest::ControllerTest {
protected:
    // The order matters: the base SetUp comes first because the screen is made from `app_` and its
    // factory, and the screen is started before it is shown. If the cast gives null, the fatal
    // assertion ends SetUp and the test body is not run.
    void SetUp() override {
        ControllerTest::SetUp();
        screen_ = std::dynamic_pointer_cast<LiveController>(
            app_->factory().createLiveController(*app_));
        ASSERT_NE(screen_, nullptr);
        screen_->start();
        app_->showLive(screen_);
    }
    // Drops the test's own reference to the screen before the base fixture takes down what the
    // screen was made on.
    void TearDown() override {
        screen_.reset();
        ControllerTest::TearDown();
    }
    // Gives the root of the base fixture the forwarding factory, which is what makes
    // `app_->factory()` in SetUp return application screens.
    std::shared_ptr<controllertest::Factory> makeFactory() override {
        return std::make_shared<AppScreensFactory>();
    }

    // The dialog opened last, or null when none is open; callers assert on it before they read its
    // fields.
    std::shared_ptr<UiAlertDialog> topDialog() {
        const auto open = openDialogs();
        return open.empty() ? nullptr : open.back();
    }

    // Kept by its concrete type, since the tests call the download reports on it directly. It also
    // keeps the screen alive after another one, or none, is shown.
    std::shared_ptr<LiveController> screen_;
};

TEST_F(AppScreenDialogs, BothScreensOfTheApplicationGetWidgetDialogs) {
    EXPECT_NE(dynamic_cast<WidgetScreenDialogs*>(screen_->dialogs()), nullptr);
    auto photo = std::dynamic_pointer_cast<SnapshotController>(
        app_->factory().createSnapshotController(*app_));
    ASSERT_NE(photo, nullptr);
    EXPECT_NE(dynamic_cast<WidgetScreenDialogs*>(photo->dialogs()), nullptr);
}

TEST_F(AppScreenDialogs, DownloadQuestionIsAnAlertOnTheScreenAndItsButtonsAct) {
    // Sizes are shown in decimal units: 1500000 / 1000000 gives the "1.5MB" expected in the text.
    screen_->onDownloadQuestion(1500000);
    auto alert = topDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title->text, localizedString("download_activity_title"));
    EXPECT_EQ(alert->text->text,
              localizedString("download_activity_downloadmoredata_question") + " (1.5MB)");
    // Fatal, because the next lines index both buttons. The order is part of the check: "later"
    // comes first, and the bold, preferred "yes" second.
    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_EQ(alert->buttons[0]->text, "T:later");
    EXPECT_FALSE(alert->buttons[0]->bold);
    EXPECT_EQ(alert->buttons[1]->text, "T:yes");
    EXPECT_TRUE(alert->buttons[1]->bold);

    // "later" closes the alert and holds further questions back.
    ASSERT_TRUE(clickDialogButton("T:later"));
    EXPECT_TRUE(openDialogs().empty());
    // The test still holds the closed alert. Its other button is disabled too, so a late tap on
    // "yes" cannot answer a question already answered with "later".
    EXPECT_FALSE(alert->buttons[1]->enabled);
    EXPECT_TRUE(screen_->isDownloadQuestionBlocked());

    // "yes" on the next question closes it and lifts the hold.
    screen_->onDownloadQuestion(999);
    // The question appears although the hold is still on: the screen only reports the hold, and
    // `onDownloadQuestion` does not consult it.
    ASSERT_NE(topDialog(), nullptr);
    // A meaningful comparison because `alert` keeps the first dialog alive, so a new one cannot
    // have its address.
    EXPECT_NE(topDialog(), alert);
    // "(999B)" has six characters, hence the last six of the text. 999 is just under 1000 and
    // stays in bytes without a decimal.
    EXPECT_EQ(topDialog()->text->text.substr(topDialog()->text->text.size() - 6), "(999B)");
    ASSERT_TRUE(clickDialogButton("T:yes"));
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_FALSE(screen_->isDownloadQuestionBlocked());
}

TEST_F(AppScreenDialogs, DownloadErrorShowsTheErrorDialogAndOtherTextsAMessage) {
    // The flag selects the channel: true opens a dialog that has to be closed, false (below) only
    // sets the hint label and leaves the dialog stack empty.
    screen_->onDownloadMessage("disk full", true);
    auto alert = topDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title->text, localizedString("error"));
    EXPECT_EQ(alert->text->text, "disk full");
    EXPECT_EQ(alert->icon->spriteName, "exclamation");
    ASSERT_EQ(alert->buttons.size(), 1u);
    EXPECT_EQ(alert->buttons[0]->text, "T:close");
    ASSERT_TRUE(clickDialogButton("T:close"));
    EXPECT_TRUE(openDialogs().empty());

    screen_->onDownloadMessage("all areas saved", false);
    EXPECT_EQ(screen_->liveView().hintLabel->text, "all areas saved");
    EXPECT_TRUE(openDialogs().empty());
}

TEST_F(AppScreenDialogs, ProgressReachesTheScreensProgressPopup) {
    // Registers a text with a placeholder so that the size and percentage put into it can be
    // compared in full.
    localizationRegister("download_data_arg", "Downloading {}");
    UiProgressPopup& progress = *screen_->liveView().progressPopup;
    // `to()` is the value the fade is heading for, 0 hidden and 1 shown, so the test needs no
    // frames to pass before it checks.
    EXPECT_EQ(progress.fade.to(), 0.0f);
    // The total of 2000000 bytes becomes "2.0MB" and the fraction 0.5 becomes "50%"; the bar takes
    // the fraction itself as its target.
    screen_->onDownloadProgress(0, 2000000, 0.5f);
    EXPECT_EQ(progress.fade.to(), 1.0f);
    EXPECT_EQ(progress.bar->target, 0.5f);
    EXPECT_EQ(progress.info->text, "Downloading 2.0MB (50%)");
    // The bar is still filling: it hides once it has caught up.
    screen_->hideDownloadProgress();
    EXPECT_TRUE(progress.isHidePending());
    // The progress pop-up is no dialog: it must not appear on the stack, where it would count as
    // an open question.
    EXPECT_TRUE(openDialogs().empty());
}

TEST_F(AppScreenDialogs, TheProgressCrossAsksAndYesCancelsTheDownload) {
    UiProgressPopup& progress = *screen_->liveView().progressPopup;
    screen_->onDownloadProgress(0, 2000000, 1.0f);
    // Empties the command queue, so that the comparisons below see just what the clicks send.
    drainCommands();
    // Fires the listeners directly, which spares the test from working out a touch position on the
    // button.
    progress.cancelButton->clickListeners.fire(UiView::TouchEvent{});
    auto alert = topDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title->text, localizedString("download_installdata"));
    EXPECT_EQ(alert->text->text, localizedString("download_askcancel"));
    ASSERT_EQ(alert->buttons.size(), 2u);
    EXPECT_TRUE(alert->buttons[0]->bold);  // "no" is the preferred answer
    EXPECT_FALSE(alert->buttons[1]->bold);

    // "no" only closes the question.
    ASSERT_TRUE(clickDialogButton("T:no"));
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_TRUE(drainCommands().empty());
    // After "no" the pop-up must stay visible, because the download goes on.
    EXPECT_EQ(progress.fade.to(), 1.0f);

    progress.cancelButton->clickListeners.fire(UiView::TouchEvent{});
    ASSERT_TRUE(clickDialogButton("T:yes"));
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"download cancel"});
    // Both outcomes are accepted: the pop-up either fades at once or waits for its bar to catch up
    // first.
    EXPECT_TRUE(progress.isHidePending() || progress.fade.to() == 0.0f);
}

TEST_F(AppScreenDialogs, LocationThatNeverComesEndsInTheGpsErrorDialog) {
    double now = 0;
    // The clock reads `now` by reference, so the test moves time by assigning to it instead of
    // waiting.
    LocationController location(*app_, components(), [&now] { return now; });
    location.start();
    now = 90.0;  // not yet: the give-up is after 90 s
    location.update(0);
    EXPECT_TRUE(openDialogs().empty());
    // The limit is exclusive: at 90.0 s after the start nothing is shown, at 90.5 s the error is.
    now = 90.5;
    location.update(0);
    auto alert = topDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title->text, localizedString("error"));
    EXPECT_EQ(alert->text->text, localizedString("gps_error"));
}

TEST_F(AppScreenDialogs, MigrationNoticeClosesOnATapBesideIt) {
    // One request and no viewpoint: the notice has to manage without a place to refer to.
    screen_->onDownloadFinished(DownloadJob::Migrate, 1, nullptr);
    auto alert = topDialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title->text, localizedString("download_updatetotilessucceededtitle"));
    EXPECT_EQ(alert->closeMode, UiDialog::OutsideTap);
    // The download question keeps the dialog's own mode.
    screen_->onDownloadQuestion(1000);
    EXPECT_EQ(topDialog()->closeMode, UiDialog::Modal);
}

TEST_F(AppScreenDialogs, WithoutAnActiveScreenNothingIsShownAndNothingBreaks) {
    app_->showLive(nullptr);
    // Built directly on the root, since the screen's own dialogs belong to a screen that is no
    // longer in front.
    WidgetScreenDialogs dialogs(*app_, components());
    dialogs.presentAlert("t", "m", {{"ok", 1, {}}}, false);
    dialogs.showError("e");
    // Extreme values on purpose: the largest 64-bit size and a fraction above 1.
    dialogs.showProgress(~0ull, 2.0f);
    dialogs.hideProgress();
    dialogs.showMessage("m", 1.0f);
    dialogs.showHintValues("a", "b", 1.0f);
    dialogs.hideAll();
    // An alert that could not be shown must not be remembered as the last one. The former screen,
    // still held by the test, must not have received it either.
    EXPECT_EQ(dialogs.lastAlert(), nullptr);
    EXPECT_TRUE(screen_->liveView().dialogStack().empty());
}

}  // namespace
