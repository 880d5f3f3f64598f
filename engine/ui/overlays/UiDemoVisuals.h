#pragma once

#include <memory>
#include <string>

#include "core/PointF.h"
#include "ui/widgets/UiAnimation.h"
#include "ui/widgets/UiDialog.h"

class UiLabel;

/// What a running demo program lays over the panorama: a large arrow that
/// points at a spot, a ring marking a tap, a cover for the intro and the
/// ending (with the logo), and a caption. Demo mode creates it, sets its
/// kind, caption, angle and pointer offset, and hides it again; it takes no
/// part in the normal screens.
///
/// The pointer is the widget's centre plus an offset (vertical, horizontal
/// pixels); the arrow sits (h − w) from the pointer in the direction of
/// `angle` and points at it, the caption sits on an ellipse around the
/// pointer opposite the arrow.
class UiDemoVisuals : public UiDialog {
public:
    enum Kind : int {
        CaptionOnly = 0,
        Arrow = 1,
        Tap = 2,
        Cover = 3,
        Intro = 4,
        Ending = 5,
        Version = 6,
    };
    /// Texts of this many bytes or more are set in the body font.
    static constexpr std::size_t kLongCaptionBytes = 26;
    /// The arrow's colour (#F40F75) without alpha.
    static constexpr Color kArrowColor{0.95686275f, 0.05882353f, 0.45882353f, 1};
    /// Alpha of the tap ring relative to the view's alpha.
    static constexpr float kTapAlpha = 0.65f;
    /// Size (width, height) in points that puts the arrow's tip just off the
    /// pointer: (h − w) is the distance of the arrow's centre.
    static constexpr SizeF kPointerSizePoints{80.0f, 136.0f};

    UiDemoVisuals(PointF position, Anchor anchor, SizeF size, std::string name);
    ~UiDemoVisuals() override;

    void layout() override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// Stores the kind and the caption (style 3, or the body style for long
    /// texts) and puts the pointer back to the centre.
    void setText(int kind, const std::string& text);
    /// Glides the pointer to the offset over the seconds (at once for 0 or
    /// less); nothing when it is there already.
    void moveTo(PointF target, float seconds);
    /// Direction of the arrow in radians (0: the arrow above the pointer).
    void setAngle(float radians);

    int kind() const noexcept { return kind_; }
    float angle() const noexcept { return angle_; }
    PointF offset() const noexcept { return offset_; }
    /// The widget's centre plus the offset.
    PointF pointer() const noexcept;
    const std::shared_ptr<UiLabel>& caption() const noexcept { return caption_; }
    const TimedAnimation<PointF>& movement() const noexcept { return movement_; }
    TimedAnimation<PointF>& movement() noexcept { return movement_; }

private:
    /// The caption's centre on the ellipse around the pointer.
    void placeCaption();

    TimedAnimation<PointF> movement_{"demovisuals"};
    PointF offset_{0.0f, 0.0f};
    int kind_ = CaptionOnly;
    float angle_ = 0.0f;
    std::shared_ptr<UiLabel> caption_;
};
