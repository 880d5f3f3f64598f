/*
 * Builds a pop-up with a title, body text, icon, page-info line and a bottom row of buttons, and
 * decides which button the keyboard presses. The constructor makes the labels and the icon;
 * buttons join later and share the row equally. layout() sets the widths, prepareText() then
 * derives the height from the text and places the children, and drawLines() rules the button row
 * from the resulting frame. Button clicks travel through listeners, and a closing button ends in
 * hide().
 */
#include "ui/widgets/UiAlertDialog.h"

#include <algorithm>

#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "ui/data/ThemePalette.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr std::uint16_t kDialogViewId = 22;
constexpr float kButtonRowPoints = 44;

template <typename V>
std::shared_ptr<V> content(std::shared_ptr<V> view) {
    view->setViewIds(kDialogViewId, kDialogViewId);
    return view;
}

}  // namespace

UiAlertDialog::UiAlertDialog(PointF position, Anchor anchor, SizeF size, std::string name,
                             bool dimsBackground, bool framed)
    : UiDialog(position, anchor, size, std::move(name), dimsBackground, framed) {
    // cappedWidth() reads requestedSize, which the UiDialog constructor has already filled in by
    // the time this body runs.
    const float d = widgets::density();
    const SizeF labelSize{cappedWidth() - 82 * d, 32 * d};
    title = content(std::make_shared<UiLabel>(PointF{0, 0}, Centre, labelSize, "infodialogtitle", 3, 0));
    title->setBold(true);
    text = content(std::make_shared<UiLabel>(PointF{0, 0}, Centre, labelSize, "infodialogtext", 0, 0));
    text->setMultiline(true);
    pageInfo =
        content(std::make_shared<UiLabel>(PointF{0, 0}, Centre, labelSize, "infodialogpageinfo", 1, 1));
    icon = content(std::make_shared<UiSprite>(PointF{0, 0}, Centre, SizeF{40 * d, 40 * d}, ""));
    addChild(title);
    addChild(text);
    addChild(pageInfo);
    addChild(icon);
}

UiAlertDialog::UiAlertDialog(const std::string& titleText, const std::string& bodyText,
                             const std::string& iconName, bool fitHeight)
    : UiAlertDialog({0, 0}, Centre, {320 * widgets::density(), 260 * widgets::density()},
                    "hintdialog", true, true) {
    title->setText(titleText);
    text->setText(bodyText);
    pageInfo->setText("");
    fitHeightToText = fitHeight;
    if (icon->spriteName != iconName) {
        icon->spriteName = iconName;
        icon->markDirty();
    }
}

UiAlertDialog::~UiAlertDialog() = default;

// With density 2, a requested width of 640 and a screen 600 wide, this gives min(640, 600 - 36) =
// 564.
float UiAlertDialog::cappedWidth() const {
    return std::min(requestedSize.width, widgets::screenWidth() - 18 * widgets::density());
}

// The button starts with zero size, and layout() gives it its share of the row. Its name takes the
// current button count, so the first is "infodialogbutton0".
std::shared_ptr<UiButton> UiAlertDialog::createButton(const std::string& label, bool bold) {
    auto button = std::make_shared<UiButton>(
        PointF{0, 0}, Centre, SizeF{0, 0}, "infodialogbutton" + std::to_string(buttons.size()),
        false, 0.0f);
    button->textPlacement = 1;
    button->fontStyle = 3;
    button->text = label;
    button->bold = bold;
    const auto& palette = themePalette();
    // Colours are held as pointers into the palette, so these tests compare addresses, not colour
    // values, and mark the button dirty only when the pointer changes.
    if (button->color != &palette.accent) {
        button->color = &palette.accent;
        button->markDirty();
    }
    if (button->accentColor != &palette.accentPressed) {
        button->accentColor = &palette.accentPressed;
        button->markDirty();
    }
    button->setViewIds(kDialogViewId, kDialogViewId);
    addChild(button);
    buttons.push_back(button);
    dirty = true;
    return button;
}

std::shared_ptr<UiButton> UiAlertDialog::addButton(const std::string& label, bool bold) {
    auto button = createButton(label, bold);
    // The caller also holds the button, so it can outlive the dialog; the lifetime token keeps a
    // late click from using a dead `this`.
    button->clickListeners += [this, alive = lifetime()](const TouchEvent&) {
        if (!alive.expired())
            closeFromButton();
    };
    closingButtons.push_back(button);
    return button;
}

// Disabling first means a further tap or key press during the fade queues no new click. Buttons
// made with createButton() alone are not in closingButtons and stay enabled.
void UiAlertDialog::closeFromButton() {
    for (const auto& button : closingButtons)
        button->enabled = false;
    hide(0.4f);
}

