// The compass calibration dialog's animation and size, and the export
// dialog's format row and hand-over of the choices.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "ui/dialogs/CompassCalibrationDialog.h"
#include "ui/dialogs/ExportDialog.h"
#include "ui/widgets/UiSprite.h"

namespace {

// Drives the calibration dialog, the export dialog and the GPS button by calling update with frame
// times, so that seconds of animation pass without waiting, and then reads their states, alphas
// and angles. The dialogs take their layout from the global screen size, which the fixture sets to
// landscape and a test may change before it builds a dialog. The calibration's frame, path and
// size functions are static and are checked without a dialog.
constexpr double kFrame = 1.0 / 60;
const UiView::Anchor kCentre = UiView::parseAnchor("cc");

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { setScreen(1280, 720); }
    // The display size outlives the fixture, so landscape is put back here; otherwise a test that
    // ends in portrait could change the layout seen by tests outside this fixture.
    void TearDown() override { setScreen(1280, 720); }
    static void setScreen(int w, int h) {
        screenDisplay().setDimensions(w, h);
        setScreenDensity(1.0f);
    }
};

TEST_F(Dialogs, CalibrationRunsItsFigureEightAndFadesAfterFourteenSeconds) {
    auto dialog = std::make_shared<CompassCalibrationDialog>(PointF{0, 0}, kCentre);
    dialog->fadeTo(true, 0, 0);
    dialog->show(0.25f);
    // The rows lie a little after the changes, not on them: state 1 is reached by 1.6 s, 2 holds
    // from 2.1 to 8.1 s, 3 is reached by 11.2 s and 4 by 11.8 s.
    const struct {
        double at;
        int state;
    } timeline[] = {{1.0, 0}, {1.6, 1}, {2.1, 2}, {5.1, 2}, {8.1, 2}, {11.2, 3}, {11.8, 4},
                    {13.8, 4}};
    double t = 0;
    for (const auto& step : timeline) {
        // The time runs on from row to row, as one dialog is driven through the whole timeline.
        // The rows therefore have to stay in ascending order.
        for (; t < step.at; t += kFrame)
            dialog->update(kFrame);
        EXPECT_EQ(dialog->animationState(), step.state) << "at " << step.at;
    }
    EXPECT_EQ(dialog->alpha, 1);
    // Each state change starts its clock on the next frame: a frame late each.
    for (; t < 14.2; t += kFrame)
        dialog->update(kFrame);
    EXPECT_LT(dialog->alpha, 1) << "fading from about 14 s";
    EXPECT_EQ(dialog->phoneRotation(), 0);

    // A still pose never advances nor closes.
    auto still = std::make_shared<CompassCalibrationDialog>(PointF{0, 0}, kCentre);
    still->setStillPose();
    still->show(0.0f);
    // Twenty seconds of frames, well past the 14 at which the running dialog starts to fade.
    for (int i = 0; i < 60 * 20; ++i)
        still->update(kFrame);
    EXPECT_EQ(still->animationState(), CompassCalibrationDialog::Still);
    // The held angle is 1.9π.
    EXPECT_FLOAT_EQ(still->pathAngle(), 5.9690261f);
    EXPECT_EQ(still->alpha, 1);
}

TEST_F(Dialogs, CalibrationSaysHowToCloseItInsteadOfWarningOfPhoneCovers) {
    auto dialog = std::make_shared<CompassCalibrationDialog>(PointF{0, 0}, kCentre);
    std::vector<std::string> names;
    for (const auto& child : dialog->children)
        names.push_back(child->name);
    // Comparing the whole list fixes the order and the number of the children as well, so an
    // additional label would fail here.
    EXPECT_EQ(names, (std::vector<std::string>{"compass_calibration_title", "compass_calibration_text",
                                               "compass_calibration_close"}));
}

