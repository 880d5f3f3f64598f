// With nothing moving, the live screen draws no frame: its widgets mark
// themselves changed only while something on them moves, so the frame loop
// of a desktop window can sleep.

#include <gtest/gtest.h>

#include "controllers/tests/ControllerFixture.h"
#include "ui/dialogs/UiHintValuesLabel.h"
#include "ui/views/LiveView.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiLabel.h"

namespace {

using controllertest::ControllerTest;

class IdleFrames : public ControllerTest {
protected:
    /// Runs `count` frames of 1/60 s; returns how many of them were drawn.
    /// The fixture has no widget renderers, so the tree's draw stops before
    /// it clears the changed flags (as it must before the graphics exist);
    /// each drawn frame clears them here as a complete draw does.
    std::uint32_t framesDrawn(int count) {
        const std::uint32_t before = app_->lastFrameNumber();
        for (int i = 0; i < count; ++i) {
            const std::uint32_t last = app_->lastFrameNumber();
            app_->updateAndDraw(1000, 600, 1.0 / 60.0);
            if (app_->lastFrameNumber() != last)
                for (const auto& view : live_->liveView().allViews())
                    view->clearDirty();
        }
        return app_->lastFrameNumber() - before;
    }
    /// Names of the views of the live tree that call themselves changed.
    std::string dirtyViews() {
        std::string names;
        for (const auto& view : live_->liveView().allViews())
            if (view->isDirty())
                names += view->name + " ";
        return names;
    }
};

TEST_F(IdleFrames, TheLiveScreenStopsDrawingOnceEverythingSettled) {
    EXPECT_GT(framesDrawn(1), 0u) << "the first frame is drawn";
    // Start-up fades and hints run out within seconds.
    framesDrawn(600);
    EXPECT_EQ(framesDrawn(120), 0u) << "changed: " << dirtyViews();
}

TEST_F(IdleFrames, AHintDrawsWhileItFadesAndNotWhileItHoldsOrAfter) {
    // The widgets are drawn over a shown viewpoint only.
    live_->setRenderState(1);
    framesDrawn(600);
    ASSERT_EQ(framesDrawn(60), 0u) << "changed: " << dirtyViews();
    LiveView& tree = live_->liveView();

    tree.hintValues->show("Elevation", "1200 m", 2.0f, 0.2f);
    EXPECT_GT(framesDrawn(15), 5u) << "the fade-in is drawn";
    // Fully shown: the hold of 2 s changes nothing on screen.
    framesDrawn(10);
    EXPECT_EQ(framesDrawn(60), 0u) << "changed: " << dirtyViews();
    // The fade-out is drawn, then nothing again.
    EXPECT_GT(framesDrawn(90), 5u);
    EXPECT_EQ(tree.hintValues->alpha, 0.0f);
    EXPECT_EQ(framesDrawn(120), 0u) << "changed: " << dirtyViews();

    tree.hintLabel->show(0.2f);
    EXPECT_GT(framesDrawn(30), 5u) << "a message fades in";
    framesDrawn(600);
    EXPECT_EQ(framesDrawn(120), 0u) << "changed: " << dirtyViews();
}

// A closed alert fades out to its end: the frame in which it vanishes is
// drawn too, or the window would keep a faded copy of it while it sleeps.
TEST_F(IdleFrames, AClosedDialogIsDrawnUntilItHasVanished) {
    live_->setRenderState(1);
    framesDrawn(600);
    LiveView& tree = live_->liveView();
    auto alert = std::make_shared<UiAlertDialog>("Title", "Text", "", true);
    alert->addButton("Close", true);
    tree.presentDialog(alert, 0.25f);
    framesDrawn(60);
    ASSERT_EQ(framesDrawn(30), 0u) << "changed: " << dirtyViews();
    alert->closeFromButton();
    float lastDrawnAlpha = alert->alpha;
    for (int i = 0; i < 120; ++i) {
        const std::uint32_t before = app_->lastFrameNumber();
        framesDrawn(1);
        if (app_->lastFrameNumber() != before)
            lastDrawnAlpha = alert->alpha;
    }
    EXPECT_EQ(alert->alpha, 0.0f);
    EXPECT_EQ(lastDrawnAlpha, 0.0f) << "the last frame drawn still showed the alert";
    EXPECT_TRUE(tree.dialogStack().empty()) << "the closed alert is let go";
    EXPECT_EQ(framesDrawn(60), 0u) << "changed: " << dirtyViews();
}

}  // namespace
