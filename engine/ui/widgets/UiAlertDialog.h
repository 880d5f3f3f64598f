#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/UiDialog.h"

class UiButton;
class UiLabel;
class UiSprite;

/// A dialog with a fixed content layout: a bold title, a multi-line text, an
/// optional page-info line, an icon and a row of buttons along the bottom
/// edge separated by thin lines. The engine's error and hint pop-ups are
/// plain alert dialogs; the start-up, export and download dialogs derive
/// from it.
class UiAlertDialog : public UiDialog {
public:
    UiAlertDialog(PointF position, Anchor anchor, SizeF size, std::string name,
                  bool dimsBackground, bool framed);
    /// A centred, dimming "hintdialog" of 320 × 260 points.
    UiAlertDialog(const std::string& titleText, const std::string& bodyText,
                  const std::string& iconName, bool fitHeightToText);
    ~UiAlertDialog() override;

    void layout() override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawLines(LineRenderer& renderer, void* pass) override;

    /// A text button "infodialogbutton<N>" in the bottom row; it does nothing
    /// until the caller adds listeners.
    std::shared_ptr<UiButton> createButton(const std::string& text, bool bold);
    /// A button that closes the dialog (without calling the close listeners).
    std::shared_ptr<UiButton> addButton(const std::string& text, bool bold);
    /// Disables every closing button, then hides with a 0.4 s fade.
    void closeFromButton();

    /// The dialog's width: the requested width, at most the screen width − 18 points.
    float cappedWidth() const;

    /// Enter presses `enterButton`, else the one bold button; Escape presses
    /// `escapeButton`, else a lone button, else closes as the dialog's close
    /// mode allows.
    bool pressDefault() override;
    bool pressCancel() override;

    bool fitHeightToText = false;
    float contentOffset = 0;
    std::shared_ptr<UiLabel> title;
    std::shared_ptr<UiLabel> text;
    std::shared_ptr<UiLabel> pageInfo;
    std::shared_ptr<UiSprite> icon;
    std::vector<std::shared_ptr<UiButton>> buttons;
    std::vector<std::shared_ptr<UiButton>> closingButtons;
    /// The buttons the keyboard's Enter and Escape press; unset by default.
    std::weak_ptr<UiButton> enterButton;
    std::weak_ptr<UiButton> escapeButton;
};

/// The engine's error pop-up: the localized "error" title, the
/// "exclamation" icon, the text fitted, one bold "close" button.
std::shared_ptr<UiAlertDialog> makeErrorDialog(const std::string& message);
