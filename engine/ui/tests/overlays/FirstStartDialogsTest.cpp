// The first-start dialogs and the hint dialog: their texts and buttons, the
// swap from the GPS symbol to the progress bar, the logo's place, and what
// happens without an active screen.

#include <gtest/gtest.h>

#include <algorithm>

#include "WidgetDrawSupport.h"
#include "WidgetTestSupport.h"
#include "core/Localization.h"
#include "ui/dialogs/HintController.h"
#include "ui/dialogs/LocationDownloadDialog.h"
#include "ui/dialogs/StartupDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiSprite.h"

namespace {

using uitest::ScreenMetrics;
using uitest::TestRoot;

// Builds the start-up, location and hint dialogs and checks their texts, buttons and measures,
// with one test reading the logo back from recorded draws. Strings are registered before a dialog
// is built, since the texts are checked straight after construction. Measures are in pixels at
// density 2 except for the hint, so point values appear doubled. The location dialog exchanges one
// child for another as its state changes, which is followed by counting how often a view occurs
// among the children.
int countOf(const UiViewGroup& group, const std::shared_ptr<UiView>& child) {
    return int(std::count(group.children.begin(), group.children.end(), child));
}

// The start-up dialog only offers its buttons: neither is registered as a closing button, so a
// click on one does not close it through that list.
TEST(FirstStartDialogs, StartupDialogTextsButtonsAndLogo) {
    ScreenMetrics metrics(1000, 1400, 2.0f);
    localizationRegister("app_intro_title", "Welcome");
    localizationRegister("app_intro_text", "Mountains around you.");
    localizationRegister("next", "Next");
    localizationRegister("cancel", "Cancel");
    auto dialog = std::make_shared<StartupDialog>();
    EXPECT_EQ(dialog->name, "startupdialog");
    EXPECT_TRUE(dialog->dimsBackground);
    EXPECT_TRUE(dialog->framed);
    EXPECT_EQ(dialog->title->text, "Welcome");
    EXPECT_EQ(dialog->text->text, "Mountains around you.");
    EXPECT_TRUE(dialog->icon->spriteName.empty()) << "no icon";
    EXPECT_FLOAT_EQ(dialog->contentOffset, 92) << "46 points at density 2";
    ASSERT_EQ(dialog->buttons.size(), 2u);
    EXPECT_EQ(dialog->buttons[0], dialog->cancelButton);
    EXPECT_EQ(dialog->buttons[1], dialog->nextButton);
    EXPECT_EQ(dialog->cancelButton->text, "Cancel");
    EXPECT_FALSE(dialog->cancelButton->bold);
    EXPECT_EQ(dialog->nextButton->text, "Next");
    EXPECT_TRUE(dialog->nextButton->bold);
    EXPECT_EQ(dialog->nextButton->textPlacement, 3u);
    EXPECT_EQ(dialog->nextButton->iconName, "angle");
    EXPECT_TRUE(dialog->closingButtons.empty()) << "the flow binds the buttons";

    dialog->layout();
    // 320 points at density 2.
    EXPECT_FLOAT_EQ(dialog->frame.size().width, 640);
    EXPECT_FLOAT_EQ(dialog->frame.size().height, 640);
    const PointF logo = dialog->logoCentre(96);
    // The 96 passed in is the logo's width: its left edge lies 128 pixels, or 64 points, inside
    // the dialog, and half the width, 48, leads to the centre. The vertical coordinate is the
    // first of the point.
    EXPECT_FLOAT_EQ(logo.second - dialog->frame.left(), 128 + 48);
    EXPECT_FLOAT_EQ(logo.first - dialog->frame.top(), 54);
}

class RecordedDialogs : public uitest::RecordingWidgetTest {
protected:
    const char* spriteFrames() const override {
        // The logo's frame is 96 wide, the same width the previous test hands to logoCentre, so
        // both tests expect the same place.
        return R"({"frames": {
            "circle80": {"frame": {"x": 0, "y": 0, "w": 80, "h": 80}},
            "circle80gauss": {"frame": {"x": 80, "y": 0, "w": 60, "h": 60}},
            "circle80shadow": {"frame": {"x": 140, "y": 0, "w": 60, "h": 60}},
            "orvanta_small": {"frame": {"x": 0, "y": 80, "w": 96, "h": 96}}}})";
    }
};

