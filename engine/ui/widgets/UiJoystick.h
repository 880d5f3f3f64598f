#pragma once

#include <array>
#include <string>

#include "ui/widgets/UiButton.h"

/// A pad that turns the finger's offset from its centre into a two-axis
/// deflection (horizontal, vertical) in −0.9..0.9 with a dead zone of 0.1;
/// positive horizontal means left of the centre, positive vertical above it.
/// Screen controllers read `deflection` every frame.
class UiJoystick : public UiButton {
public:
    UiJoystick(PointF position, Anchor anchor, SizeF size, std::string name);

    void onTouchDown(PointF point) override;
    void onTouchMove(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    std::array<float, 2> deflection{0, 0};

private:
    void track(PointF point);
    void release();
};