namespace {

/// A click on the button as a release over its middle would give; false
/// when it cannot take one.
bool pressButton(const std::shared_ptr<UiButton>& button) {
    if (!button || !button->enabled || !button->isVisible())
        return false;
    // This only queues the click; the listeners run from the button's next update().
    button->onClick(button->frame.centre(), 0.0);
    return true;
}

}  // namespace

// A live enterButton settles the matter: if it is disabled or hidden the result is false, with no
// fall back to a bold button. Otherwise exactly one bold button must exist; with none,
// pressButton() gets null and returns false.
bool UiAlertDialog::pressDefault() {
    if (auto chosen = enterButton.lock())
        return pressButton(chosen);
    std::shared_ptr<UiButton> bold;
    for (const auto& button : buttons) {
        if (!button->bold)
            continue;
        if (bold)
            return false;  // no single default
        bold = button;
    }
    return pressButton(bold);
}

bool UiAlertDialog::pressCancel() {
    if (auto chosen = escapeButton.lock())
        return pressButton(chosen);
    // A lone button takes Escape even when it cannot be pressed; the result is then false and the
    // close mode is not consulted.
    if (buttons.size() == 1)
        return pressButton(buttons.front());
    return UiDialog::pressCancel();
}

// Only widths change for the labels; their heights are kept. At density 2, a 600 wide dialog with
// three buttons makes each one 200 by 88.
void UiAlertDialog::layout() {
    UiDialog::layout();
    const float d = widgets::density();
    const float width = cappedWidth();
    const float labelWidth = width - 82 * d;
    title->setSize({labelWidth, title->frame.size().height});
    text->setSize({labelWidth, text->frame.size().height});
    if (!buttons.empty())
        for (const auto& button : buttons)
            button->setSize({width / float(buttons.size()), kButtonRowPoints * d});
}

void UiAlertDialog::prepareText(LabelTexture& labels, void* pass) {
    UiDialog::prepareText(labels, pass);
    const float d = widgets::density();
    const float width = cappedWidth();
    // The 128 points are 54 above the text and 74 below it, of which the button row takes 44. At
    // density 2 a text height of 100 gives 100 + 256 = 356, before the screen cap.
    float height = fitHeightToText ? text->textHeight + 128 * d : requestedSize.height;
    height = std::min(height, widgets::screenHeight() - 18 * d);
    setSize({width, height});
    // In these points `first` is vertical and `second` horizontal. contentOffset moves the title,
    // text and icon, while the page info and buttons stay tied to the bottom edge.
    const PointF c = frame.centre();
    const float top = c.first - height / 2 + contentOffset;
    const float left = c.second - width / 2;
    const float bottom = c.first + height / 2, right = c.second + width / 2;
    title->setCentre({top + 27 * d, left + 64 * d + title->frame.size().width / 2});
    text->setCentre({top + 54 * d + text->textHeight / 2, left + 64 * d + text->frame.size().width / 2});
    icon->setCentre({top + 27 * d, left + 36 * d});
    pageInfo->setCentre({bottom - 44 * d - 16 * d, right - 36 * d});
    if (buttons.empty())
        return;
    // Each button is centred in its own cell: with width 600 and three buttons, g is 200 and the
    // centres lie 100, 300 and 500 from the left edge.
    const float g = width / float(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setCentre({bottom - buttons[i]->frame.size().height / 2,
                               left + g / 2 + float(i) * g});
}

void UiAlertDialog::drawLines(LineRenderer& renderer, void* pass) {
    UiDialog::drawLines(renderer, pass);
    if (buttons.empty())
        return;
    const float d = widgets::density();
    const RectF& f = frame;
    // In front of the panel: clip-space points take its depth through the
    // 2-D views' projection.
    const float rowTop = f.bottom() - kButtonRowPoints * d, z = overlayClipDepth(zIndex - 0.01f);
    const auto clip = [z](float v, float h) {
        const auto p = toClipSpace({h, v});
        return LineRenderer::Point3{p[0], p[1], z};
    };
    // Points are taken in pairs, one pair per line: the rule above the row, then one divider
    // between neighbouring buttons. Three buttons give 2 + 4 = 6 points, with dividers at one and
    // two thirds of the width.
    std::vector<LineRenderer::Point3> points{clip(rowTop, f.left()), clip(rowTop, f.right())};
    const float n = float(buttons.size());
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        const float h = f.left() + float(i) * f.size().width / n;
        points.push_back(clip(rowTop, h));
        points.push_back(clip(f.bottom(), h));
    }
    const Color line = withAlpha(themePalette().separator, alpha);
    renderer.draw(foregroundViewId, points, line, line, d);
}

// The dialog is returned without being presented. Its single bold button answers both Enter, as
// the only bold one, and Escape, as the only one.
std::shared_ptr<UiAlertDialog> makeErrorDialog(const std::string& message) {
    auto dialog = std::make_shared<UiAlertDialog>(localizedString("error"), message, "exclamation", true);
    dialog->addButton(localizedString("close"), true);
    return dialog;
}
