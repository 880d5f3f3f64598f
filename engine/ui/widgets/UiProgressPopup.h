#pragma once

#include <memory>
#include <string>

#include "ui/widgets/UiViewGroup.h"

class UiButton;
class UiLabel;
class UiProgressBar;

/// The pill-shaped strip that reports a running download: an animated
/// download icon, an info text above a progress bar, and a cross that
/// cancels. Asked to hide while the bar still moves, it waits until the bar
/// has caught up, so a finished download is seen full before it fades.
class UiProgressPopup : public UiViewGroup {
public:
    UiProgressPopup(PointF position, Anchor anchor, SizeF size, std::string name, float depth);
    ~UiProgressPopup() override;

    /// From hidden the icon animation restarts; a pending hide is cancelled.
    void show(float seconds) override;
    void layout() override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// Hides now when the bar is idle or `force` is set; else once it is idle.
    virtual void hideWhenIdle(bool force, float seconds);

    void setText(const std::string& text);
    void setProgress(float fraction);
    bool isHidePending() const noexcept { return hidePending; }
    double shownSeconds() const noexcept { return visibleTime; }

    std::shared_ptr<UiLabel> info;
    std::shared_ptr<UiProgressBar> bar;
    std::shared_ptr<UiButton> cancelButton;
    /// Called with true when the cross is clicked.
    ListenerList<bool> cancelListeners;

protected:
    double visibleTime = 0;
    bool hidePending = false;
};
