#pragma once

#include "ui/widgets/UiButton.h"

/// The live screen's shutter: a round button whose icon swings once (from
/// 135° through 0° back to 135°, 1.5 s) when a snapshot is taken.
class UiSnapshotButton : public UiButton {
public:
    /// Half the swing, radians (135°).
    static constexpr float kSwing = 2.3561945f;
    static constexpr float kSwingSeconds = 1.5f;

    UiSnapshotButton(PointF position, Anchor anchor, SizeF size, std::string name);

    /// Starts the swing; a swing already running starts over.
    void startAnimation();
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// The icon's angle in [0, 2π): 0 before the first swing, 135° after each.
    float iconAngle() const noexcept;
    const UiAnimation& turn() const noexcept { return turn_; }

private:
    UiAnimation turn_{"snapshot"};
};
