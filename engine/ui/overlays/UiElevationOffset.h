#pragma once

#include "ui/widgets/UiButton.h"

/// The elevation-offset control: a vertical pill with two chevrons that
/// works like a one-axis joystick. While a finger holds it, the finger's
/// height above the centre gives a value in [−0.9, 0.9] (a quarter of the
/// height away is the full value; a small dead zone around the centre) that
/// the panorama renderer turns into a change of the eye height; releasing
/// sets it back to 0. It grows when touched and shrinks a second after
/// release.
class UiElevationOffset : public UiButton {
public:
    static constexpr float kExpandSeconds = 0.2f;
    static constexpr float kCollapseDelay = 1.0f;
    static constexpr float kCollapseSeconds = 1.5f;

    /// `buttonSize` is the layout's button size b in pixels: the collapsed
    /// body is 1.5 b long.
    UiElevationOffset(PointF position, Anchor anchor, SizeF size, std::string name,
                      float buttonSize);

    void onTouchDown(PointF point) override;
    void onTouchMove(PointF point) override;
    void onClick(PointF point, double holdSeconds) override;
    void onTouchUpOutside(PointF point, double holdSeconds) override;
    void update(double seconds) override;
    void reset() override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// Clamped to [−1, 1] (demo mode drives it directly).
    void setValue(float value);
    /// Grows the body as a touch does, unless it is already growing.
    void expand();

    float value() const noexcept { return value_; }
    /// 0 collapsed … 1 expanded.
    float expansion() const noexcept { return size_.value(); }
    /// The body's length: 1.5 b collapsed, the full height expanded.
    float bodyLength() const noexcept;
    float buttonSize() const noexcept { return buttonSize_; }

    /// The value for a finger at vertical pixel `finger` on a control centred
    /// at `centre` of height `height`, dead zone applied.
    static float valueAt(float centre, float finger, float height) noexcept;

private:
    void setFromFinger(PointF point);

    UiAnimation size_{"elevationoffset"};
    float value_ = 0;
    float buttonSize_;
};
