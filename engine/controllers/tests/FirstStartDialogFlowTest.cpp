// The first-start flow through its dialogs on the live screen's tree: the
// introduction's buttons, the location dialog's cancel, the questions and
// the swap to the download state, clicked as a person would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controllers/FirstStartupController.h"
#include "controllers/tests/ControllerFixture.h"
#include "ui/dialogs/LocationDownloadDialog.h"
#include "ui/dialogs/StartupDialog.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"

namespace {

class FirstStartDialogs : public controllertest::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        for (const char* key : {"cancel", "next", "download_installdata", "download_askcancel",
                                "download_data", "retrieving_location_data",
                                "download_activity_download_files_question"})
            localizationRegister(key, std::string("T:") + key);
        first_ = std::make_unique<FirstStartupController>(*app_, components());
    }
    void TearDown() override {
        first_.reset();
        ControllerTest::TearDown();
    }
    /// The titles of the open dialogs, oldest first.
    std::vector<std::string> openTitles() {
        std::vector<std::string> out;
        for (const auto& dialog : openDialogs())
            out.push_back(dialog->title->text);
        return out;
    }
    /// The texts of the buttons of the topmost open dialog.
    std::vector<std::string> topButtons() {
        std::vector<std::string> out;
        const auto open = openDialogs();
        if (!open.empty())
            for (const auto& button : open.back()->buttons)
                out.push_back(button->text);
        return out;
    }

    /// Enter or Escape on the dialog in front, as the desktop hands them
    /// on; the click lands a frame later, as a pointer's does.
    bool key(bool enter) {
        BaseView* tree = screenViewOf(app_->activeController().get());
        const auto front = tree ? tree->frontDialog() : nullptr;
        if (!front || !(enter ? front->pressDefault() : front->pressCancel()))
            return false;
        for (int frame = 0; frame < 3; ++frame)
            tree->update(0.016);
        return true;
    }

    std::unique_ptr<FirstStartupController> first_;
};

TEST_F(FirstStartDialogs, AStartedScreenWithoutViewpointDrawsTheIntroduction) {
    // Nothing was ever loaded: the screen still runs, so its tree (and the
    // introduction on it) is drawn, not left behind a blank page.
    ASSERT_EQ(live_->journey(), nullptr);
    EXPECT_EQ(live_->renderState(), ScreenController::Active);
    first_->start();
    live_->update(false, 0.05);
    EXPECT_TRUE(live_->panorama().overlayRedrawRequested())
        << "the introduction fading in asks for frames";
}

TEST_F(FirstStartDialogs, IntroductionNextAndCancelDriveTheFlow) {
    first_->start();
    ASSERT_NE(first_->startupDialog(), nullptr);
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{first_->startupDialog()})
        << "presented on the live screen";
    EXPECT_EQ(topButtons(), (std::vector<std::string>{"T:cancel", "T:next"}));
    EXPECT_TRUE(first_->isActive());

    // "cancel" asks; "no" only closes the question.
    ASSERT_TRUE(clickDialogButton("T:cancel"));
    EXPECT_EQ(openTitles().back(), "T:download_installdata");
    EXPECT_EQ(openDialogs().back()->text->text, "T:download_askcancel");
    EXPECT_EQ(topButtons(), (std::vector<std::string>{"T:no", "T:yes"}));
    ASSERT_TRUE(clickDialogButton("T:no"));
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{first_->startupDialog()});
    EXPECT_TRUE(first_->isActive());

    // "next": the introduction goes, the location dialog with its "cancel"
    // comes, and GPS starts 1.5 s later.
    ASSERT_TRUE(clickDialogButton("T:next"));
    auto location = first_->locationDialog();
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{location});
    EXPECT_EQ(location->state(), LocationDownloadDialog::Locating);
    EXPECT_EQ(topButtons(), std::vector<std::string>{"T:cancel"});
    EXPECT_TRUE(first_->isLocationStepShown());
    drainCommands();
    first_->update(1.51);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"locationmanager start"});

    // A position shows in the dialog's text.
    first_->onPosition(northOf(0.0));
    EXPECT_EQ(location->text->text.rfind("T:retrieving_location_data\n", 0), 0u)
        << location->text->text;

    // The location dialog's cancel confirmed: "download cancel", then closed.
    ASSERT_TRUE(clickDialogButton("T:cancel"));
    ASSERT_TRUE(clickDialogButton("T:yes"));
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"download cancel"});
    EXPECT_FALSE(first_->isActive());
    EXPECT_EQ(first_->locationDialog(), nullptr);
    EXPECT_TRUE(openDialogs().empty()) << "every dialog of the flow is closing";
}