TEST_F(RecordedDialogs, StartupLogoIsDrawnLastAtItsPlace) {
    ScreenMetrics metrics(1000, 1400, 2.0f);
    auto dialog = std::make_shared<StartupDialog>();
    dialog->setViewIds(22, 22);
    dialog->layout();
    dialog->drawSprites(graphics->spriteRenderer, nullptr);
    const auto draws = uitest::recordedDraws(22);
    ASSERT_FALSE(draws.empty());
    // Sprites submitted later come later in the recording, so the last draw has to be the logo, on
    // top of the panel's sprites at equal depth.
    const auto& logo = draws.back();
    // Elements 12 and 13 of the matrix are the translation in x and y, the sprite's centre.
    EXPECT_FLOAT_EQ(logo.model[12], dialog->frame.left() + 128 + 48);
    EXPECT_FLOAT_EQ(logo.model[13], dialog->frame.top() + 54);
    // The length of the first matrix column is the drawn width, whatever the rotation; 96 equals
    // the frame's width, hence a scale of 1.
    EXPECT_FLOAT_EQ(std::hypot(logo.model[0], logo.model[1]), 96) << "unscaled";
}

// The exchange goes one way. Entering Downloading removes the symbol and adds the bar, and
// repeating the state must not add the bar a second time.
TEST(FirstStartDialogs, LocationDialogSwapsTheSymbolForTheBarOnce) {
    ScreenMetrics metrics(1000, 1400, 2.0f);
    localizationRegister("download_installdata", "Install data");
    localizationRegister("retrieving_location_data", "Finding your position");
    auto dialog = std::make_shared<LocationDownloadDialog>();
    EXPECT_EQ(dialog->name, "locationdownloaddialog");
    EXPECT_EQ(dialog->title->text, "Install data");
    EXPECT_EQ(dialog->text->text, "Finding your position");
    EXPECT_EQ(dialog->icon->spriteName, "save");
    EXPECT_EQ(dialog->state(), LocationDownloadDialog::Locating);
    EXPECT_EQ(dialog->gpsSprite->name, "gps");
    EXPECT_TRUE(dialog->gpsSprite->rotating);
    EXPECT_FLOAT_EQ(dialog->gpsSprite->scale, 1.5f);
    EXPECT_EQ(dialog->progressBar->name, "locationdownloaddialog_progress");
    EXPECT_EQ(countOf(*dialog, dialog->gpsSprite), 1);
    EXPECT_EQ(countOf(*dialog, dialog->progressBar), 0) << "not a child while locating";
    EXPECT_EQ(dialog->progressBar->alpha, 0);

    dialog->layout();
    EXPECT_FLOAT_EQ(dialog->frame.size().width, 640);
    EXPECT_FLOAT_EQ(dialog->frame.size().height, 440);
    // The bar is already laid out while it is not yet a child, so its width of 476 is right when
    // it appears.
    EXPECT_FLOAT_EQ(dialog->progressBar->frame.size().width, 640 - 164) << "the labels' width";

    // A progress that arrives while the bar is hidden is shown with it.
    dialog->setProgress(0.4f);
    dialog->setState(1);
    EXPECT_EQ(countOf(*dialog, dialog->gpsSprite), 1) << "the same state changes nothing";
    dialog->setState(LocationDownloadDialog::Downloading);
    dialog->setState(LocationDownloadDialog::Downloading);
    EXPECT_EQ(countOf(*dialog, dialog->gpsSprite), 0);
    EXPECT_EQ(countOf(*dialog, dialog->progressBar), 1) << "added once";
    // The bar takes over the symbol's depth along with its place.
    EXPECT_FLOAT_EQ(dialog->progressBar->zIndex, dialog->gpsSprite->zIndex);
    EXPECT_FLOAT_EQ(dialog->progressBar->target, 0.4f);
    // The fill stands at 0.4 as soon as the bar appears; it does not grow from 0 towards the
    // target.
    EXPECT_FLOAT_EQ(linearValue(dialog->progressBar->fill), 0.4f);
    // Thirty frames are half a second, enough for the bar's fade to end.
    for (int i = 0; i < 30; ++i)
        dialog->update(1.0 / 60);
    EXPECT_FLOAT_EQ(dialog->progressBar->alpha, 1) << "faded in";
    EXPECT_FLOAT_EQ(linearValue(dialog->progressBar->fill), 0.4f);
    // Back to 1 only stores the state.
    dialog->setState(1);
    EXPECT_EQ(dialog->state(), 1);
    // The symbol does not come back, although the state again has the value it had while locating.
    EXPECT_EQ(countOf(*dialog, dialog->gpsSprite), 0);
    // Out-of-range fractions are clamped.
    for (const auto& [in, out] : {std::pair{1.7f, 1.0f}, {-0.5f, 0.0f}, {NAN, 0.0f}}) {
        // NaN needs its own care: it compares false with both limits, so std::clamp would pass it
        // through, but the target has to become 0.
        dialog->setProgress(in);
        EXPECT_FLOAT_EQ(dialog->progressBar->target, out) << in;
    }
}

