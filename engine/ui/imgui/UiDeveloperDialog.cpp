/*
 * Places the developer dialog in the widget tree. Touches that pass hitTest are forwarded to the
 * dialog, and each marks the widget dirty so that the result gets drawn. In the sprite pass the
 * dialog draws its ImGui window, after which the widget takes over that window's rectangle, so the
 * next hit tests match what is on screen.
 */
#include "ui/imgui/UiDeveloperDialog.h"

#include "core/DebugSettings.h"
#include "core/Display.h"
#include "core/ScreenViews.h"

namespace {

ImGuiBackend::Fonts& fontFiles() {
    static ImGuiBackend::Fonts files;
    return files;
}

}  // namespace

// The dialog receives its own copy of the font files, so setFonts has to run before the widget is
// constructed.
UiDeveloperDialog::UiDeveloperDialog(DeveloperDialogHost& host, CommandQueue& commands,
                                     PointF position, Anchor anchor, SizeF size,
                                     DeveloperDialog::Options options)
    : UiView(position, anchor, size, "ImGui"), dialog_(host, commands, options, fontFiles()) {}

void UiDeveloperDialog::setFonts(ImGuiBackend::Fonts fonts) { fontFiles() = std::move(fonts); }

const ImGuiBackend::Fonts& UiDeveloperDialog::fonts() { return fontFiles(); }

bool UiDeveloperDialog::hitTest(PointF point) const {
    return DebugSettings::debugMode.get() && UiView::hitTest(point);
}

void UiDeveloperDialog::onTouchDown(PointF point) {
    dialog_.touchDown(point);
    markDirty();
}

void UiDeveloperDialog::onTouchMove(PointF point) {
    dialog_.touchMove(point);
    markDirty();
}

void UiDeveloperDialog::onClick(PointF point, double) {
    dialog_.touchUp(point);
    markDirty();
}

// A press that ends outside the widget must still reach the dialog, or it would never be told of
// the release.
void UiDeveloperDialog::onTouchUpOutside(PointF point, double) {
    dialog_.touchUp(point);
    markDirty();
}

void UiDeveloperDialog::onHover(PointF point) {
    dialog_.touchUp(point);
    markDirty();
}

void UiDeveloperDialog::update(double seconds) {
    UiView::update(seconds);
    // ImGui finishes a touch's effect over the next frames.
    if (dialog_.update())
        markDirty();
}

void UiDeveloperDialog::drawSprites(Texture2dRenderer&, void*) {
    if (!DebugSettings::debugMode.get() || !isVisible())
        return;
    const Display& display = currentDisplay();
    dialog_.draw(display.width, display.height);
    // Has to follow draw, which determines the window rectangle read here.
    coverWindow(display.width);
}

void UiDeveloperDialog::coverWindow(int displayWidth) {
    const auto rect = dialog_.windowRect();
    // An unchanged rectangle needs no new layout, and an empty one, as before the first draw,
    // would leave the widget with no area to touch.
    if (rect == coveredRect_ || rect[2] <= 0 || rect[3] <= 0)
        return;
    coveredRect_ = rect;
    setSize(SizeF{rect[2], rect[3]});
    anchor = TopRight;
    // PointF is (vertical, horizontal), with the horizontal part counted from the right edge: on a
    // display 1000 wide, a window at x = 600 with width 300 gets 1000 - 600 - 300 = 100.
    position = PointF(rect[1], static_cast<float>(displayWidth) - rect[0] - rect[2]);
    layout();
}