TEST_F(FirstStartDialogs, CancellingTheIntroductionPushesNothing) {
    first_->start();
    drainCommands();
    ASSERT_TRUE(clickDialogButton("T:cancel"));
    ASSERT_TRUE(clickDialogButton("T:yes"));
    EXPECT_TRUE(drainCommands().empty());
    EXPECT_FALSE(first_->isActive());
    EXPECT_EQ(first_->startupDialog(), nullptr);
    EXPECT_TRUE(openDialogs().empty());
}

// Enter takes each dialog's default, Escape its cancel; no key leaves the
// flow without a dialog on the screen, and the install question waits for
// an answer.
TEST_F(FirstStartDialogs, EnterAndEscapeAnswerTheDialogInFront) {
    first_->start();
    const auto intro = first_->startupDialog();
    ASSERT_TRUE(key(false));
    EXPECT_EQ(openDialogs().back()->text->text, "T:download_askcancel") << "Escape asks";
    ASSERT_TRUE(key(false));
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{intro})
        << "Escape on the question keeps the introduction";
    EXPECT_TRUE(first_->isActive());

    ASSERT_TRUE(key(true));
    const auto location = first_->locationDialog();
    ASSERT_NE(location, nullptr) << "Enter is the introduction's next";
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{location});
    EXPECT_FALSE(key(true)) << "the location step has no default";
    ASSERT_TRUE(key(false));
    EXPECT_EQ(openDialogs().back()->text->text, "T:download_askcancel");
    ASSERT_TRUE(key(true));  // its default: "no"
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{location});
    drainCommands();

    first_->onDownloadQuestion(25'000'000);
    const auto question = openDialogs().back();
    EXPECT_FALSE(key(false)) << "every answer of the install question acts";
    EXPECT_EQ(openDialogs().back(), question);
    EXPECT_TRUE(first_->isActive());
    ASSERT_TRUE(key(true));
    EXPECT_EQ(location->state(), LocationDownloadDialog::Downloading) << "Enter is its yes";
    EXPECT_TRUE(drainCommands().empty());
}

TEST_F(FirstStartDialogs, StartAgainPresentsTheHiddenIntroductionOnly) {
    first_->start();
    auto intro = first_->startupDialog();
    first_->start();
    EXPECT_EQ(openDialogs().size(), 1u) << "visible: only active again";
    intro->hide(0.0f);
    first_->start();
    EXPECT_EQ(openDialogs(), std::vector<std::shared_ptr<UiAlertDialog>>{intro});
}

TEST_F(FirstStartDialogs, DownloadQuestionProgressAndEnd) {
    first_->start();
    first_->goOn();
    auto location = first_->locationDialog();

    // A zero size leaves the size out of the question.
    first_->onDownloadQuestion(0);
    EXPECT_EQ(openDialogs().back()->text->text, "T:download_activity_download_files_question");
    ASSERT_TRUE(clickDialogButton("T:no"));
    EXPECT_FALSE(first_->isActive()) << "\"no\" ends the flow";

    first_->start();
    first_->goOn();
    location = first_->locationDialog();
    first_->onDownloadQuestion(25'000'000);
    EXPECT_EQ(openDialogs().back()->text->text,
              "T:download_activity_download_files_question (25.0MB)");
    ASSERT_TRUE(clickDialogButton("T:yes"));
    EXPECT_EQ(location->state(), LocationDownloadDialog::Downloading);
    EXPECT_EQ(location->text->text, "T:download_data");

    // Without a pop-up controller the flow formats the progress itself, with
    // the fraction clamped like the pop-up's.
    first_->onDownloadProgress(0, 25'000'000, 0.0f);
    EXPECT_EQ(location->text->text, "T:download_data\n25.0MB (1%)");
    EXPECT_FLOAT_EQ(location->progressBar->target, 0.01f);
    first_->onDownloadProgress(0, 25'000'000, 0.5f);
    EXPECT_FLOAT_EQ(location->progressBar->target, 0.5f);

    first_->onDownloadFinished(0, 9, northOf(0.0, "fix"));
    EXPECT_FALSE(first_->isActive());
    EXPECT_TRUE(openDialogs().empty());
    ASSERT_NE(live_->journeyTarget(), nullptr);
    EXPECT_EQ(live_->journeyTarget()->name(), "fix");
}

}  // namespace
