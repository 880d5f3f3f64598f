#pragma once

#include "ui/widgets/UiViewGroup.h"

/// A modal pop-up: a widget group drawn as a rounded, shadowed panel that can
/// dim the screen behind it and decides by its close mode what a touch
/// outside its rectangle does. Presented through the widget tree root's
/// dialog stack (`UiViewController::presentDialog`); hiding it marks it to be
/// dropped once faded out.
class UiDialog : public UiViewGroup {
public:
    enum CloseMode : int {
        /// A touch starting outside is swallowed and its release closes.
        OutsideTap = 0,
        /// Every touch is swallowed and its release closes.
        AnyTap = 1,
        /// As `OutsideTap`; also closes when the tree root goes to state 1.
        OutsideTapOrState = 2,
        /// Touches outside pass to the views beneath.
        Modal = 3,
    };

    UiDialog(PointF position, Anchor anchor, SizeF size, std::string name, bool dimsBackground,
             bool framed);
    ~UiDialog() override;

    /// Marks the dialog to be removed once invisible, then hides it as a group.
    void hide(float seconds) override;
    bool touchDown(PointF point) override;
    bool touchMove(PointF point) override;
    bool touchUp(PointF point) override;
    bool hitTest(PointF point) const override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// The panel colour.
    virtual Color backgroundColor() const;

    /// Calls every close listener with true, then hides with a 0.4 s fade.
    void close();
    /// The desktop's Enter: presses the dialog's default button; false when
    /// it has none.
    virtual bool pressDefault() { return false; }
    /// The desktop's Escape: the dialog's cancel. A dialog that a tap outside
    /// closes is closed as by that tap; false when there is no cancel (a
    /// question that must be answered stays).
    virtual bool pressCancel();
    /// Shown and not on its way out.
    bool isShowing() const { return isVisible() && !removeWhenHidden(); }

    SizeF requestedSize;
    /// Called with true when a touch closes the dialog.
    ListenerList<bool> closeListeners;
    bool dimsBackground;
    bool framed;
    /// false: the soft shadow "circle80gauss"; true: "circle80shadow".
    bool hardShadow = false;
    int closeMode = Modal;

protected:
    /// Set while the dialog swallows a touch sequence that did not go to its
    /// children.
    bool capturedBySelf = false;
};
