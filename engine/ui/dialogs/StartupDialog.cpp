/*
 * Builds the introduction dialog with its texts and two buttons, and draws a logo over it. The
 * buttons are wired to the Enter and Escape roles but get no action here. The logo is not a child
 * widget: drawSprites paints it each time at the spot logoCentre derives from the current frame,
 * in the room that contentOffset leaves.
 */
#include "ui/dialogs/StartupDialog.h"

#include "core/Localization.h"
#include "ui/data/ThemePalette.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

StartupDialog::StartupDialog(Anchor anchor)
    : UiAlertDialog({0, 0}, anchor, {320 * widgets::density(), 320 * widgets::density()},
                    "startupdialog", true, true) {
    title->setText(localizedString("app_intro_title"));
    text->setText(localizedString("app_intro_text"));
    // Room for the logo above the content.
    contentOffset = 46 * widgets::density();
    cancelButton = createButton(localizedString("cancel"), false);
    nextButton = createButton(localizedString("next"), true);
    nextButton->textPlacement = 3;
    nextButton->iconName = "angle";
    enterButton = nextButton;
    escapeButton = cancelButton;
}

// At density 2, with top 100, left 40 and a logo 60 wide, this gives (100 + 54, 40 + 128 + 30) =
// (154, 198).
PointF StartupDialog::logoCentre(float logoWidth) const {
    const float d = widgets::density();
    return {frame.top() + 27 * d, frame.left() + 64 * d + logoWidth / 2};
}

void StartupDialog::drawSprites(Texture2dRenderer& renderer, void* pass) {
    UiAlertDialog::drawSprites(renderer, pass);
    const Sprite& logo = renderer.sprites()->find("orvanta_small");
    const PointF c = logoCentre(logo.width);
    float m[16];
    // The transform takes the horizontal coordinate first, so the two parts of the point are
    // swapped here.
    spriteTransform(m, c.second, c.first, zIndex);
    // Using the dialog's own alpha makes the logo fade together with it.
    renderer.setColor(withAlpha(themePalette().foreground, alpha));
    renderer.drawSpriteSdf(foregroundViewId, logo, m, {0, 0});
}
