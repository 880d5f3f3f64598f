#pragma once

#include <memory>
#include <string>

#include "ui/widgets/UiLabel.h"
#include "ui/widgets/UiViewGroup.h"

/// The animated gesture hint for aligning the panorama with a photo or the
/// camera: a finger circle and the adjustment icon swing left and right, then
/// up and down, optionally rock once in rotation, and the hint hides itself;
/// an explanatory text stands below. It takes no touches.
class UiImageAdjustmentHint : public UiViewGroup {
public:
    UiImageAdjustmentHint(PointF position, Anchor anchor, SizeF size, std::string name);

    virtual void show(const std::string& text, bool singleDirection, bool still,
                      float fadeInSeconds);
    using UiViewGroup::show;
    void setWithRotation(bool withRotation);
    /// Fades the label with the hint only while it has a text.
    void fadeTo(bool force, float alpha, float seconds) override;
    void layout() override;
    bool hitTest(PointF point) const override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// The swing value of a phase: 0 up to 1, down to -1, back to 0 over 3π.
    static float swing(double phase);

    int cycleCount() const noexcept { return cycleCount_; }
    bool rotating() const noexcept { return rotating_; }
    float phase() const noexcept { return phase_; }
    const std::shared_ptr<UiLabel>& textLabel() const noexcept { return textLabel_; }

private:
    int cycleCount_ = 0;
    bool singleDirection_ = false;
    bool still_ = false;
    float phase_ = 0;
    bool withRotation_ = false;
    bool rotating_ = false;
    bool hasText_ = false;
    std::shared_ptr<UiLabel> textLabel_;
};