TEST(FirstStartDialogs, LocationDialogPlacesSymbolAndBarBelowTheCentre) {
    ScreenMetrics metrics(1000, 1400, 2.0f);
    auto dialog = std::make_shared<LocationDownloadDialog>();
    dialog->layout();
    auto labels = uitest::squareGlyphAtlas();
    // Positions are read after layout and text preparation, the steps that come before drawing.
    dialog->prepareText(*labels, nullptr);
    const PointF c = dialog->frame.centre();
    // Both are centred horizontally. Below the dialog's centre the symbol lies 24 points and the
    // bar 32, doubled by the density to 48 and 64.
    EXPECT_FLOAT_EQ(dialog->gpsSprite->frame.centre().first, c.first + 48);
    EXPECT_FLOAT_EQ(dialog->gpsSprite->frame.centre().second, c.second);
    EXPECT_FLOAT_EQ(dialog->progressBar->frame.centre().first, c.first + 64);
    EXPECT_FLOAT_EQ(dialog->progressBar->frame.centre().second, c.second);
}

TEST(FirstStartDialogs, HintDialogClosesOnAnOutsideTapAndNeedsAScreen) {
    ScreenMetrics metrics(1000, 1000);
    localizationRegister("hint_compass_title", "Compass");
    localizationRegister("hint_compass_text", "Turn the compass on.");
    localizationRegister("close", "Close");
    // The first two strings are keys looked up in the localization; the third is used as it is for
    // the icon's sprite name.
    const HintRecord record{"hint_compass_title", "hint_compass_text", "hint_compass"};

    // This engine has no activeView function set, which must be handled like a missing screen.
    HintController::Engine none;
    HintController quiet(none);
    EXPECT_EQ(quiet.showHintDialog(record), nullptr) << "no screen: nothing, no throw";

    TestRoot root;
    HintController::Engine engine;
    // The function returns a pointer to the local root, so the root is declared before the engine
    // and the controller and outlives them.
    engine.activeView = [&root]() -> UiViewController* { return &root; };
    HintController hints(engine);
    auto dialog = hints.showHintDialog(record);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title->text, "Compass");
    EXPECT_EQ(dialog->text->text, "Turn the compass on.");
    EXPECT_EQ(dialog->icon->spriteName, "hint_compass");
    EXPECT_TRUE(dialog->fitHeightToText);
    ASSERT_EQ(dialog->closingButtons.size(), 1u);
    EXPECT_EQ(dialog->closingButtons[0]->text, "Close");
    ASSERT_EQ(root.dialogStack().size(), 1u);
    EXPECT_EQ(root.dialogStack()[0], dialog);

    // One second of updates lets the dialog fade in fully before it is touched.
    for (int i = 0; i < 20; ++i)
        root.update(0.05);
    EXPECT_FLOAT_EQ(dialog->alpha, 1);
    int closed = 0;
    // Added after the dialog has settled, so the count covers only the close caused by the tap.
    dialog->closeListeners += [&](bool) { ++closed; };
    // The point lies in the screen's corner, outside the dialog. A tap is a touch that begins and
    // ends there, so both calls are made.
    root.touchBegan({5, 5});
    root.touchEnded({5, 5});
    EXPECT_EQ(closed, 1) << "an outside tap closes the hint dialog";
    // Once it has faded out, the dialog is to be taken off its parent and not kept hidden.
    EXPECT_TRUE(dialog->removeWhenHidden());
}

}  // namespace
