/*
 * Decides which touches a pop-up keeps for itself, closes it accordingly, and paints its scrim,
 * shadow and panel beneath its children. touchDown() records in capturedBySelf whether the dialog
 * or its children own the sequence, and touchMove() and touchUp() follow that choice. A closing
 * release or a cancel goes through close(), which tells the listeners and then hides the dialog.
 */
#include "ui/widgets/UiDialog.h"

#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {
constexpr std::uint16_t kDialogViewId = 22;
constexpr float kCloseFadeSeconds = 0.4f;
}  // namespace

UiDialog::UiDialog(PointF position, Anchor anchor, SizeF size, std::string name,
                   bool dimsBackground, bool framed)
    : UiViewGroup(position, anchor, size, std::move(name)),
      requestedSize(size),
      dimsBackground(dimsBackground),
      framed(framed) {
    UiView::setViewIds(kDialogViewId, kDialogViewId);
}

UiDialog::~UiDialog() = default;

// The removal mark is set before the fade starts, so isShowing() turns false at once while the
// panel is still fading.
void UiDialog::hide(float seconds) {
    setRemoveWhenHidden(true);
    UiViewGroup::hide(seconds);
}

bool UiDialog::pressCancel() {
    if (closeMode == Modal)
        return false;
    close();
    return true;
}

bool UiDialog::touchDown(PointF point) {
    // With AnyTap even a touch on the panel is captured, so the children do not receive it.
    if (closeMode != AnyTap && frame.contains(point)) {
        capturedBySelf = false;
        return UiViewGroup::touchDown(point);
    }
    capturedBySelf = true;
    return true;
}

bool UiDialog::touchMove(PointF point) {
    if (capturedBySelf)
        return true;
    return UiViewGroup::touchMove(point);
}

bool UiDialog::touchUp(PointF point) {
    if (!capturedBySelf)
        return UiViewGroup::touchUp(point);
    // A touch that began outside but ends on the panel does not close the dialog, which lets the
    // user back out by sliding onto it. In AnyTap mode the position makes no difference.
    if (closeMode != AnyTap && frame.contains(point)) {
        capturedBySelf = false;
        return UiViewGroup::touchUp(point);
    }
    if (closeMode == OutsideTap || closeMode == AnyTap || closeMode == OutsideTapOrState) {
        close();
    } else {
        capturedBySelf = false;
    }
    return true;
}

// Outside Modal mode a visible dialog claims every point, which is how it gets to see touches
// beyond its frame.
bool UiDialog::hitTest(PointF point) const {
    if (!isVisible())
        return false;
    if (closeMode == Modal)
        return UiViewGroup::hitTest(point);
    return true;
}

Color UiDialog::backgroundColor() const { return themePalette().dialogBackground; }

// The dialog must be owned by a shared_ptr, or shared_from_this() throws. Listeners run before
// hide(), so they still find the dialog without its removal mark.
void UiDialog::close() {
    // The listeners may drop their last reference to this dialog.
    const auto keep = shared_from_this();
    closeListeners.fire(true);
    hide(kCloseFadeSeconds);
    capturedBySelf = false;
}

void UiDialog::drawSprites(Texture2dRenderer& renderer, void* pass) {
    const SpritesTexture& atlas = *renderer.sprites();
    const PointF c = frame.centre();
    const SizeF size = frame.size();
    const float z = zIndex;
    const auto& palette = themePalette();
    // Back to front: the panel's soft edge writes depth where it is nearly
    // transparent, so a scrim or shadow drawn after it would leave a rim of
    // the undimmed scene around its corners.
    if (dimsBackground) {
        renderer.setColor(withAlpha(palette.dialogScrim, alpha));
        shapes::drawSolidRect(renderer, backgroundViewId, atlas.find("square"), c,
                              widgets::screenWidth(), widgets::screenHeight(), z + 0.04f);
    }
    if (framed) {
        if (hardShadow) {
            const Sprite& shadow = atlas.find("circle80shadow");
            // Half the extra size lies on each side: with a shadow sprite of 120 and a circle of
            // 80, t is (120 - 40) / 2 = 40, or 20 per side.
            const float t = (shadow.width - atlas.find("circle80").width / 2) / 2;
            renderer.setColor(withAlpha(palette.shadow, alpha));
            shapes::drawRoundedShadow(renderer, backgroundViewId, shadow, c,
                                      {size.width + t, size.height + t}, 1.0f, z + 0.03f);
        } else {
            const Sprite& shadow = atlas.find("circle80gauss");
            renderer.setColor(withAlpha(palette.dialogShade, alpha));
            // The soft shadow is shifted down and to the right: a 200 by 200 sprite moves it by 16
            // and 6, and makes it 100 larger both ways.
            shapes::drawRoundedShadow(
                renderer, backgroundViewId, shadow,
                {c.first + 0.08f * shadow.height, c.second + 0.03f * shadow.width},
                {size.width + shadow.width / 2, size.height + shadow.width / 2}, 1.0f, z + 0.03f);
        }
        renderer.setColor(withAlpha(backgroundColor(), alpha));
        shapes::drawRoundedRect(renderer, backgroundViewId, atlas.find("circle80"), c, size, 1.0f,
                                z + 0.02f);
    }
    // Children are drawn last, over the finished panel.
    UiViewGroup::drawSprites(renderer, pass);
}