TEST_F(Dialogs, CalibrationFramesPathAndSize) {
    const float pi = std::numbers::pi_v<float>;
    EXPECT_EQ(CompassCalibrationDialog::phoneFrame(0), 1);
    EXPECT_EQ(CompassCalibrationDialog::phoneFrame(pi), 10) << "11 is capped";
    EXPECT_EQ(CompassCalibrationDialog::phoneFrame(pi / 2), 6) << "5 rounds half away from zero";
    // The path passes through the origin at three quarters of a turn. The tolerance is needed
    // because 3π/2 has no exact float value.
    const auto crossing = CompassCalibrationDialog::pathPoint(3 * pi / 2);
    EXPECT_NEAR(crossing[0], 0, 1e-6);
    EXPECT_NEAR(crossing[1], 0, 1e-6);
    // A portrait screen gives 320 × 380 points if it is wide enough. A width of 400 is, while 300
    // leaves only 300 − 18 = 282.
    const SizeF portrait = CompassCalibrationDialog::dialogSize(400, 800, 1);
    EXPECT_EQ(portrait, (SizeF{320, 380}));
    const SizeF narrow = CompassCalibrationDialog::dialogSize(300, 800, 1);
    EXPECT_EQ(narrow.width, 282);
    // In landscape the sides are swapped to 380 × 320 points, which density 2 doubles.
    EXPECT_EQ(CompassCalibrationDialog::dialogSize(1280, 720, 2), (SizeF{760, 640}));
}

TEST_F(Dialogs, ExportFormatRowHidesInPortrait) {
    for (const bool portraitScreen : {false, true}) {
        // The screen is set before the dialog is built, since the dialog decides from its shape
        // whether the format row is shown.
        setScreen(portraitScreen ? 720 : 1280, portraitScreen ? 1280 : 720);
        auto dialog = std::make_shared<ExportDialog>(PointF{0, 0}, kCentre);
        dialog->fadeTo(true, 0, 0);
        dialog->layout();
        dialog->show(0.25f);
        // Sixty frames make one second, longer than the fade of 0.25 s, so the alphas have settled
        // and can be compared exactly.
        for (int i = 0; i < 60; ++i)
            dialog->update(kFrame);
        EXPECT_EQ(dialog->alpha, 1);
        EXPECT_EQ(dialog->formatLabel->alpha, portraitScreen ? 0 : 1) << portraitScreen;
        EXPECT_EQ(dialog->format4x3->alpha, portraitScreen ? 0 : 1);
        EXPECT_EQ(dialog->labelsBox->alpha, 1);
    }
    // A standing photo on a landscape screen is offered the standing shapes:
    // the row shows, its icons stand.
    setScreen(1280, 720);
    auto dialog = std::make_shared<ExportDialog>(PointF{0, 0}, kCentre);
    dialog->setPortraitImage(1);
    EXPECT_FALSE(dialog->formatRowHidden());
    for (const UiButton* format : {dialog->format4x3.get(), dialog->format16x9.get()})
        EXPECT_FLOAT_EQ(format->iconRotation, std::numbers::pi_v<float> / 2.0f) << format->name;
    dialog->setPortraitImage(0);
    EXPECT_FLOAT_EQ(dialog->format4x3->iconRotation, 0.0f);
}

TEST_F(Dialogs, ExportDrawsItsChoicesOverItsPanel) {
    // The panel is drawn before the dialog's own views: whatever lies in the
    // screen's views under it is hidden by it.
    auto dialog = std::make_shared<ExportDialog>(PointF{0, 0}, kCentre);
    for (const auto& child : dialog->children) {
        EXPECT_EQ(child->backgroundViewId, dialog->title->backgroundViewId) << child->name;
        EXPECT_EQ(child->foregroundViewId, dialog->title->foregroundViewId) << child->name;
    }
    // Save and share are the dialog's buttons: an icon with its text.
    ASSERT_EQ(dialog->buttons.size(), 2u);
    EXPECT_EQ(dialog->save->text, localizedString("save"));
    EXPECT_EQ(dialog->share->text, localizedString("share"));
    EXPECT_EQ(dialog->save->textPlacement, 2u);
    EXPECT_EQ(dialog->icon->spriteName, "export");
}

