#pragma once

#include "ui/widgets/UiAnimation.h"
#include "ui/widgets/UiButton.h"

/// The GPS control's round button: its icon turns while positioning runs
/// and comes to rest at the next quarter turn once it stops.
class UiGpsButton : public UiButton {
public:
    enum Positioning : int { Idle = 0, Searching = 1, Fix = 2 };
    static constexpr float kTurnRate = 1.5f;  // radians per second

    UiGpsButton(PointF position, Anchor anchor, SizeF size, std::string name);

    /// The location controller's state: 1 searching highlights after a short
    /// delay; 2 a usable fix is held; 0 lets the icon turn on to the next
    /// quarter turn. The same state again changes nothing. (Not the view's
    /// pressed state, which `setState` keeps.)
    void setPositioning(int positioning);
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    float iconAngle() const noexcept { return iconAngle_; }
    float targetAngle() const noexcept { return targetAngle_; }
    int positioning() const noexcept { return positioning_; }
    /// The icon's colour: the accent while searching or while the highlight
    /// runs, else the button's colour.
    Color iconColor() const;
    bool isTurning() const noexcept { return positioning_ != Idle || iconAngle_ < targetAngle_; }

private:
    float iconAngle_ = 0;
    float targetAngle_ = 0;
    int positioning_ = Idle;
    UiAnimation highlight_{"gps"};
};
