// The pop-up controller over one screen's widgets: replacing the last
// pop-up, the progress clamp and texts, and calls without any screen.

#include <gtest/gtest.h>

#include <memory>

#include "ui/dialogs/PopupController.h"
#include "ui/dialogs/UiHintValuesLabel.h"
#include "ui/dialogs/UiImageAdjustmentHint.h"
#include "ui/widgets/UiLabel.h"
#include "core/Localization.h"
#include "ui/widgets/UiProgressBar.h"
#include "ui/widgets/UiProgressPopup.h"

namespace {

const UiView::Anchor kCentre = UiView::parseAnchor("cc");

// One set of live widgets standing in for a screen. The tests keep the Screen so they can read
// back from the widgets what the controller did to them.
struct Screen {
    PopupWidgets widgets{
        std::make_shared<UiAnimatedLabel>(PointF{0, 0}, kCentre, SizeF{200, 40}, "hint", 0, 1),
        std::make_shared<UiHintValuesLabel>(PointF{0, 0}, kCentre, SizeF{200, 40}, "hintvalues"),
        std::make_shared<UiImageAdjustmentHint>(PointF{0, 0}, kCentre, SizeF{100, 100},
                                                "cameraadjustment"),
        std::make_shared<UiProgressPopup>(PointF{0, 0}, kCentre, SizeF{200, 60}, "progress", 0.35f),
        nullptr};
    // The lookup captures this, so a Screen has to outlive every controller built from it. Each
    // call hands out a copy of the widget set that still points at the same widgets the test
    // inspects.
    PopupController::Lookup lookup() {
        return [this] { return std::optional<PopupWidgets>(widgets); };
    }
};

// Two kinds of absence are covered: lookups that can be called but find no screen, and empty
// lookups that the controller has to test before calling.
TEST(PopupController, WithoutAScreenEveryCallReturnsQuietly) {
    const PopupController::Lookup none = [] { return std::optional<PopupWidgets>(); };
    PopupController popups(none, none, none);
    popups.showMessage("hello", 2);
    popups.showHintValues("a", "b", 2);
    popups.showImageAdjustmentHint("x", false, false);
    popups.hideImageAdjustmentHint();
    popups.showProgress(1000, 0.5f);
    popups.hideProgress();
    popups.hideAll();
    popups.showError("broken");
    EXPECT_EQ(popups.lastPopup(), nullptr);
    PopupController empty({}, {}, {});
    empty.showMessage("hello", 2);
    empty.showError("broken");
}

TEST(PopupController, ANewPopupHidesTheLastAtOnce) {
    Screen screen;
    PopupController popups(screen.lookup(), screen.lookup(), {});
    popups.showMessage("hello", 2);
    // Thirty steps of 1/60 s make half a second, enough for the message to reach full alpha.
    // Without that, the alpha of 0 checked further down would not prove that the second pop-up hid
    // it.
    for (int i = 0; i < 30; ++i)
        screen.widgets.hint->update(1.0 / 60);
    EXPECT_EQ(screen.widgets.hint->alpha, 1);
    popups.showHintValues("Eye height", "2 m", 2);
    // No update() runs between the two calls, so showHintValues itself has to set the old alpha to
    // 0.
    EXPECT_EQ(screen.widgets.hint->alpha, 0) << "no fade";
    EXPECT_EQ(popups.lastPopup(), screen.widgets.hintValues);
    popups.hideAll();
    EXPECT_EQ(popups.lastPopup(), screen.widgets.hintValues) << "hideAll keeps the last pop-up";
}

TEST(PopupController, ProgressIsClampedAndTheFirstStartFlowTakesIt) {
    Screen screen;
    PopupController popups(screen.lookup(), screen.lookup(), {});
    screen.widgets.progress->fadeTo(true, 0.0f, 0.0f);  // hidden, as the views create it
    localizationRegister("download_data_arg", "Downloading {}");
    localizationRegister("download_data_preparation", "Preparing");
    // The bar target is held within 0.01 to 1, and the percentage is worked out from the clamped
    // value: 1.7 becomes 1 and reads 100%, -3 becomes 0.01 and reads 1%. Megabytes are decimal, so
    // 10'000'000 bytes read 10.0MB. With 0 bytes the preparation text replaces the size, yet the
    // bar still takes its 0.5.
    const struct {
        std::int64_t bytes;
        float in, target;
        const char* text;
    } cases[] = {{10'000'000, 0, 0.01f, "Downloading 10.0MB (1%)"},
                 {10'000'000, 0.5f, 0.5f, "Downloading 10.0MB (50%)"},
                 {10'000'000, 1.7f, 1, "Downloading 10.0MB (100%)"},
                 {10'000'000, -3, 0.01f, "Downloading 10.0MB (1%)"},
                 {0, 0.5f, 0.5f, "Preparing"}};
    for (const auto& c : cases) {
        popups.showProgress(c.bytes, c.in);
        EXPECT_FLOAT_EQ(screen.widgets.progress->bar->target, c.target) << c.in;
        EXPECT_EQ(screen.widgets.progress->info->text, c.text) << c.in;
    }
    EXPECT_EQ(screen.widgets.progress->fade.to(), 1) << "shown";
    EXPECT_EQ(screen.widgets.hint->text, "") << "the message label is not the progress text";
    // Asked to hide while the bar still moves, the pop-up waits for it.
    popups.hideProgress();
    // The bar has had no update() since its target was set, so it cannot have arrived and the
    // request stays pending.
    EXPECT_TRUE(screen.widgets.progress->isHidePending());
    // The flag adds the percentage; without it the size alone stands in brackets. Zero bytes give
    // an empty text whatever the fraction.
    EXPECT_EQ(PopupController::progressText(10'000'000, true, 0.01f), "10.0MB (1%)");
    EXPECT_EQ(PopupController::progressText(10'000'000, false, 0.5f), "(10.0MB)");
    EXPECT_EQ(PopupController::progressText(0, true, 0.5f), "");

    std::string handed;
    float fraction = 0;
    bool closed = false;
    // The fourth argument holds three callbacks: whether the flow is active, where text and
    // fraction go, and what closes it. While the first returns true, the screen's pop-up is
    // bypassed.
    PopupController first(screen.lookup(), screen.lookup(), {},
                          {[] { return true; },
                           [&](const std::string& text, float f) { handed = text, fraction = f; },
                           [&] { closed = true; }});
    // A known value that differs from the clamped 1 of the next call, so a stray write to the
    // screen's bar would show.
    screen.widgets.progress->setProgress(0.2f);
    first.showProgress(2'000'000, 2);
    // The flow gets the bare progress text, without the "Downloading" pattern, and the fraction 2
    // already clamped to 1.
    EXPECT_EQ(handed, "2.0MB (100%)");
    EXPECT_EQ(fraction, 1);
    EXPECT_FLOAT_EQ(screen.widgets.progress->bar->target, 0.2f) << "the screen's bar is untouched";
    first.hideProgress();
    EXPECT_TRUE(closed);
}

TEST(PopupController, ABadLocalizedPatternDoesNotThrow) {
    EXPECT_EQ(PopupController::downloadText("Downloading {} …", "5MB"), "Downloading 5MB …");
    // The shipped translations mark the slot as "%@".
    EXPECT_EQ(PopupController::downloadText("Downloading data (%@)", "5MB (3%)"),
              "Downloading data (5MB (3%))");
    // Only the first "%@" is filled, and once one is found a "{}" in the same pattern stays as
    // literal text.
    EXPECT_EQ(PopupController::downloadText("%@ {} %@", "5MB"), "5MB {} %@");
    // An unclosed brace, a second argument that is not supplied, a number format for a string and
    // a stray closing brace: each falls back to the bare argument, so the size is still shown.
    for (const char* bad : {"Downloading {", "{0} {1}", "{:d}", "}{"})
        EXPECT_NO_THROW(EXPECT_EQ(PopupController::downloadText(bad, "5MB"), "5MB")) << bad;
}

}  // namespace