TEST_F(Dialogs, ExportHandsOverTheChoices) {
    auto dialog = std::make_shared<ExportDialog>(PointF{0, 0}, kCentre);
    ExportConfig c = dialog->choice(ExportConfig::Share);
    EXPECT_EQ(c.action, ExportConfig::Share);
    // 16:9 is what the dialog falls back on when neither format is checked.
    EXPECT_EQ(c.format, ExportConfig::F16_9) << "both unchecked";
    dialog->format4x3->checked = true;
    dialog->contoursBox->checked = true;
    c = dialog->choice(ExportConfig::Save);
    EXPECT_EQ(c.action, ExportConfig::Save);
    EXPECT_EQ(c.format, ExportConfig::F4_3);
    EXPECT_TRUE(c.contours);
    // A dialog built on its own starts with its boxes unchecked, so only the contours set above
    // are on.
    EXPECT_FALSE(c.labels);
    // Showing again resets save and share.
    dialog->save->checked = true;
    dialog->show(0.25f);
    EXPECT_FALSE(dialog->save->checked);
}

}  // namespace

#include "ui/overlays/UiGpsButton.h"

namespace {

// The unnamed namespace opened again here is the same one within this source file, so the fixture
// and the constants above can be used.
TEST_F(Dialogs, GpsIconComesToRestAtTheNextQuarterTurn) {
    const float pi = std::numbers::pi_v<float>;
    auto gps = std::make_shared<UiGpsButton>(PointF{0, 0}, kCentre, SizeF{48, 48}, "gps");
    gps->setPositioning(UiGpsButton::Searching);
    // 100° of turning, then positioning stops: on to 180°, then rest at 0.
    const float degrees100 = 100 * pi / 180;
    // A frame turns the icon by 1.5 / 60 = 0.025 rad. The loop stops before a step would pass
    // 100°, after about 69 frames, so the icon is between 90° and 180° when positioning stops.
    for (float turned = 0; turned + 1.5f * kFrame <= degrees100; turned += 1.5f * kFrame)
        gps->update(kFrame);
    gps->setPositioning(UiGpsButton::Idle);
    EXPECT_FLOAT_EQ(gps->targetAngle(), pi);
    gps->setPositioning(UiGpsButton::Idle);
    EXPECT_FLOAT_EQ(gps->targetAngle(), pi) << "the same state changes nothing";
    double t = 0;
    // The icon keeps turning while idle, and its angle reads 0 once it has reached the target,
    // which ends the loop. The limit of 5 s keeps a icon that never rests from hanging the test.
    while (gps->iconAngle() != 0 && t < 5) {
        gps->update(kFrame);
        t += kFrame;
    }
    EXPECT_NEAR(t, (pi - degrees100) / 1.5f, 2 * kFrame) << "80° at 1.5 rad/s";
    EXPECT_EQ(gps->targetAngle(), 0);
    gps->update(1);
    EXPECT_EQ(gps->iconAngle(), 0) << "at rest";
    // Above three quarters the next rest is the full turn.
    const struct {
        float angle, target;
    } table[] = {{0.1f, pi / 2}, {pi / 2 + 0.01f, pi}, {pi + 0.01f, 1.5f * pi}, {1.6f * pi, 2 * pi}};
    for (const auto& c : table) {
        auto b = std::make_shared<UiGpsButton>(PointF{0, 0}, kCentre, SizeF{48, 48}, "gps");
        b->setPositioning(UiGpsButton::Fix);
        // A single update of angle / 1.5 seconds turns a new button to exactly the angle of the
        // row, as the speed is constant.
        b->update(c.angle / 1.5f);
        b->setPositioning(UiGpsButton::Idle);
        EXPECT_FLOAT_EQ(b->targetAngle(), c.target) << c.angle;
    }
}

}  // namespace
