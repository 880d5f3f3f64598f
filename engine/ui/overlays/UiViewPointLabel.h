#pragma once

#include "ui/widgets/UiButton.h"

/// The viewpoint's name in a pill at the bottom of a panorama screen. On
/// the live screen (mode 0) a round map-marker badge sits on its left and a
/// tap on pill or badge is taken; in exported images (mode 1) it is a plain
/// pill that takes no touches.
class UiViewPointLabel : public UiButton {
public:
    enum Mode : int { WithBadge = 0, Plain = 1 };

    UiViewPointLabel(PointF position, Anchor anchor, SizeF size, std::string name);

    bool hitTest(PointF point) const override;
    void prepareText(LabelTexture& labels, void* pass) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawText(TextRenderer& renderer, void* pass) override;

    /// Marks dirty when the mode changes.
    void setMode(int mode);
    int mode() const noexcept { return mode_; }
    /// The width that takes touches, around the centre: badge plus text.
    float hitWidth() const noexcept { return hitWidth_; }
    /// The badge's width (1.2 × the small circle), 0 in the plain mode
    /// and before the first drawing.
    float badgeWidth() const noexcept { return mode_ == WithBadge ? badgeWidth_ : 0.0f; }
    /// The pill's and the badge's height scale for the current font size.
    float pillScale(float spriteHeight) const;

private:
    int mode_ = Plain;
    float hitWidth_ = 0;
    float badgeWidth_ = 0;
    float cachedBadgeWidth_ = -1;
};
